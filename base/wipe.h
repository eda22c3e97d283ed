#pragma once
// Clearing secrets (private-key numbers, padded HMAC keys, key file text)
// once they are no longer needed, in a way the optimiser cannot drop as a
// dead store.

#include <cstddef>
#include <type_traits>

void wipe(void* buffer, std::size_t count);

// Wipes the object it guards when the scope ends, on every return path.
template <typename T> class WipeOnExit {
    static_assert(std::is_trivially_copyable_v<T>, "only plain records and arrays can be wiped");

  public:
    explicit WipeOnExit(T& object) : object_(object) {}
    ~WipeOnExit() { wipe(&object_, sizeof(T)); }
    WipeOnExit(const WipeOnExit&) = delete;
    WipeOnExit& operator=(const WipeOnExit&) = delete;

  private:
    T& object_;
};
