// The compiler's run-time checks look at the operating system's support for
// the wide registers as well as the instruction bits, which raw cpuid does not.

#include "hash/cpu_features.h"

namespace certivane::hash_detail {

namespace {
CpuFeatures detect() {
    CpuFeatures f;
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    f.sha_extensions = __builtin_cpu_supports("sha") && __builtin_cpu_supports("ssse3") &&
                       __builtin_cpu_supports("sse4.1");
    f.avx2_bmi2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2");
    f.avx512vl =
        f.avx2_bmi2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#endif
    return f;
}
} // namespace

const CpuFeatures& cpu_features() {
    static const CpuFeatures features = detect();
    return features;
}

} // namespace certivane::hash_detail
