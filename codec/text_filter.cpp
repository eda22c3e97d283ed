#include "codec/text_filter.h"

std::int32_t FormatBeforeConvert(const char* text, char* output) {
    if (text == nullptr || output == nullptr) {
        return kCodecNullPointer;
    }
    // The write position never passes the read position, so filtering in
    // place is safe.
    std::size_t kept = 0;
    for (std::size_t i = 0; text[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 34 && c <= 127) {
            output[kept++] = static_cast<char>(c);
        }
    }
    output[kept] = '\0';
    return kCodecOk;
}
