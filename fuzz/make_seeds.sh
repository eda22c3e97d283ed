#!/usr/bin/env bash
# Remakes the fixed issuer and the seed corpora with the openssl tool. Run by
# hand only when the seeds should change: the files it writes are committed.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
o() { openssl "$@" 2>/dev/null; }

dn='/C=FR/ST=Ile-de-France/L=Paris/O=Certivane Fuzz/OU=Seeds/CN=Fuzz Root'
o genrsa -out "$work/root.key" 2048
o req -x509 -new -key "$work/root.key" -sha256 -days 3650 -subj "$dn" \
    -addext basicConstraints=critical,CA:TRUE -out fixtures/issuer.pem

leaf() { # name keyopts subject [extra x509 options...]
    local name=$1 keyopts=$2 subj=$3; shift 3
    o genpkey $keyopts -out "$work/$name.key"
    o req -new -utf8 -key "$work/$name.key" -subj "$subj" -out "$work/$name.csr"
    o x509 -req -in "$work/$name.csr" -CA fixtures/issuer.pem -CAkey "$work/root.key" \
        -CAcreateserial -CAserial "$work/serial" -days 825 -sha256 "$@" -out "$work/$name.pem"
}
cat > "$work/ext.cnf" <<'CNF'
[san]
subjectAltName = DNS:fuzz.example, DNS:*.fuzz.example, IP:192.0.2.7, IP:2001:db8::1, email:seed@fuzz.example, URI:https://fuzz.example/x
basicConstraints = CA:FALSE
keyUsage = digitalSignature, keyEncipherment
[ca]
basicConstraints = critical, CA:TRUE, pathlen:0
keyUsage = keyCertSign, cRLSign
[plain]
subjectKeyIdentifier = hash
CNF
rsa='-algorithm RSA -pkeyopt rsa_keygen_bits:2048'
leaf leaf_pkcs1 "$rsa" '/C=FR/O=Certivane Fuzz/CN=leaf.fuzz.example' -extfile "$work/ext.cnf" -extensions san
leaf leaf_pss "$rsa" '/CN=pss.fuzz.example' -extfile "$work/ext.cnf" -extensions san \
    -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:32 -sigopt rsa_mgf1_md:sha256
leaf leaf_pss_salt20 "$rsa" '/CN=pss20.fuzz.example' -extfile "$work/ext.cnf" -extensions plain \
    -sigopt rsa_padding_mode:pss -sigopt rsa_pss_saltlen:20
leaf sub_ca '-algorithm RSA -pkeyopt rsa_keygen_bits:3072' '/O=Certivane Fuzz/CN=Fuzz Sub CA' -extfile "$work/ext.cnf" -extensions ca
leaf ec256 '-algorithm EC -pkeyopt ec_paramgen_curve:P-256' '/CN=ec256.fuzz.example' -extfile "$work/ext.cnf" -extensions san
leaf ec384 '-algorithm EC -pkeyopt ec_paramgen_curve:P-384' '/CN=ec384.fuzz.example' -extfile "$work/ext.cnf" -extensions plain
leaf ed25519 '-algorithm ED25519' '/CN=ed.fuzz.example' -extfile "$work/ext.cnf" -extensions plain
leaf rsa1024 '-algorithm RSA -pkeyopt rsa_keygen_bits:1024' '/CN=small.fuzz.example'
leaf long_names "$rsa" "/C=DE/ST=$(printf 'S%.0s' {1..120})/L=Zürich Örtchen/O=$(printf 'O%.0s' {1..64})/OU=Ünits/CN=$(printf 'n%.0s' {1..64})" -extfile "$work/ext.cnf" -extensions san
o req -x509 -new -newkey rsa:4096 -nodes -keyout "$work/big.key" -sha256 -days 30000 \
    -subj '/CN=Fuzz Big Root' -out "$work/rsa4096_generalized.pem"
o req -x509 -new -key "$work/root.key" -sha256 -days 10 -subj '/CN=Fuzz Root' \
    -set_serial 0x7f0102030405060708090a0b0c0d0e0f10111213 -out "$work/root_long_serial.pem"
o req -x509 -new -key "$work/root.key" -sha1 -days 10 -subj '/CN=Fuzz Root' -out "$work/root_sha1.pem"
o x509 -req -in "$work/leaf_pkcs1.csr" -signkey "$work/leaf_pkcs1.key" -days 10 -out "$work/v1.pem"
cp fixtures/issuer.pem "$work/root.pem"

