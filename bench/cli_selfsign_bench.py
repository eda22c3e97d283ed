#!/usr/bin/env python3
"""Whole-process comparison: `certivane-cli selfsign` against
`openssl req -x509 -newkey`, each making a fresh key and a self-signed
certificate in a temporary folder. Runs alternate so that a change in the
machine's load falls on both sides alike (process_timing.py).

usage: cli_selfsign_bench.py CERTIVANE_CLI OPENSSL
"""

import os
import sys
import tempfile

from process_timing import compare, print_load

# A 4096-bit key's time depends on the primes drawn: enough runs for a stable median.
RUNS = {2048: 30, 4096: 21}


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    cli, openssl = sys.argv[1], sys.argv[2]
    print_load("cli-selfsign")
    with tempfile.TemporaryDirectory(prefix="certivane-bench-") as folder:
        key = os.path.join(folder, "key.pem")
        cert = os.path.join(folder, "cert.pem")
        for bits, runs in RUNS.items():
            ours = [cli, "selfsign", "--cn", "bench.test", "--bits", str(bits),
                    "--key-out", key, "--cert-out", cert]
            theirs = [openssl, "req", "-x509", "-newkey", f"rsa:{bits}", "-nodes",
                      "-subj", "/CN=bench.test", "-days", "365",
                      "-keyout", key, "-out", cert]
            compare(f"cli-selfsign{bits}", runs, [ours], [theirs])


if __name__ == "__main__":
    main()
