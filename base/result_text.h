#pragma once
// A result code with its one short text, and the one lookup front ends use
// to tell the user why a step failed. Every room keeps the codes it defines
// in one table of these beside the constants and registers the table from
// the same header, so that a code and its text are written once and a code
// that can be returned always has its text: the file that returns a code
// includes the header that registers it.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct ResultText {
    std::int32_t code;
    std::string_view text;
};

// A room's table as registered: the room's folder ("keys", "x509/read").
struct ResultTable {
    std::string_view room;
    std::span<const ResultText> rows;
};

// Adds a room's table to the lookup; true. Each result_codes.h calls it in
// the initializer of an inline variable, once per program:
//   inline const bool kKeyResultTextsRegistered = register_result_texts("keys", kKeyResultTexts);
bool register_result_texts(std::string_view room, std::span<const ResultText> rows);

// The text of a code; "success" for 0, "unknown error" for a code without one.
std::string_view result_text(std::int32_t code);

// The tables registered so far, in the order they were.
const std::vector<ResultTable>& result_text_tables();
