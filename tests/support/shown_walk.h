#pragma once
// The viewer's walk over bytes or a PEM file, with every field kept as a
// string: what the reader tests compare.

#include <cstdint>
#include <string>
#include <vector>

#include "x509/read/string_fields.h"

// Walks a copy of the bytes that ends where an inaccessible page begins, so
// that a read past them faults (GuardedBytes).
Shown walk_bytes(const std::vector<std::uint8_t>& der);

// Loads the PEM file with file_to_hex and walks it; result -1 when it did not
// load. The loaded DER goes to *der when der is given.
Shown walk_file(const std::string& path, std::vector<std::uint8_t>* der = nullptr);
