// The one instantiation of the unrolled Montgomery kernels.

#include "bignum/detail/mont_fixed.h"

namespace bignum::detail::modarith {

// Emits explicit instances of the unrolled Montgomery multiply and square for mac_default at a
// word count of W.
#define CERTIVANE_MONT_FIXED(W)                                                                    \
    template void mont_mul_fixed<mac_default, W>(word*, const word*, const word*, const word*,     \
                                                 word);                                            \
    template void mont_sqr_fixed<mac_default, W>(word*, const word*, const word*, word);
// Only these three word counts get instances from this file.
CERTIVANE_MONT_FIXED(16)
CERTIVANE_MONT_FIXED(24)
CERTIVANE_MONT_FIXED(32)
#undef CERTIVANE_MONT_FIXED

} // namespace bignum::detail::modarith
