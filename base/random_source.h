#pragma once
// The one door to the kernel's random generator.

#include <cstddef>
#include <cstdint>

namespace base {

// Fills count bytes; false when the source cannot deliver them all.
bool system_random(std::uint8_t* buffer, std::size_t count);

} // namespace base
