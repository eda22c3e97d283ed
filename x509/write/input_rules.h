#pragma once
// The single rules for inputs that the generator's jobs and the local CA's
// jobs share (both front ends apply them through those jobs, before any key
// is drawn). Each gives 0 or the code of its refusal (result_codes.h).

#include <cstdint>
#include <string>
#include <string_view>

#include "keys/private_key.h"

// The key sizes the generator makes.
inline constexpr std::int32_t kGeneratedKeySizes[] = {2048, 3072, 4096};

// A text: UTF-8 without control characters, at most max_characters long,
// not empty when required.
std::int32_t text_rule(std::string_view text, std::size_t max_characters, bool required);
// A validity of at least one day that ends by the year 9999.
std::int32_t days_rule(std::int32_t days);
// One of kGeneratedKeySizes.
std::int32_t key_bits_rule(std::int32_t bits);
// The key length of a key of the kind: for RSA key_bits_rule; an
// elliptic-curve key takes none (0), its size being its curve's
// (kKeyBitsWithCurve otherwise).
std::int32_t key_kind_rule(bool elliptic, std::int32_t bits);
// A curve by name, as typed: "p256" or "p384" (also "P-256", "secp256r1",
// "prime256v1", "P-384", "secp384r1", in any case). 0 or kCurveUnknown.
std::int32_t curve_rule(std::string_view name, keys::EcCurve* out);
// A file a job may create or replace through a rename beside it.
std::int32_t path_rule(const std::string& path);

// True for the same path spelt differently (./a, a, dir/../a, a link to it)
// and, for files that exist, one file under two names: a job never writes
// its output over the private key it has just saved or the file it reads.
bool same_file(const std::string& a, const std::string& b);
