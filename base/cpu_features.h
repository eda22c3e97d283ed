#pragma once
// What this processor offers the accelerated kernels, read once. Every
// accelerated kernel is chosen through here so that all of them ask the same
// question the same way.

namespace certivane {

struct CpuFeatures {
    bool sha_extensions = false; // SHA-NI together with SSSE3 and SSE4.1
    bool avx2_bmi2 = false;      // the wide registers are also enabled by the OS
    bool avx512vl = false;       // AVX-512F and VL, on top of AVX2 and BMI2
    bool aes_ni = false;         // AES-NI together with SSSE3 and SSE4.1
    bool pclmul = false;         // carry-less multiplication on XMM registers
    bool vaes = false;           // AES on YMM registers: VAES with AES-NI and AVX2
    bool bmi2 = false;           // MULX among others
    bool adx = false;            // ADCX and ADOX
    bool avx512ifma = false;     // 52-bit multiply-add, on top of AVX-512F and VL
};

const CpuFeatures& cpu_features();

} // namespace certivane
