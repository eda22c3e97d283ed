// The compiler's run-time checks look at the operating system's support for
// the wide registers as well as the instruction bits, which raw cpuid does not.
// The SHA extensions work on the XMM registers that every x86-64 system saves,
// so their cpuid bit alone decides; not every compiler knows "sha" as a name,
// nor "adx". AES-NI and carry-less multiplication are read from cpuid for the
// same reason; VAES counts only where the YMM registers are usable as well.

#include "base/cpu_features.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace certivane {

namespace {
CpuFeatures detect() {
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool ssse3_sse41 = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
    const bool sha =
        __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & (1u << 29)) != 0;
    f.sha_extensions = sha && ssse3_sse41;
    f.avx2_bmi2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    f.avx512vl =
        f.avx2_bmi2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0) {
        f.aes_ni = ssse3_sse41 && (ecx & (1u << 25)) != 0;
        f.pclmul = (ecx & (1u << 1)) != 0;
    }
    if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
        f.vaes = f.aes_ni && __builtin_cpu_supports("avx2") && (ecx & (1u << 9)) != 0;
    }
    // General-purpose register instructions: no operating-system state.
    f.bmi2 = __builtin_cpu_supports("bmi2");
    f.adx = __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ebx & (1u << 19)) != 0;
    f.avx512ifma = f.avx512vl && __builtin_cpu_supports("avx512ifma");
#endif
    return f;
}
} // namespace

const CpuFeatures& cpu_features() {
    static const CpuFeatures features = detect();
    return features;
}

} // namespace certivane
