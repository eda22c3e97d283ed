#pragma once
// Which Montgomery kernel the odd-modulus arithmetic runs on: the portable
// one (plain multiply-and-add; every processor), the one on MULX, ADCX and
// ADOX (x86-64 with BMI2 and ADX, for moduli of a multiple of four 64-bit
// words), or, for whole exponentiations with moduli of 512 to 4096 bits,
// the AVX-512 IFMA one (the single products then run on MULX). The fastest
// one the processor has is chosen on first use; tests and benchmarks may
// force any available one to hold them against each other.

#include <cstdint>

enum class MontKernel : std::uint8_t { portable = 1, mulx = 2, ifma = 3 };

// Whether this build and this processor can run the kernel.
bool MontKernelAvailable(MontKernel kernel);

// The kernel in use now.
MontKernel MontKernelActive();

// Runs every later operation on `kernel`; false, and nothing changed, when
// it is not available. Not for use while other threads compute.
bool MontKernelForce(MontKernel kernel);

// Back to the fastest available kernel.
void MontKernelReset();
