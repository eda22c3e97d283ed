#pragma once
// BER as some programs write PKCS#12 bundles (NSS, older Windows and macOS
// exports): indefinite lengths, lengths not in their shortest form, and
// OCTET STRINGs cut into constructed pieces. They are turned into DER
// before the strict reader sees them; what DER already is stays as it is.

#include <cstdint>
#include <span>
#include <vector>

namespace keys {

// One BER element that fills `ber` exactly, as DER: every length definite
// and shortest, every constructed OCTET STRING one primitive string of its
// pieces' contents. SET elements keep their order. False for what is no
// BER (a tag in the multi-byte form, an indefinite length on a primitive
// element, a length past the end, nesting deeper than 32, bytes after the
// element).
bool ber_to_der(std::span<const std::uint8_t> ber, std::vector<std::uint8_t>* der);

} // namespace keys