# Files are overwritten, never removed: the corpora also hold regression inputs.
mkdir -p corpus/walk corpus/pem corpus/signature corpus/codecs corpus/writer
for f in "$work"/*.pem; do
    n=$(basename "$f" .pem)
    o x509 -in "$f" -outform DER -out "corpus/walk/$n.der"
done
# Damaged certificates: cut at the TBSCertificate, inside the names, inside the key.
for cut in 40 180 420 700; do head -c $cut corpus/walk/leaf_pkcs1.der > corpus/walk/leaf_cut$cut.der; done
printf '\x30\x82\xff\xff\x30\x82\xff\xf0\xa0\x03\x02\x01\x02' > corpus/walk/huge_lengths.der
printf '\x30\x84\x00\x00\x00\x10\x30\x0e\xa0\x03\x02\x01\x02\x02\x01\x01' > corpus/walk/four_byte_length.der

fixed() { # file: the PEM as file_to_hex wants it, LF lines
    o x509 -in "$1"
}
for n in root leaf_pkcs1 ec256 rsa4096_generalized long_names; do fixed "$work/$n.pem" > corpus/pem/$n.pem; done
fixed "$work/leaf_pss.pem" | sed 's/$/\r/' > corpus/pem/leaf_pss_crlf.pem
fixed "$work/ec384.pem" | head -c -1 > corpus/pem/ec384_no_final_newline.pem
fixed "$work/v1.pem" | head -n 5 > corpus/pem/v1_cut.pem
{ fixed "$work/ed25519.pem"; echo extra; } > corpus/pem/ed25519_trailing.pem
fixed "$work/rsa1024.pem" | tr -d '\n' > corpus/pem/one_line.pem
printf -- '-----BEGIN CERTIFICATE-----\n=\n-----END CERTIFICATE-----\n' > corpus/pem/empty_body.pem
printf -- '-----BEGIN CERTIFICATE-----\nMAA=\n-----END CERTIFICATE-----\n' > corpus/pem/tiny_body.pem

# Signature target: the first byte chooses what the rest is (see fuzz_signature.cpp).
for n in leaf_pkcs1 leaf_pss leaf_pss_salt20 sub_ca root long_names ec256 leaf_cut700; do
    { printf '\x00'; cat corpus/walk/$n.der; } > corpus/signature/cert_$n
done
{ printf '\x01'; cat corpus/walk/root.der; } > corpus/signature/issuer_der_root
{ printf '\x01'; cat corpus/walk/ec256.der; } > corpus/signature/issuer_der_ec
{ printf '\x01'; cat corpus/walk/rsa1024.der; } > corpus/signature/issuer_der_rsa1024
{ printf '\x02'; cat fixtures/issuer.pem; } > corpus/signature/issuer_file_root
{ printf '\x02'; cat corpus/pem/leaf_pss_crlf.pem; } > corpus/signature/issuer_file_crlf

# Codecs target: the first byte chooses the codec, the rest is the text.
sel() { printf "\\x$1"; printf '%s' "$2"; }
sel 00 '00 1a:FF:c0 de ad be ef 7' > corpus/codecs/hex
sel 01 'MZXW6YTBOI======' > corpus/codecs/base32
sel 01 'mzxw6 ytb oi' > corpus/codecs/base32_lower_unpadded
sel 02 'Zm9vYmFyIQ==' > corpus/codecs/base64
sel 02 "$(head -c 400 corpus/pem/root.pem)" > corpus/codecs/base64_pem
sel 03 'Pz8_Pj4-' > corpus/codecs/base64url
sel 03 'Pz8_Pj4' > corpus/codecs/base64url_unpadded
sel 04 $'tab\there\x01 "quoted" \x7f\xc3\xa9!' > corpus/codecs/filter
sel 05 'round trip bytes' > corpus/codecs/encode

# The certificates the signature target checks against a fuzzed issuer file.
cp corpus/walk/leaf_pkcs1.der fixtures/leaf_pkcs1.der
cp corpus/walk/leaf_pss.der fixtures/leaf_pss.der
# The writer target's test-only signing key: modulus and private exponent as
# big-endian hexadecimal, public exponent 65537.
o genrsa -out "$work/writer.key" 2048
hexfield() { o rsa -in "$work/writer.key" -text -noout | awk -v f="$1" '
    $0 ~ "^"f":" {on=1; next} on && /^[a-zA-Z]/ {on=0} on {gsub(/[ :]/, ""); printf "%s", $0}'; }
{ echo "modulus $(hexfield modulus)"; echo "private $(hexfield privateExponent)"; } > fixtures/writer_key.txt
du -sh corpus fixtures

# Record target: the first byte chooses what the rest is (see fuzz_record.cpp).
mkdir -p corpus/record
for n in leaf_pkcs1 leaf_pss ec256 sub_ca root_long_serial; do
    { printf '\x00'; cat corpus/walk/$n.der; } > corpus/record/cert_$n
done
o req -new -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -keyout "$work/req.key" \
    -subj '/O=Certivane Fuzz/CN=req.fuzz.example' \
    -addext 'subjectAltName=DNS:req.fuzz.example,IP:192.0.2.8' \
    -addext 'keyUsage=critical,digitalSignature' -outform DER -out "$work/ec.csr"
o req -new -newkey rsa:1024 -nodes -keyout "$work/req2.key" -subj '/CN=rsa.req.fuzz.example' \
    -sha256 -out "$work/rsa.csr"
{ printf '\x01'; cat "$work/ec.csr"; } > corpus/record/request_ec
{ printf '\x01'; o req -in "$work/rsa.csr" -outform DER; } > corpus/record/request_rsa
{ printf '\x02'; cat corpus/pem/root.pem corpus/pem/ec256.pem | sed 's/$/\r/'; } > corpus/record/file_two_certs_crlf
{ printf '\x02'; cat "$work/rsa.csr"; } > corpus/record/file_request
# Mode 3: algorithm row, signed length, signed bytes, then a signature of the issuer's size.
{ printf '\x03\x06\xff'; head -c 300 corpus/walk/leaf_pkcs1.der | tail -c 255; tail -c 256 corpus/walk/leaf_pkcs1.der; } > corpus/record/verify_pkcs1_sha256
{ printf '\x03\x09\x40'; head -c 64 corpus/walk/leaf_pss.der; tail -c 256 corpus/walk/leaf_pss.der; } > corpus/record/verify_pss_sha256

# The private-key reader: one key in each form it reads (RSA and EC), and a
# few it refuses.
o genpkey $rsa -out corpus/keys/key_pkcs8.pem
o rsa -traditional -in corpus/keys/key_pkcs8.pem -out corpus/keys/key_pkcs1.pem
o pkcs8 -topk8 -nocrypt -in corpus/keys/key_pkcs8.pem -outform DER -out corpus/keys/key_pkcs8.der
o rsa -traditional -in corpus/keys/key_pkcs8.pem -outform DER -out corpus/keys/key_pkcs1.der
o pkey -in corpus/keys/key_pkcs8.pem -aes256 -passout pass:fuzz -out corpus/keys/key_encrypted.pem
o ecparam -name prime256v1 -genkey -noout -out corpus/keys/key_ec.pem
o ecparam -name secp384r1 -genkey -noout -outform DER -out corpus/keys/key_ec384.der
o pkey -in corpus/keys/key_ec.pem -out corpus/keys/key_ec_pkcs8.pem
o ec -in corpus/keys/key_ec.pem -no_public -out corpus/keys/key_ec_no_public.pem
o ecparam -name secp521r1 -genkey -noout -out corpus/keys/key_ec521.pem
# Protected keys and bundles, all under the passphrase "fuzz" and at most
# 2048 iterations (the target refuses more, to stay fast).
pass='-passout pass:fuzz'
k=corpus/keys/key_pkcs8.pem
o pkcs8 -topk8 -in $k -iter 2048 $pass -out corpus/keys/encrypted.pem
o pkcs8 -topk8 -in $k -iter 1000 -v2 aes-128-cbc -v2prf hmacWithSHA1 -outform DER $pass \
    -out corpus/keys/encrypted_sha1_aes128.der
o pkcs8 -topk8 -in $k -iter 1000 -v1 PBE-SHA1-3DES $pass -out corpus/keys/encrypted_legacy.pem
o rsa -traditional -in $k -aes256 $pass -out corpus/keys/traditional_encrypted.pem
o req -x509 -new -key $k -subj '/CN=keys.fuzz.example' -days 30 -out "$work/keys.crt"
p12() { o pkcs12 -export -inkey $k -in "$work/keys.crt" -certfile fixtures/issuer.pem -name fuzz \
    $pass "$@"; }
p12 -out corpus/keys/bundle.p12
p12 -certpbe NONE -keypbe NONE -out corpus/keys/bundle_clear_safes.p12
p12 -macalg sha1 -keypbe aes-128-cbc -out corpus/keys/bundle_sha1_aes128.p12
p12 -legacy -out corpus/keys/bundle_legacy.p12
p12 -nomac -out corpus/keys/bundle_nomac.p12
e=corpus/keys/key_ec_pkcs8.pem
o pkcs8 -topk8 -in $e -iter 2048 $pass -out corpus/keys/encrypted_ec.pem
o req -x509 -new -key $e -subj '/CN=ec.keys.fuzz.example' -days 30 -out "$work/ec.crt"
o pkcs12 -export -inkey $e -in "$work/ec.crt" -name fuzz $pass -out corpus/keys/bundle_ec.p12
# One bundle from this program's own writer, when it is built.
cli=../build/cli/certivane-cli
if [ -x "$cli" ]; then
    printf 'fuzz\n' | "$cli" pkcs12 export --cert "$work/keys.crt" --key $k \
        --chain fixtures/issuer.pem --name ours --passphrase-file - --out corpus/keys/bundle_ours.p12
fi
