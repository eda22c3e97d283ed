#pragma once
// The reader writes every decoded field through this interface so that it
// never sees the toolkit: the window adapts its edit boxes and labels to it,
// the tests adapt plain strings.

#include <cstdint>
#include <string>
#include <string_view>

enum class FieldColour : std::uint32_t {
    Plain = 0,
    Red = 0xFFFF0000u,
    Blue = 0xFF0000FFu,
    LimeGreen = 0xFF32CD32u,
};

class Field {
  public:
    virtual ~Field() = default;
    // 8-bit text; on this platform the 8-bit code page is UTF-8.
    virtual void setText(std::string_view text) = 0;
    virtual std::string text() const = 0;
    virtual void setColour(FieldColour colour) = 0;
};
