#!/usr/bin/env python3
"""The local CA with its store, as whole processes.

ratio ca-issue-1000: 1,000 ECDSA P-256 leaves issued one process each by
`certivane-cli issue --ecdsa` (a fresh key, the certificate recorded in ca.db,
then the files written) against the openssl command doing the same with its
own database: `openssl req -newkey ec` for the key and request, then
`openssl ca` signing it and recording it in index.txt. Both sides sign with
the same ECDSA P-256 CA (made once by `certivane-cli ca init --ecdsa`). The
ratio is over the CPU time of the processes (process_timing.py).

Then `ca list --expiring 30 --json` over stores of 10,000, 100,000 and
1,000,000 recorded certificates, filled straight through SQL in the schema
the program made; each store holds the same 100 certificates (the first filled) ending within
30 days, so that an indexed query takes about the same time at every size.

usage: ca_store_bench.py CERTIVANE_CLI OPENSSL [--largest N]
"""

import os
import sqlite3
import sys
import tempfile
import time

from process_timing import compare, print_load, timed

LEAVES = 1000
SIZES = (10_000, 100_000, 1_000_000)
EXPIRING = 100
DAY = 86400

OPENSSL_CA = """[ca]
default_ca = bench
[bench]
dir = {dir}
database = $dir/index.txt
serial = $dir/serial
new_certs_dir = $dir/certs
certificate = {cert}
private_key = {key}
default_md = sha256
default_days = 397
policy = anything
unique_subject = no
copy_extensions = copy
x509_extensions = leaf
[anything]
commonName = supplied
[leaf]
basicConstraints = CA:FALSE
keyUsage = critical, digitalSignature
extendedKeyUsage = serverAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid
"""


def issue_ratio(cli, openssl, folder):
    ca = os.path.join(folder, "ca")
    timed([cli, "ca", "init", "--ca-dir", ca, "--ecdsa", "--cn", "Bench CA"])
    theirs_dir = os.path.join(folder, "openssl-ca")
    os.makedirs(os.path.join(theirs_dir, "certs"))
    open(os.path.join(theirs_dir, "index.txt"), "w", encoding="ascii").close()
    with open(os.path.join(theirs_dir, "serial"), "w", encoding="ascii") as out:
        out.write("1000\n")
    config = os.path.join(theirs_dir, "ca.cnf")
    with open(config, "w", encoding="ascii") as out:
        out.write(OPENSSL_CA.format(dir=theirs_dir, cert=os.path.join(ca, "ca.crt"),
                                    key=os.path.join(ca, "ca.key")))
    key, cert = os.path.join(folder, "leaf.key"), os.path.join(folder, "leaf.crt")
    csr = os.path.join(folder, "leaf.csr")
    ours = [[cli, "issue", "bench.test", "--ecdsa", "--ca-dir", ca, "--key-out", key,
             "--cert-out", cert]]
    theirs = [[openssl, "req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256",
               "-nodes", "-keyout", key, "-subj", "/CN=bench.test",
               "-addext", "subjectAltName=DNS:bench.test", "-out", csr],
              [openssl, "ca", "-batch", "-notext", "-config", config, "-in", csr, "-out", cert]]
    compare("ca-issue-1000", LEAVES, ours, theirs)
    recorded = sqlite3.connect(os.path.join(ca, "ca.db")).execute(
        "SELECT count(*) FROM certificates").fetchone()[0]
    with open(os.path.join(theirs_dir, "index.txt"), encoding="ascii") as index:
        theirs_recorded = sum(1 for _ in index)
    print(f"info ca-issue-1000 recorded ours {recorded} openssl {theirs_recorded}")


def fill(db_path, size, now):
    """`size` rows, the newest EXPIRING ending within 30 days, the rest later."""
    db = sqlite3.connect(db_path)
    db.execute("PRAGMA journal_mode = WAL")
    db.execute("PRAGMA synchronous = OFF")
    (start,) = db.execute("SELECT count(*) FROM certificates").fetchone()

    def rows(first, last):
        for n in range(first, last):
            not_after = now + (DAY * 5 + n if n < EXPIRING else DAY * 400 + n)
            name = f"host{n}.bench.test"
            yield (n + 1, f"{n + 0x100000:x}", b"\x30\x00", f"CN={name}", name, now - DAY,
                   not_after, "EC P-256", "server", f"{n:064x}", b"\x30\x03\x02\x01\x00",
                   "bench", "", "", "issued", None, None, None, now - size + n)

    db.executemany(
        "INSERT INTO certificates (id, serial, subject_der, subject_text, names, not_before,"
        " not_after, key_algorithm, profile, fingerprint, der, made_by, key_path,"
        " certificate_path, status, revoked_at, revocation_reason, renews, issued_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        rows(start, size))
    db.executemany("INSERT INTO certificate_names (certificate_id, name) VALUES (?, ?)",
                   ((n + 1, f"host{n}.bench.test") for n in range(start, size)))
    db.commit()
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()


def list_times(cli, folder, largest):
    ca = os.path.join(folder, "list-ca")
    timed([cli, "ca", "init", "--ca-dir", ca, "--ecdsa", "--cn", "List CA"])
    timed([cli, "ca", "list", "--ca-dir", ca])
    db_path = os.path.join(ca, "ca.db")
    now = int(time.time())
    for size in (s for s in SIZES if s <= largest):
        started = time.perf_counter()
        fill(db_path, size, now)
        filled = time.perf_counter() - started
        # The first run reads the file into the page cache; the median of
        # the next five is the figure.
        timed([cli, "ca", "list", "--ca-dir", ca, "--expiring", "30", "--json"])
        runs = sorted(timed([cli, "ca", "list", "--ca-dir", ca, "--expiring", "30", "--json"])
                      for _ in range(5))
        cpu, wall = runs[2]
        print(f"info ca-list-expiring {size} rows ({EXPIRING} expiring): wall "
              f"{wall * 1000:.1f} ms cpu {cpu * 1000:.1f} ms (whole process; filled in "
              f"{filled:.1f} s)", flush=True)


def main():
    args = sys.argv[1:]
    largest = SIZES[-1]
    if "--largest" in args:
        at = args.index("--largest")
        largest = int(args[at + 1])
        del args[at:at + 2]
    if len(args) != 2:
        sys.exit(__doc__)
    cli, openssl = args
    print_load("ca-store")
    with tempfile.TemporaryDirectory(prefix="certivane-bench-") as folder:
        issue_ratio(cli, openssl, folder)
        list_times(cli, folder, largest)


if __name__ == "__main__":
    main()
