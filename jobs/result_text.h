#pragma once
// One short text per result code, for front ends that tell the user why a
// step failed.

#include <cstdint>
#include <span>
#include <string_view>

#include "base/result_text.h"

// The text of a code; "success" for 0, "unknown error" for a code without one.
std::string_view result_text(std::int32_t code);

// Every room's table of codes and texts, the ones result_text looks in.
std::span<const std::span<const ResultText>> result_text_tables();
