#pragma once
// A strict DER check for what the writer produces: every length in its
// shortest form and exactly filling its parent, every INTEGER minimal, and
// the DER inside BIT and OCTET STRINGs (keys, extension values) checked the
// same way.

#include <cstddef>
#include <cstdint>
#include <string>

// Empty when the bytes are exactly one strict DER element; otherwise what is
// wrong and where. The last element of the outermost SEQUENCE (a signature)
// is not looked into.
std::string der_strict_problem(const std::uint8_t* data, std::size_t size);
