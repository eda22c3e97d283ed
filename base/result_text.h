#pragma once
// A result code with its one short text. Every room keeps the codes it
// defines in one table of these beside the constants, so that a code and its
// text are written once and a front end can tell the user why a step failed.

#include <cstdint>
#include <string_view>

struct ResultText {
    std::int32_t code;
    std::string_view text;
};
