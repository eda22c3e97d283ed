/*
 * Checks that wipe zeroes exactly the bytes in its range and that a WipeOnExit guard zeroes its
 * object when its scope ends.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "base/wipe.h"

namespace {

TEST(Wipe, ClearsExactlyTheGivenBytes) {
    std::array<std::uint8_t, 8> buffer;
    buffer.fill(0xA5);
    // The 0xA5 bytes at both ends catch any write outside offsets 2 to 5.
    wipe(buffer.data() + 2, 4);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 8>{0xA5, 0xA5, 0, 0, 0, 0, 0xA5, 0xA5}));
    wipe(nullptr, 0); // nothing to clear is not an error
}

TEST(Wipe, GuardClearsOnScopeExit) {
    struct Secret {
        std::uint32_t words[4];
    } secret{{1, 2, 3, 4}};
    {
        const WipeOnExit<Secret> guard(secret);
        EXPECT_EQ(secret.words[3], 4u);
    }
    for (const std::uint32_t w : secret.words) {
        EXPECT_EQ(w, 0u);
    }
}

} // namespace
