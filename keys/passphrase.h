#pragma once
// A passphrase as the protected formats take it: UTF-8 bytes held in
// memory that is wiped when the passphrase goes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "keys/private_key.h"

namespace keys {

// Far above what anyone types, and short enough that its PKCS#12 form (two
// bytes per character and two more) stays within the key derivation's
// input bound.
inline constexpr std::size_t kMaxPassphraseBytes = 500;

class Passphrase {
  public:
    Passphrase() = default;
    // A copy of the bytes; the caller wipes its own.
    explicit Passphrase(std::span<const std::uint8_t> utf8);
    explicit Passphrase(std::string_view utf8);
    Passphrase(Passphrase&&) noexcept = default;
    Passphrase& operator=(Passphrase&&) noexcept = default;

    std::span<const std::uint8_t> bytes() const { return bytes_.bytes(); }
    bool empty() const { return bytes_.size() == 0; }
    // Constant-time in the contents for passphrases of equal length.
    bool same_as(const Passphrase& other) const;

  private:
    SecretBytes bytes_;
};

// 0, or kPassphraseEmpty (unless allow_empty), kPassphraseTooLong or
// kPassphraseNotUtf8.
std::int32_t check_passphrase(const Passphrase& passphrase, bool allow_empty);

} // namespace keys
