#pragma once
// Test helpers over the string fields of the reader.

#include <string>

#include "support/shown_walk.h"

// Every output, in one line per field, for whole-state comparisons.
std::string dump(const Shown& shown);
