#!/usr/bin/env python3
"""Whole-process comparison: `certivane-cli verify` against `openssl verify`
over the same three-certificate chain (root, intermediate, leaf; RSA 2048,
SHA-256), for the server purpose and a host name, made once with openssl.
Runs alternate so that a change in the machine's load falls on both sides
alike. The ratio is taken over the CPU time (user + system) of each child
process; the wall-clock medians are printed beside it.

usage: cli_verify_bench.py CERTIVANE_CLI OPENSSL
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

RUNS = 40

EXTENSIONS = """
[root]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ca]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
[leaf]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
subjectAltName = DNS:www.bench.test, DNS:bench.test
"""


def run(argv):
    subprocess.run(argv, check=True, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def make_chain(openssl, folder):
    """root.pem, ca.pem and leaf.pem in folder."""
    ext = os.path.join(folder, "ext.cnf")
    with open(ext, "w", encoding="ascii") as f:
        f.write(EXTENSIONS)
    p = lambda name: os.path.join(folder, name)
    for name in ("root", "ca", "leaf"):
        run([openssl, "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048",
             "-out", p(name + ".key")])
    run([openssl, "req", "-x509", "-new", "-key", p("root.key"), "-subj", "/CN=Bench Root",
         "-days", "3650", "-sha256", "-extensions", "root", "-config", ext, "-out", p("root.pem")])
    for name, issuer, subject in (("ca", "root", "/CN=Bench CA"),
                                  ("leaf", "ca", "/CN=www.bench.test")):
        run([openssl, "req", "-new", "-key", p(name + ".key"), "-subj", subject,
             "-out", p(name + ".csr")])
        run([openssl, "x509", "-req", "-in", p(name + ".csr"), "-CA", p(issuer + ".pem"),
             "-CAkey", p(issuer + ".key"), "-CAcreateserial", "-CAserial", p("serial"),
             "-days", "365", "-sha256", "-extfile", ext, "-extensions", name,
             "-out", p(name + ".pem")])


def timed(argv):
    """Runs argv to its end, which must be success; returns (cpu seconds, wall seconds)."""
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


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    cli, openssl = sys.argv[1], sys.argv[2]
    load = os.getloadavg()
    print(f"info verify-chain load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} "
          f"on {os.cpu_count()} cores")
    with tempfile.TemporaryDirectory(prefix="certivane-bench-") as folder:
        make_chain(openssl, folder)
        p = lambda name: os.path.join(folder, name)
        ours = [cli, "verify", p("leaf.pem"), "--untrusted", p("ca.pem"), "--roots",
                p("root.pem"), "--purpose", "server", "--host", "www.bench.test"]
        theirs = [openssl, "verify", "-x509_strict", "-CAfile", p("root.pem"), "-untrusted",
                  p("ca.pem"), "-purpose", "sslserver", "-verify_hostname", "www.bench.test",
                  p("leaf.pem")]
        times = {"ours": [], "openssl": []}
        for _ in range(RUNS):
            times["ours"].append(timed(ours))
            times["openssl"].append(timed(theirs))
        cpu = {side: statistics.median(t[0] for t in runs) for side, runs in times.items()}
        wall = {side: statistics.median(t[1] for t in runs) for side, runs in times.items()}
        print(f"info verify-chain runs {RUNS} each; time ratio = ours/openssl verify, lower is "
              f"better; median cpu ours {cpu['ours'] * 1000:.1f} ms openssl "
              f"{cpu['openssl'] * 1000:.1f} ms; median wall ours {wall['ours'] * 1000:.1f} ms "
              f"openssl {wall['openssl'] * 1000:.1f} ms "
              f"(wall ratio {wall['ours'] / wall['openssl']:.3f})")
        print(f"ratio verify-chain {cpu['ours'] / cpu['openssl']:.3f}", flush=True)


if __name__ == "__main__":
    main()
