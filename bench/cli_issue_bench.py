#!/usr/bin/env python3
"""Whole-process comparison of issuing from a local CA: `certivane-cli issue`
(a fresh 2048-bit key and a leaf signed by the CA) against what it takes with
the openssl command, `openssl req -new -newkey rsa:2048 -nodes` followed by
`openssl x509 -req -CA ... -CAkey ...` with the same extensions. Both sides
sign with the same CA (made once by `certivane-cli ca init`, 3072 bits as by
default). Runs alternate so that a change in the machine's load falls on both
sides alike (process_timing.py).

usage: cli_issue_bench.py CERTIVANE_CLI OPENSSL
"""

import os
import sys
import tempfile

from process_timing import compare, print_load, timed

RUNS = 30

EXTENSIONS = """basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
subjectAltName = DNS:bench.test, DNS:www.bench.test, IP:127.0.0.1
"""


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    cli, openssl = sys.argv[1], sys.argv[2]
    print_load("cli-issue")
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
        compare("cli-issue2048", RUNS, ours, theirs)


if __name__ == "__main__":
    main()
