#include "base/wipe.h"

#include <cstring>

void wipe(void* buffer, std::size_t count) {
    if (buffer == nullptr || count == 0) {
        return;
    }
    std::memset(buffer, 0, count);
    // The compiler must assume the asm reads the buffer through the
    // pointer, so the stores above stay.
    __asm__ __volatile__("" : : "r"(buffer) : "memory");
}
