#pragma once
// Which Montgomery kernel the odd-modulus arithmetic runs on: the portable
// one (plain multiply-and-add; every processor) or the one on MULX, ADCX and
// ADOX (x86-64 with BMI2 and ADX, for moduli of a multiple of four 64-bit
// words). The fastest one the processor has is chosen on first use; tests
// and benchmarks may force either to hold one against the other.

#include <cstdint>

enum class MontKernel : std::uint8_t { portable = 1, mulx = 2 };

// Whether this build and this processor can run the kernel.
bool MontKernelAvailable(MontKernel kernel);

// The kernel in use now.
MontKernel MontKernelActive();

// Runs every later operation on `kernel`; false, and nothing changed, when
// it is not available. Not for use while other threads compute.
bool MontKernelForce(MontKernel kernel);

// Back to the fastest available kernel.
void MontKernelReset();
