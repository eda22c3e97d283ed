#pragma once
// Certificate bytes shown as upper-case hexadecimal digit pairs.

#include <cstdint>
#include <string>

#include "der/cert_view.h"

// Appends the count bytes from pos on (only those inside the view).
void append_hex_upper(std::string* out, CertView view, std::uint64_t pos, std::uint64_t count);
