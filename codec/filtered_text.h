#pragma once
// A decoder's private copy of its input after FormatBeforeConvert, on the
// heap and released when it goes out of scope, on every path.

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "codec/text_filter.h"

namespace certivane::codec_detail {

class FilteredText {
  public:
    explicit FilteredText(const char* text) {
        const std::size_t length = std::strlen(text);
        data_ = static_cast<char*>(std::malloc(length + 1));
        if (data_ != nullptr) {
            FormatBeforeConvert(text, data_);
            length_ = std::strlen(data_);
        }
    }
    ~FilteredText() { std::free(data_); }
    FilteredText(const FilteredText&) = delete;
    FilteredText& operator=(const FilteredText&) = delete;

    bool allocated() const { return data_ != nullptr; }
    const char* data() const { return data_; }
    std::size_t length() const { return length_; }

  private:
    char* data_ = nullptr;
    std::size_t length_ = 0;
};

// Number of "=" at the end of the last `span` characters of text[0, end).
inline std::size_t trailing_pads(const char* text, std::size_t end, std::size_t span) {
    std::size_t pads = 0;
    while (pads < span && text[end - 1 - pads] == '=') {
        ++pads;
    }
    return pads;
}

} // namespace certivane::codec_detail
