/*
 * Holds a passphrase as its own copy of UTF-8 bytes. same_as compares two of them without stopping
 * at the first differing byte. check_passphrase tests for emptiness, for length and for valid
 * UTF-8, running the PKCS#12 conversion into a scratch buffer only for its return code.
 */
#include "keys/passphrase.h"

#include <cstring>

#include "cipher/pkcs12_kdf.h"
#include "keys/result_codes.h"

namespace keys {

Passphrase::Passphrase(std::span<const std::uint8_t> utf8) : bytes_(utf8.size()) {
    // An empty span may carry a null data pointer, and memcpy from null is undefined even for zero
    // bytes, so the copy is skipped.
    if (!utf8.empty())
        std::memcpy(bytes_.data(), utf8.data(), utf8.size());
}

Passphrase::Passphrase(std::string_view utf8)
    : Passphrase(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(utf8.data()),
                                               utf8.size())) {}

bool Passphrase::same_as(const Passphrase& other) const {
    const std::span<const std::uint8_t> a = bytes(), b = other.bytes();
    if (a.size() != b.size())
        return false;
    // The XOR of each byte pair is ORed into one accumulator, so the loop always runs the full
    // length and the result is known only at the end.
    std::uint8_t difference = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        difference = static_cast<std::uint8_t>(difference | (a[i] ^ b[i]));
    return difference == 0;
}

std::int32_t check_passphrase(const Passphrase& passphrase, bool allow_empty) {
    const std::span<const std::uint8_t> bytes = passphrase.bytes();
    if (bytes.empty())
        return allow_empty ? 0 : kPassphraseEmpty;
    if (bytes.size() > kMaxPassphraseBytes)
        return kPassphraseTooLong;
    // The PKCS#12 conversion is the one strict UTF-8 decoder of the core.
    SecretBytes converted(2 * (kMaxPassphraseBytes + 1));
    std::uint32_t length = 0;
    // The scratch buffer is 2 × (500 + 1) = 1002 bytes, room for the two-byte form plus two more;
    // the converted bytes are never read.
    const std::int32_t rc = PKCS12_PasswordFromUtf8(
        bytes.data(), static_cast<std::uint32_t>(bytes.size()), converted.data(),
        static_cast<std::uint32_t>(converted.size()), &length);
    return rc == 0 ? 0 : kPassphraseNotUtf8;
}

} // namespace keys
