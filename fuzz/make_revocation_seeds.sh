#!/usr/bin/env bash
# Remakes the CRL target's issuer and the seeds of the CRL and OCSP targets
# with the openssl tool. Run by hand only when the seeds should change: the
# files it writes are committed.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
o() { openssl "$@" 2>/dev/null; }
mkdir -p corpus/crl corpus/ocsp

o req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/ca.key" \
    -subj '/CN=Fuzz CRL Issuer' -days 3650 -addext basicConstraints=critical,CA:TRUE \
    -addext keyUsage=critical,keyCertSign,cRLSign -out fixtures/crl_issuer.pem
printf 'R\t301231235959Z\t260101000000Z,keyCompromise\t0ABC\tunknown\t/CN=a\n' >"$work/index.txt"
printf 'R\t301231235959Z\t260102000000Z,certificateHold\t0ABD\tunknown\t/CN=b\n' >>"$work/index.txt"
printf 'V\t301231235959Z\t\t0ABE\tunknown\t/CN=c\n' >>"$work/index.txt"
echo 01 >"$work/crlnumber"
cat >"$work/ca.cnf" <<CNF
[ca]
default_ca = d
[d]
database = $work/index.txt
crlnumber = $work/crlnumber
default_md = sha256
default_crl_days = 30
CNF
o ca -batch -config "$work/ca.cnf" -gencrl -cert fixtures/crl_issuer.pem -keyfile "$work/ca.key" \
    -out corpus/crl/openssl_two_entries.pem
o crl -in corpus/crl/openssl_two_entries.pem -outform DER -out corpus/crl/openssl_two_entries.der
: >"$work/index.txt"
o ca -batch -config "$work/ca.cnf" -gencrl -cert fixtures/crl_issuer.pem -keyfile "$work/ca.key" \
    -out "$work/empty.pem"
o crl -in "$work/empty.pem" -outform DER -out corpus/crl/openssl_empty.der

o ocsp -issuer fixtures/crl_issuer.pem -serial 0x0ABC -reqout corpus/ocsp/request_sha1_nonce.der
o ocsp -sha256 -issuer fixtures/crl_issuer.pem -serial 0x0ABC -serial 0x0ABE -no_nonce \
    -reqout corpus/ocsp/request_sha256_two.der
printf 'R\t301231235959Z\t260101000000Z,keyCompromise\t0ABC\tunknown\t/CN=a\n' >"$work/index.txt"
printf 'V\t301231235959Z\t\t0ABE\tunknown\t/CN=c\n' >>"$work/index.txt"
o ocsp -index "$work/index.txt" -rsigner fixtures/crl_issuer.pem -rkey "$work/ca.key" \
    -CA fixtures/crl_issuer.pem -reqin corpus/ocsp/request_sha256_two.der \
    -respout corpus/ocsp/response_revoked_good.der
