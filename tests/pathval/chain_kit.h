#pragma once
// Certificate chains made at test time with `openssl ca`, which sets any
// validity period and any extension: keys made once per test binary and
// reused by slot, files in one temporary folder removed when the binary
// ends. openssl verify and certtool judge the same files.

#include <functional>
#include <string>
#include <vector>

// A key file: "rsa:N" (2048 bits), "rsa1536:N", "p256:N", "p384:N", "p192:N" or
// "dsa:N" (2048 bits), the N-th of its kind.
const std::string& chain_key(const std::string& kind_slot);

// The shared temporary folder; each case works in a folder of its own below it.
const std::string& kit_root();
std::string kit_folder(const std::string& name);

struct KitCert {
    std::string pem;     // the certificate, PEM
    std::string key;     // its private key
    std::string subject; // as -subj takes it, "/CN=Example CA"
};

struct CertPlan {
    std::string subject;             // "/O=Example/CN=Example CA"
    std::string key = "rsa:0";       // chain_key slot
    const KitCert* issuer = nullptr; // null: self-signed
    std::string ext;                 // extension lines, openssl config syntax
    int start_days = -30;            // notBefore, days from now
    int end_days = 365;              // notAfter, days from now
    std::string md = "sha256";
    bool pss = false;
    std::string serial; // hex; default: a fresh one
};

// Makes folder/name.pem.
KitCert kit_cert(const std::string& folder, const std::string& name, const CertPlan& plan);

// Extension presets: a root, an intermediate CA (authority key id), a TLS
// leaf for the alternative names given ("DNS:www.example.test,IP:127.0.0.1").
std::string root_ext(const std::string& extra = {});
std::string ca_ext(const std::string& extra = {});
std::string leaf_ext(const std::string& san, const std::string& extra = {});

// Concatenates PEM files into folder/name and returns its path.
std::string kit_bundle(const std::string& folder, const std::string& name,
                       const std::vector<std::string>& pems);

// The same certificate with one byte of its signature flipped.
std::string kit_altered_signature(const std::string& folder, const std::string& pem);

// The verdicts of the oracles on a target, its untrusted intermediates and
// the anchors, for a host (empty: none) and a purpose ("server", "client",
// "any"). True when trusted; *said gets what the oracle printed.
struct OracleCall {
    std::string target;
    std::vector<std::string> untrusted{}; // PEM files
    std::string anchors;                  // one PEM bundle
    std::string host{};
    std::string purpose = "server";
    std::vector<std::string> openssl_extra{}; // more openssl verify arguments
};
bool openssl_trusts(const OracleCall& call, std::string* said);
bool certtool_trusts(const OracleCall& call, std::string* said);
// python3-cryptography's web PKI verifier; a server purpose needs the host.
// webpki_python() is the python3 that has it, empty when none does.
const std::string& webpki_python();
bool python_webpki_trusts(const OracleCall& call, std::string* said);

// A certificate changed below its signature and signed again by the
// issuer's key (SHA-256, PKCS#1 v1.5 or ECDSA): `change` edits the fields of
// the TBSCertificate (whole TLVs: version, serial, signature, issuer,
// validity, subject, key, extensions) and the outer AlgorithmIdentifier.
using Der = std::vector<unsigned char>;
Der der_tlv(unsigned char tag, const Der& content);
std::vector<Der> der_children(const Der& tlv); // the TLVs inside a constructed TLV
std::string kit_resigned(const std::string& folder, const std::string& name, const std::string& pem,
                         const std::string& issuer_key,
                         const std::function<void(std::vector<Der>& tbs, Der& outer)>& change);
