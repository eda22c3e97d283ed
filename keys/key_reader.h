#pragma once
// Reading private key files: PEM "RSA PRIVATE KEY" (PKCS#1, as this
// program and openssl write it) and unencrypted PKCS#8 "PRIVATE KEY" with
// rsaEncryption, or the same structures as plain DER. Every key read is
// checked (keys/private_key.h: check_private_key) before it is handed out,
// so a damaged key is refused here and never signs anything.

#include <cstdint>
#include <span>
#include <string>

#include "keys/private_key.h"

namespace keys {

// What reading a key file found out beside the key.
struct KeyFileFacts {
    // The group or others may read the file: the key is not private any
    // more, which a front end should say (the key is still read).
    bool readable_by_others = false;
};

// Reads and checks the key in the file. 0, kKeyFileCannotOpen,
// kKeyFileTooLarge, or a code of read_private_key. *facts (may be null) is
// filled once the file could be opened.
std::int32_t read_private_key_file(const std::string& path, PrivateKey* out,
                                   KeyFileFacts* facts = nullptr);

// The one private key of a PEM text (blocks of other labels are skipped) or
// of DER bytes, checked. 0, kKeyFileNoKey, kKeyFileSeveralKeys,
// kKeyEncrypted, kKeyAlgorithmUnsupported, kKeyBadEncoding, kKeyMultiPrime,
// kKeySizeUnsupported or kKeyInconsistent.
std::int32_t read_private_key(std::span<const std::uint8_t> file, PrivateKey* out);

// The DER structures themselves, strictly (definite minimal lengths,
// minimal non-negative INTEGERs, nothing after the end). Not checked beyond
// their encoding and sizes.
std::int32_t read_rsa_private_key_der(std::span<const std::uint8_t> der, PrivateKey* out);
std::int32_t read_pkcs8_der(std::span<const std::uint8_t> der, PrivateKey* out);

} // namespace keys
