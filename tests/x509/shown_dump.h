#pragma once
// Test helpers over the string fields of the reader.

#include <string>

#include "x509/string_fields.h"

// Every output, in one line per field, for whole-state comparisons.
std::string dump(const Shown& shown);
