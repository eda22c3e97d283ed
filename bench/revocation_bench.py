#!/usr/bin/env python3
"""Revocation services against the openssl command, as whole processes.

ratio crl-100k: a CRL of 100,000 revoked entries signed by `certivane-cli crl`
(the revocations read from the CA's store, filled straight through SQL in the
schema the program made) against `openssl ca -gencrl` over an index.txt with
the same entries, both with the same ECDSA P-256 CA key; CPU time of the
processes, median of alternating runs (process_timing.py).

ratio ocsp-rps: requests per second of `certivane-cli serve` against
`openssl ocsp -index ... -port` on the loopback, over the same store and
index, driven by the same load generator (ocsp_load.py: 50 connections, each
sending the next request as soon as the answer to the last has come, keeping
the connection open when the server lets it) with the same mix of requests
without a nonce: a third good, a third revoked, a third unknown. The median
of alternating runs of 10,000 requests; a throughput ratio (higher is
better). p50/p99 latency of each side, errors, and the resident memory of
our server before and after the runs as info lines.

usage: revocation_bench.py CERTIVANE_CLI OPENSSL [--revoked N]
"""

import asyncio
import hashlib
import os
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

from ocsp_load import drive, ocsp_request
from process_timing import compare, print_load, timed

REVOKED = 100_000
GOOD = 100
MIX = 100  # of each kind
CONNECTIONS = 50
REQUESTS = 10_000
RUNS = 3
DAY = 86400
REASONS = ("keyCompromise", "superseded", "cessationOfOperation", "affiliationChanged")

OPENSSL_CA = """[ca]
default_ca = bench
[bench]
database = {index}
crlnumber = {crlnumber}
default_md = sha256
default_crl_days = 7
"""


def serial_of(n):
    return 0x10000000 + n


def generalized(seconds):
    return time.strftime("%y%m%d%H%M%SZ", time.gmtime(seconds))


