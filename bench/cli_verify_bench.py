#!/usr/bin/env python3
"""Whole-process comparison: `certivane-cli verify` against `openssl verify`
over the same three-certificate chain (root, intermediate, leaf; RSA 2048,
SHA-256), for the server purpose and a host name, made once with openssl.
Runs alternate so that a change in the machine's load falls on both sides
alike (process_timing.py).

usage: cli_verify_bench.py CERTIVANE_CLI OPENSSL
"""

import os
import subprocess
import sys
import tempfile

from process_timing import compare, print_load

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


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    cli, openssl = sys.argv[1], sys.argv[2]
    print_load("verify-chain")
    with tempfile.TemporaryDirectory(prefix="certivane-bench-") as folder:
        make_chain(openssl, folder)
        p = lambda name: os.path.join(folder, name)
        ours = [cli, "verify", p("leaf.pem"), "--untrusted", p("ca.pem"), "--roots",
                p("root.pem"), "--purpose", "server", "--host", "www.bench.test"]
        theirs = [openssl, "verify", "-x509_strict", "-CAfile", p("root.pem"), "-untrusted",
                  p("ca.pem"), "-purpose", "sslserver", "-verify_hostname", "www.bench.test",
                  p("leaf.pem")]
        compare("verify-chain", RUNS, [ours], [theirs], peer="openssl verify")


if __name__ == "__main__":
    main()
