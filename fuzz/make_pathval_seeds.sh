#!/usr/bin/env bash
# Remakes the path validation target's fixed chain (fixtures/pathval_*) and its
# seeds (corpus/pathval) with the openssl tool. Run by hand only when they
# should change: the files it writes are committed. The target validates at
# 2030-01-01, inside every validity below.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
o() { openssl "$@" 2>/dev/null; }

cat > "$work/ext.cnf" <<'CNF'
[root]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ca]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = critical, keyCertSign, cRLSign
extendedKeyUsage = serverAuth, clientAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
nameConstraints = critical, permitted;DNS:fuzz.example, permitted;IP:192.0.2.0/255.255.255.0, permitted;email:fuzz.example, excluded;DNS:bad.fuzz.example, excluded;IP:2001:db8::/ffff:ffff::
certificatePolicies = 2.23.140.1.2.1, 2.5.29.32.0
policyConstraints = requireExplicitPolicy:0
[ca_mapping]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
certificatePolicies = 1.3.6.1.4.1.55555.7
policyMappings = critical, 1.3.6.1.4.1.55555.7:2.23.140.1.2.1
inhibitAnyPolicy = 0
nameConstraints = critical, permitted;dirName:dir_sect, permitted;URI:.fuzz.example
[dir_sect]
O = Certivane Fuzz
[leaf]
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth, clientAuth
subjectKeyIdentifier = hash
authorityKeyIdentifier = keyid:always
subjectAltName = DNS:www.fuzz.example, DNS:*.fuzz.example, IP:192.0.2.7, email:a@fuzz.example, URI:https://www.fuzz.example/
certificatePolicies = 2.23.140.1.2.1
authorityInfoAccess = OCSP;URI:http://ocsp.fuzz.example, caIssuers;URI:http://pki.fuzz.example/ca.crt
crlDistributionPoints = URI:http://crl.fuzz.example/ca.crl
CNF
cat > "$work/ca.cnf" <<CNF
[ca]
default_ca = kit
[kit]
database = $work/index.txt
new_certs_dir = $work
serial = $work/serial
default_md = sha256
policy = any
unique_subject = no
copy_extensions = none
[any]
CNF
key() { o genpkey -algorithm "$@"; }
# cert NAME SUBJECT KEY ISSUER(- for self) ISSUER_KEY SECTION [ca options...]
cert() {
    local name=$1 subj=$2 k=$3 issuer=$4 issuer_key=$5 section=$6; shift 6
    : > "$work/index.txt"
    openssl rand -hex 16 > "$work/serial"
    o req -new -key "$k" -subj "$subj" -out "$work/$name.csr"
    local signer=(-cert "$issuer" -keyfile "$issuer_key")
    [ "$issuer" = - ] && signer=(-selfsign -keyfile "$k")
    o ca -batch -notext -preserveDN -utf8 -config "$work/ca.cnf" -in "$work/$name.csr" \
        -out "$work/$name.pem" -startdate 20250101000000Z -enddate 20450101000000Z \
        -extfile "$work/ext.cnf" -extensions "$section" "${signer[@]}" "$@"
    o x509 -in "$work/$name.pem" -outform DER -out "$work/$name.der"
}
key RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/root.key"
key RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/ca.key"
key RSA -pkeyopt rsa_keygen_bits:2048 -out "$work/leaf.key"
key EC -pkeyopt ec_paramgen_curve:P-256 -out "$work/ec.key"
cert root '/O=Certivane Fuzz/CN=Path Root' "$work/root.key" - - root
cert ca '/O=Certivane Fuzz/CN=Path CA' "$work/ca.key" "$work/root.pem" "$work/root.key" ca
cert ca_mapping '/O=Certivane Fuzz/CN=Path CA' "$work/ca.key" "$work/root.pem" "$work/root.key" ca_mapping
cert leaf '/O=Certivane Fuzz/CN=www.fuzz.example' "$work/leaf.key" "$work/ca.pem" "$work/ca.key" leaf
cert leaf_pss '/O=Certivane Fuzz/CN=pss.fuzz.example' "$work/leaf.key" "$work/ca.pem" "$work/ca.key" leaf \
    -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:digest
cert leaf_ec '/O=Certivane Fuzz/CN=ec.fuzz.example' "$work/ec.key" "$work/ca.pem" "$work/ca.key" leaf
cert direct '/O=Certivane Fuzz/CN=direct.fuzz.example' "$work/leaf.key" "$work/root.pem" "$work/root.key" leaf

cp "$work/root.pem" fixtures/pathval_root.pem
cp "$work/ca.der" fixtures/pathval_ca.der
cp "$work/leaf.der" fixtures/pathval_leaf.der

# The first byte: mode in bits 0-1 (0 fuzzed leaf, 1 fuzzed intermediate, 2
# both, length-prefixed, 3 a PEM chain file), purpose in bits 2-3, the host
# check in bit 4 and the host in bits 5-7 (see fuzz_pathval.cpp).
mkdir -p corpus/pathval
seed() { { printf "$1"; cat "${@:3}"; } > "corpus/pathval/$2"; }
seed '\x00' leaf_under_ca "$work/leaf.der"
seed '\x10' leaf_under_ca_host "$work/leaf.der"
seed '\x30' leaf_wildcard_host "$work/leaf.der"
seed '\x50' leaf_ip_host "$work/leaf.der"
seed '\x00' leaf_pss "$work/leaf_pss.der"
seed '\x00' leaf_ec "$work/leaf_ec.der"
seed '\x00' leaf_under_root "$work/direct.der"
seed '\x0c' leaf_under_root_any "$work/direct.der"
seed '\x01' intermediate "$work/ca.der"
seed '\x11' intermediate_mapping "$work/ca_mapping.der"
seed '\x01' intermediate_root "$work/root.der"
len=$(stat -c %s "$work/leaf.der")
seed "\\x02\\x$(printf %02x $((len >> 8)))\\x$(printf %02x $((len & 255)))" both "$work/leaf.der" "$work/ca.der"
seed '\x03' pem_chain "$work/leaf.pem" "$work/ca.pem"
seed '\x13' pem_chain_mapping "$work/leaf.pem" "$work/ca_mapping.pem" "$work/ca.pem"
du -sh corpus/pathval fixtures
