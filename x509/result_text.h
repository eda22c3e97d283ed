#pragma once
// One short text per result code, for front ends that tell the user why a
// step failed.

#include <cstdint>
#include <string_view>

// The text of a code; "unknown error" for a code without one.
std::string_view result_text(std::int32_t code);
