/*
 * Picks the Montgomery kernel once and lets callers override the choice. mont_kernel_state holds
 * the chosen kernel's enum value, and 0 means no kernel has been chosen yet. MontKernelActive
 * makes the choice on its first read. MontKernelForce overwrites the value after checking that the
 * kernel is available, and MontKernelReset makes the choice again. Every access is a relaxed
 * atomic, so two first readers may both choose, each from the same availability checks.
 */
#include "bignum/mont_select.h"

#include <initializer_list>

#include "base/cpu_features.h"
#include "bignum/detail/mont_ifma.h"
#include "bignum/detail/mont_mulx.h"

namespace bignum::detail::modarith {

std::atomic<std::uint8_t> mont_kernel_state{0};

namespace {

// IFMA is tried before MULX, in order of preference. Portable is the fallback because
// MontKernelAvailable reports it true on every build.
MontKernel best_kernel() {
    for (MontKernel k : {MontKernel::ifma, MontKernel::mulx})
        if (MontKernelAvailable(k))
            return k;
    return MontKernel::portable;
}

} // namespace

std::uint8_t mont_kernel_decide() {
    const auto chosen = static_cast<std::uint8_t>(best_kernel());
    mont_kernel_state.store(chosen, std::memory_order_relaxed);
    return chosen;
}

} // namespace bignum::detail::modarith

namespace ma = bignum::detail::modarith;

// A kernel counts only when the build defines its macro and the processor reports the needed
// features.
bool MontKernelAvailable(MontKernel kernel) {
    switch (kernel) {
    case MontKernel::portable:
        return true;
    case MontKernel::mulx: {
#if defined(CERTIVANE_MONT_MULX)
        const auto& cpu = certivane::cpu_features();
        return cpu.bmi2 && cpu.adx;
#else
        return false;
#endif
    }
    case MontKernel::ifma: {
#if defined(CERTIVANE_MONT_IFMA)
        // IFMA is reported available only where MULX is too.
        return MontKernelAvailable(MontKernel::mulx) && certivane::cpu_features().avx512ifma;
#else
        return false;
#endif
    }
    }
    // Reached only for a value outside the enum's three members.
    return false;
}

MontKernel MontKernelActive() {
    std::uint8_t s = ma::mont_kernel_state.load(std::memory_order_relaxed);
    // No kernel has the value 0, because the enum starts at 1, so 0 marks the undecided state.
    if (s == 0)
        s = ma::mont_kernel_decide();
    return static_cast<MontKernel>(s);
}

bool MontKernelForce(MontKernel kernel) {
    if (!MontKernelAvailable(kernel))
        return false;
    ma::mont_kernel_state.store(static_cast<std::uint8_t>(kernel), std::memory_order_relaxed);
    return true;
}

void MontKernelReset() {
    ma::mont_kernel_decide();
}
