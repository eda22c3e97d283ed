/*
 * Fills the buffer from getrandom, looping over short reads and retrying calls a signal
 * interrupted; any other error, or a read of zero bytes, gives false.
 */
#include "base/random_source.h"

#include <sys/random.h>

#include <cerrno>

namespace base {

bool system_random(std::uint8_t* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = getrandom(buffer + done, count - done, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace base
