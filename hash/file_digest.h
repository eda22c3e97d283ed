#pragma once
// SHA-256, SHA-384 and SHA-512 of a whole file, read in pieces so that a file of any
// size hashes in constant memory and gets the standard digest.

#include "hash/result_codes.h"

#include <cstdint>

// selector 256 writes 32 bytes to digest, 384 writes 48, 512 writes 64. Result 0; -104 for
// any other selector (the file is not opened); otherwise as the two below.
std::int32_t SHA2_FileHash(const char* path, std::int32_t selector, std::uint8_t* digest);

// Result 0; -101 when path or digest is null; -102 when the read buffer
// cannot be obtained; -103 when the file cannot be opened for binary reading
// or a read fails part way (no digest is written then).
std::int32_t SHA256_FileHash(const char* path, std::uint8_t* digest);
std::int32_t SHA384_FileHash(const char* path, std::uint8_t* digest);
std::int32_t SHA512_FileHash(const char* path, std::uint8_t* digest);
