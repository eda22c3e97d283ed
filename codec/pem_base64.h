#pragma once
// Base64 of PEM bodies (standard alphabet), for the certificate loader and
// the key reader. The loader takes the run of Base64 characters up to the
// first other one; the key reader takes a whole body only when it is the
// one encoding of its bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

// The count of characters at the start of text that are in the alphabet:
// the first "=" or other character ends the run.
std::size_t pem_base64_run(std::string_view text);

// The bytes a run of count characters holds: three per group of four, and
// one less than the characters of a last partial group (none for a lone
// character).
std::size_t pem_base64_bytes(std::size_t count);

// Writes the pem_base64_bytes(run.size()) bytes of a run of alphabet
// characters (as pem_base64_run measured it) to out.
void pem_base64_decode_run(std::string_view run, std::uint8_t* out);

// True when text is canonical padded Base64: not empty, a whole number of
// groups of four, "=" only as the last one or two characters, and the bits
// under the padding zero. *run receives the count of characters before the
// padding.
bool pem_base64_canonical(std::string_view text, std::size_t* run);
