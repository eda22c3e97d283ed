#pragma once
// Marks a value derived from secrets as public by design (a signature, a
// public point, the verdict of a range check that is reported anyway). It
// does nothing in the program; the constant-time test builds the room with
// CERTIVANE_CTGRIND so that valgrind, which tracks the secrets as undefined
// memory, stops tracking exactly these values and flags every other branch
// or memory index that depends on a secret.

#include <cstddef>

#if defined(CERTIVANE_CTGRIND)
#include <valgrind/memcheck.h>
#endif

namespace ec::detail {

#if defined(CERTIVANE_CTGRIND)
inline void declassify(const void* p, std::size_t n) {
    VALGRIND_MAKE_MEM_DEFINED(p, n);
}
// Fresh secret bytes (the random source's output): tracked from here on.
inline void classify(const void* p, std::size_t n) {
    VALGRIND_MAKE_MEM_UNDEFINED(p, n);
}
#else
inline void declassify(const void*, std::size_t) {}
inline void classify(const void*, std::size_t) {}
#endif

} // namespace ec::detail
