#!/usr/bin/env python3
"""Whole-process comparison: `certivane-cli selfsign` against
`openssl req -x509 -newkey`, each making a fresh key and a self-signed
certificate in a temporary folder. Runs alternate so that a change in the
machine's load falls on both sides alike. The ratio is taken over the CPU
time (user + system) of each child process, which a busy machine disturbs
far less than the wall clock; the wall-clock medians are printed beside it.

usage: cli_selfsign_bench.py CERTIVANE_CLI OPENSSL
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

# A 4096-bit key's time depends on the primes drawn: enough runs for a stable median.
RUNS = {2048: 30, 4096: 21}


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


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    cli, openssl = sys.argv[1], sys.argv[2]
    load = os.getloadavg()
    print(f"info cli-selfsign load average {load[0]:.2f} {load[1]:.2f} {load[2]:.2f} "
          f"on {os.cpu_count()} cores")
    with tempfile.TemporaryDirectory(prefix="certivane-bench-") as folder:
        key = os.path.join(folder, "key.pem")
        cert = os.path.join(folder, "cert.pem")
        for bits, runs in RUNS.items():
            ours = [cli, "selfsign", "--cn", "bench.test", "--bits", str(bits),
                    "--key-out", key, "--cert-out", cert]
            theirs = [openssl, "req", "-x509", "-newkey", f"rsa:{bits}", "-nodes",
                      "-subj", "/CN=bench.test", "-days", "365",
                      "-keyout", key, "-out", cert]
            times = {"ours": [], "openssl": []}
            for _ in range(runs):
                times["ours"].append(timed(ours))
                times["openssl"].append(timed(theirs))
            cpu = {side: statistics.median(t[0] for t in runs_) for side, runs_ in times.items()}
            wall = {side: statistics.median(t[1] for t in runs_) for side, runs_ in times.items()}
            print(f"info cli-selfsign{bits} runs {runs} each; median cpu ours "
                  f"{cpu['ours'] * 1000:.1f} ms openssl {cpu['openssl'] * 1000:.1f} ms; "
                  f"median wall ours {wall['ours'] * 1000:.1f} ms "
                  f"openssl {wall['openssl'] * 1000:.1f} ms "
                  f"(wall ratio {wall['ours'] / wall['openssl']:.3f})")
            print(f"ratio cli-selfsign{bits} {cpu['ours'] / cpu['openssl']:.3f}", flush=True)


if __name__ == "__main__":
    main()
