#!/usr/bin/env python3
"""Whole-process comparison of issuing from a local CA: `certivane-cli issue`
(a fresh 2048-bit key and a leaf signed by the CA) against what it takes with
the openssl command, `openssl req -new -newkey rsa:2048 -nodes` followed by
`openssl x509 -req -CA ... -CAkey ...` with the same extensions. Both sides
sign with the same CA (made once by `certivane-cli ca init`, 3072 bits as by
default). Runs alternate so that a change in the machine's load falls on both
sides alike. The ratio is taken over the CPU time (user + system) of the
child processes, which a busy machine disturbs far less than the wall clock;
the wall-clock medians are printed beside it.

usage: cli_issue_bench.py CERTIVANE_CLI OPENSSL
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 30

EXTENSIONS = """basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = DNS:bench.test, DNS:www.bench.test, IP:127.0.0.1
"""


def timed(argv):
    """Runs argv to its end; returns (cpu seconds, wall seconds)."""
    start = time.perf_counter()
    process = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    if process.returncode != 0:
        sys.exit(f"failed ({process.returncode}): {' '.join(argv)}: "
                 f"{process.stderr.read().decode(errors='replace')}")
    process.stderr.close()
    return usage.ru_utime + usage.ru_stime, wall


def timed_all(commands):
    """Runs the commands one after the other; the sums of their times."""
    cpu = wall = 0.0
    for argv in commands:
        c, w = timed(argv)
        cpu += c
        wall += w
    return cpu, wall


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    cli, openssl = sys.argv[1], sys.argv[2]
    load = os.getloadavg()
    print(f"info cli-issue load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} "
          f"on {os.cpu_count()} cores")
    with tempfile.TemporaryDirectory(prefix="certivane-bench-") as folder:
        ca = os.path.join(folder, "ca")
        timed([cli, "ca", "init", "--ca-dir", ca, "--cn", "Bench CA"])
        ca_cert, ca_key = os.path.join(ca, "ca.crt"), os.path.join(ca, "ca.key")
        extfile = os.path.join(folder, "leaf.ext")
        with open(extfile, "w", encoding="ascii") as out:
            out.write(EXTENSIONS)
        key, cert = os.path.join(folder, "leaf.key"), os.path.join(folder, "leaf.crt")
        csr, serial = os.path.join(folder, "leaf.csr"), os.path.join(folder, "ca.srl")
        ours = [[cli, "issue", "bench.test", "www.bench.test", "127.0.0.1", "--ca-dir", ca,
                 "--key-out", key, "--cert-out", cert]]
        theirs = [[openssl, "req", "-new", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                   "-subj", "/CN=bench.test", "-out", csr],
                  [openssl, "x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key,
                   "-CAserial", serial, "-CAcreateserial", "-days", "397", "-sha256",
                   "-extfile", extfile, "-out", cert]]
        times = {"ours": [], "openssl": []}
        for _ in range(RUNS):
            times["ours"].append(timed_all(ours))
            times["openssl"].append(timed_all(theirs))
        cpu = {side: statistics.median(t[0] for t in runs) for side, runs in times.items()}
        wall = {side: statistics.median(t[1] for t in runs) for side, runs in times.items()}
        print(f"info cli-issue2048 runs {RUNS} each; time ratio = ours / openssl (lower is "
              f"better); median cpu ours {cpu['ours'] * 1000:.1f} ms openssl "
              f"{cpu['openssl'] * 1000:.1f} ms; median wall ours {wall['ours'] * 1000:.1f} ms "
              f"openssl {wall['openssl'] * 1000:.1f} ms "
              f"(wall ratio {wall['ours'] / wall['openssl']:.3f})")
        print(f"ratio cli-issue2048 {cpu['ours'] / cpu['openssl']:.3f}", flush=True)


if __name__ == "__main__":
    main()