def fill(db_path, now):
    """REVOKED revoked rows and GOOD valid ones, numbered serials."""
    db = sqlite3.connect(db_path)
    db.execute("PRAGMA journal_mode = WAL")
    db.execute("PRAGMA synchronous = OFF")

    def rows():
        for n in range(REVOKED + GOOD):
            revoked = n < REVOKED
            name = f"host{n}.bench.test"
            yield (n + 2, f"{serial_of(n):x}", b"\x30\x00", f"CN={name}", name, now - DAY,
                   now + 300 * DAY, "EC P-256", "server", f"{n:064x}", b"\x30\x03\x02\x01\x00",
                   "bench", "", "", "revoked" if revoked else "issued",
                   now - DAY + n if revoked else None,
                   REASONS[n % len(REASONS)] if revoked else None, None, now - DAY)

    db.executemany(
        "INSERT INTO certificates (id, serial, subject_der, subject_text, names, not_before,"
        " not_after, key_algorithm, profile, fingerprint, der, made_by, key_path,"
        " certificate_path, status, revoked_at, revocation_reason, renews, issued_at)"
        " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows())
    db.commit()
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()


def write_index(path, now):
    with open(path, "w", encoding="ascii") as out:
        for n in range(REVOKED + GOOD):
            expiry = generalized(now + 300 * DAY)
            if n < REVOKED:
                revoked = generalized(now - DAY + n) + "," + REASONS[n % len(REASONS)]
                out.write(f"R\t{expiry}\t{revoked}\t{serial_of(n):X}\tunknown\t/CN=host{n}\n")
            else:
                out.write(f"V\t{expiry}\t\t{serial_of(n):X}\tunknown\t/CN=host{n}\n")


def crl_ratio(cli, openssl, ca, folder):
    index = os.path.join(folder, "index.txt")
    crlnumber = os.path.join(folder, "crlnumber")
    with open(crlnumber, "w", encoding="ascii") as out:
        out.write("01\n")
    config = os.path.join(folder, "ca.cnf")
    with open(config, "w", encoding="ascii") as out:
        out.write(OPENSSL_CA.format(index=index, crlnumber=crlnumber))
    ours = [[cli, "crl", "--ca-dir", ca]]
    theirs = [[openssl, "ca", "-batch", "-config", config, "-gencrl", "-cert",
               os.path.join(ca, "ca.crt"), "-keyfile", os.path.join(ca, "ca.key"), "-out",
               os.path.join(folder, "openssl-crl.pem")]]
    compare("crl-100k", 5, ours, theirs)
    sizes = [os.path.getsize(os.path.join(ca, "crl.pem")),
             os.path.getsize(os.path.join(folder, "openssl-crl.pem"))]
    print(f"info crl-100k PEM bytes ours {sizes[0]} openssl {sizes[1]}")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(log, text, process):
    """Waits until the server's log (a file) says it listens: probing the
    port instead would leave openssl's responder spinning on the probe's
    closed connection."""
    for _ in range(1200):
        if process.poll() is not None:
            sys.exit(f"server ended early: {process.args}")
        with open(log, encoding="utf-8", errors="replace") as said:
            if text in said.read():
                return
        time.sleep(0.05)
    sys.exit(f"server never listened: {process.args}")


def resident_kib(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def request_mix(ca_cert_path):
    """DER requests: MIX good, MIX revoked, MIX unknown serials, interleaved."""
    der = subprocess.run(["openssl", "x509", "-in", ca_cert_path, "-outform", "DER"],
                         check=True, capture_output=True).stdout
    name_hash, key_hash = issuer_hashes(der)
    serials = []
    for k in range(MIX):
        serials += [serial_of(REVOKED + k % GOOD), serial_of(k * (REVOKED // MIX)),
                    serial_of(REVOKED + GOOD + 1000 + k)]
    return [ocsp_request(name_hash, key_hash, s) for s in serials]


def issuer_hashes(cert_der):
    """SHA-1 of the issuer's subject Name and of its subjectPublicKey bits."""
    from cryptography import x509
    from cryptography.hazmat.primitives import serialization
    cert = x509.load_der_x509_certificate(cert_der)
    point = cert.public_key().public_bytes(serialization.Encoding.X962,
                                           serialization.PublicFormat.UncompressedPoint)
    return hashlib.sha1(cert.subject.public_bytes()).digest(), hashlib.sha1(point).digest()


def ocsp_rps(cli, openssl, ca, folder):
    mix = request_mix(os.path.join(ca, "ca.crt"))
    our_port, their_port = free_port(), free_port()
    our_log, their_log = os.path.join(folder, "serve.log"), os.path.join(folder, "ocsp.log")
    ours = subprocess.Popen([cli, "serve", "--listen", f"127.0.0.1:{our_port}", "--ca-dir", ca],
                            stdin=subprocess.DEVNULL, stdout=open(our_log, "wb"),
                            stderr=subprocess.DEVNULL)
    theirs = subprocess.Popen(
        [openssl, "ocsp", "-index", os.path.join(folder, "index.txt"), "-port",
         str(their_port), "-rsigner", os.path.join(ca, "ca.crt"), "-rkey",
         os.path.join(ca, "ca.key"), "-CA", os.path.join(ca, "ca.crt"), "-ignore_err"],
        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=open(their_log, "wb"))
    try:
        wait_for(our_log, "Serving", ours)
        wait_for(their_log, "waiting for OCSP client connections", theirs)
        rss_started = resident_kib(ours.pid)
        # One pass over the mix each: the answers are what both sides serve.
        for port in (our_port, their_port):
            asyncio.run(drive(port, mix, len(mix), CONNECTIONS))
        rss_before = resident_kib(ours.pid)
        runs = {"ours": [], "openssl": []}
        for _ in range(RUNS):
            runs["ours"].append(asyncio.run(drive(our_port, mix, REQUESTS, CONNECTIONS)))
            if len(runs["ours"]) == 1:
                rss_after = resident_kib(ours.pid)
            runs["openssl"].append(asyncio.run(drive(their_port, mix, REQUESTS, CONNECTIONS)))
        rss_end = resident_kib(ours.pid)
    finally:
        for server in (ours, theirs):
            server.terminate()
            server.wait()
    summary = {}
    for side, done in runs.items():
        rps = statistics.median(r["rps"] for r in done)
        latencies = sorted(x for r in done for x in r["latencies"])
        p50 = latencies[len(latencies) // 2] * 1000
        p99 = latencies[min(len(latencies) - 1, len(latencies) * 99 // 100)] * 1000
        errors = sum(r["errors"] for r in done)
        connects = statistics.median(r["connections"] for r in done)
        summary[side] = rps
        print(f"info ocsp-rps {side}: {rps:.0f} requests/s (median of {RUNS} runs of "
              f"{REQUESTS} requests over {CONNECTIONS} connections), latency p50 {p50:.2f} ms "
              f"p99 {p99:.2f} ms, errors {errors}, connections opened per run {connects:.0f}")
    print(f"info ocsp-rps throughput ratio = ours / openssl (higher is better; no nonce, so "
          f"answers may be pre-signed)")
    print(f"info ocsp-load resident memory of our serve: started {rss_started} KiB, before "
          f"{REQUESTS} requests from {CONNECTIONS} connections {rss_before} KiB, after them "
          f"{rss_after} KiB, after all {RUNS * REQUESTS + len(mix)} requests {rss_end} KiB")
    print(f"ratio ocsp-rps {summary['ours'] / summary['openssl']:.3f}", flush=True)


def main():
    args = sys.argv[1:]
    global REVOKED
    if "--revoked" in args:
        at = args.index("--revoked")
        REVOKED = int(args[at + 1])
        del args[at:at + 2]
    if len(args) != 2:
        sys.exit(__doc__)
    cli, openssl = args
    print_load("revocation")
    with tempfile.TemporaryDirectory(prefix="certivane-bench-") as folder:
        ca = os.path.join(folder, "ca")
        timed([cli, "ca", "init", "--ca-dir", ca, "--ecdsa", "--cn", "Bench Revocation CA"])
        timed([cli, "ca", "list", "--ca-dir", ca])
        now = int(time.time())
        fill(os.path.join(ca, "ca.db"), now)
        write_index(os.path.join(folder, "index.txt"), now)
        crl_ratio(cli, openssl, ca, folder)
        ocsp_rps(cli, openssl, ca, folder)


if __name__ == "__main__":
    main()
