#pragma once
// The one UTF-8 decoder: what the writer puts in a UTF8String and what the
// generator's input rules count and refuse both come from here.

#include <cstddef>
#include <optional>
#include <string_view>

// Decodes the character that starts at text[*pos] into *point and moves
// *pos past it. False, with *pos and *point unchanged, for a malformed
// sequence: a stray continuation byte, a lead byte of no sequence, a
// sequence cut short by the end of the text, an overlong form, a surrogate
// or a value above U+10FFFF. Never reads outside the text.
bool utf8_next(std::string_view text, std::size_t* pos, char32_t* point);

// Well-formed UTF-8 from end to end.
bool is_utf8(std::string_view text);

// The number of characters of well-formed UTF-8 text; nullopt otherwise.
std::optional<std::size_t> utf8_length(std::string_view text);
