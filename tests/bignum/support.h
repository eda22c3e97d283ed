/*
 * Supports typed differential tests of the limb-record arithmetic. Gen draws reproducible operands
 * from one fixed seed mixed with a per-test salt, and seed_note puts that seed into each failure
 * trace. Records convert to GMP integers through mag and signed_value, and back through from_mpz.
 * real_len, well_formed and same judge the lengths, stray limbs and fields of results. The Ops
 * tables bind each limb width's entry points to common names, and WidthName turns a table's name
 * into the test-name suffix, so one test body runs on both widths.
 */
#pragma once
// Shared pieces of the arithmetic tests: a seeded generator of awkward
// operands, GMP conversions, and one table of entry points per limb width
// so that each differential test runs on both families.

#include "support/gmp.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "bignum/basic.h"
#include "bignum/types.h"

namespace bntest {

// Every test that draws operands seeds from here; failures print it.
inline constexpr std::uint64_t kSeed = 0x5EEDC0DE2026ull;

using gmp_test::Mpz;

// Clamps the stored length to the capacity, then drops zero limbs from the top: a stored length of
// 5 with limbs 3 and 4 zero gives 3, and an all-zero record gives 0.
template <typename R> std::uint32_t real_len(const R& x) {
    std::uint32_t n = std::min<std::uint32_t>(x.length, R::capacity);
    while (n > 0 && x.limb[n - 1] == 0)
        --n;
    return n;
}

// |x| over its limbs below the stored length.
template <typename R> Mpz mag(const R& x) {
    return gmp_test::magnitude(x);
}

// (-1)^flag * |x|.
template <typename R> Mpz signed_value(const R& x) {
    // Negation applies only when the flag is set, and a zero magnitude stays zero either way.
    Mpz m = mag(x);
    if (x.negative)
        mpz_neg(m.get(), m.get());
    return m;
}

// A record holding |v| with the given stored length (>= the real one).
template <typename R> R from_mpz(const Mpz& v, std::uint32_t length, std::uint8_t negative = 0) {
    R x;
    // Zeroing the whole record first leaves every limb above the exported words at zero, as
    // well_formed expects.
    std::memset(&x, 0, sizeof(x));
    std::size_t count = 0;
    // mpz_export writes the least significant word first in native byte order and ignores v's
    // sign; count receives the number of words written, which is 0 for zero.
    mpz_export(x.limb, &count, -1, sizeof(x.limb[0]), 0, 0, v.get());
    // The stored length is the larger of the request and the real word count, so a request below
    // the real length has no effect.
    x.length = std::max<std::uint32_t>(length, static_cast<std::uint32_t>(count));
    x.negative = negative;
    return x;
}

// Uses the real length, and sets the flag from v's sign.
template <typename R> R from_mpz(const Mpz& v) {
    return from_mpz<R>(v, 0, mpz_sgn(v.get()) < 0);
}

// Limbs at or above the length must be zero in every result.
template <typename R>::testing::AssertionResult well_formed(const R& x) {
    // A stored length beyond capacity is itself a failure; otherwise every limb from the length up
    // to capacity must be zero.
    if (x.length > R::capacity)
        return ::testing::AssertionFailure() << "length " << x.length << " beyond capacity";
    for (std::size_t i = x.length; i < R::capacity; ++i)
        if (x.limb[i] != 0)
            return ::testing::AssertionFailure()
                   << "limb " << i << " above length " << x.length << " is set";
    return ::testing::AssertionSuccess();
}

// Field-by-field equality (memcmp would compare padding bytes too).
template <typename R> bool same(const R& x, const R& y) {
    // Equality also needs identical stored lengths, so a record with slack differs from its
    // trimmed copy.
    return x.length == y.length && x.negative == y.negative &&
           std::memcmp(x.limb, y.limb, sizeof(x.limb)) == 0;
}

class Gen {
  public:
    // XOR with the salt gives each test its own stream while keeping all of them tied to kSeed.
    explicit Gen(std::uint64_t salt = 0) : rng_(kSeed ^ salt) {}
    std::uint64_t next() { return rng_(); }
    // Returns 0 for n = 0 without drawing, and otherwise a draw reduced into [0, n).
    std::uint64_t below(std::uint64_t n) { return n ? rng_() % n : 0; }
    // The low bit of one draw.
    bool coin() { return rng_() & 1; }

    // A magnitude of up to max_limbs limbs with patterns that stress carries:
    // random, all ones, sparse, runs of zero or full limbs.
    template <typename R>
    R number(std::size_t max_limbs, bool allow_negative = true, bool allow_slack = true) {
        using Limb = typename R::limb_type;
        R x;
        std::memset(&x, 0, sizeof(x));
        // The length is uniform in [0, max_limbs], then forced to max_limbs one time in eight, so
        // full-width operands appear often. Every draw advances the generator, so the order of
        // calls fixes every later operand.
        std::size_t len = below(max_limbs + 1);
        if (below(8) == 0)
            len = max_limbs;
        // Patterns 0 and 5 keep the random limbs; 1 fills all ones; 2 keeps about one limb in four
        // and zeroes the rest; 3 mixes one-in-three zero limbs with all-ones limbs; 4 mixes random
        // limbs with the values 0, 1 and 2.
        const unsigned pattern = static_cast<unsigned>(below(6));
        for (std::size_t i = 0; i < len; ++i) {
            Limb v = static_cast<Limb>(rng_());
            switch (pattern) {
            case 1:
                v = static_cast<Limb>(~Limb(0));
                break;
            case 2:
                v = below(4) == 0 ? v : 0;
                break;
            case 3:
                v = below(3) == 0 ? 0 : static_cast<Limb>(~Limb(0));
                break;
            case 4:
                v = below(2) ? v : static_cast<Limb>(below(3));
                break;
            default:
                break;
            }
            x.limb[i] = v;
        }
        // Three times in four a zero top limb becomes 1, so the real length matches len; otherwise
        // top zeros stay, and the stored length exceeds the real one.
        if (len > 0 && below(4) != 0 && x.limb[len - 1] == 0)
            x.limb[len - 1] = 1;
        std::uint32_t stored = static_cast<std::uint32_t>(len);
        // One time in four the stored length gains 0 to 3 zero limbs of slack, then is clipped
        // back to capacity.
        if (allow_slack && below(4) == 0)
            stored += static_cast<std::uint32_t>(below(4));
        x.length = std::min<std::uint32_t>(stored, R::capacity);
        // The flag is a coin flip only when negatives are allowed, so a zero magnitude may still
        // carry flag 1.
        x.negative = allow_negative && coin();
        return x;
    }

  private:
    std::mt19937_64 rng_;
};

// Formats kSeed in hex for the SCOPED_TRACE messages, so a failing case can be replayed from its
// seed and case index.
inline std::string seed_note() {
    return "seed 0x" + ([] {
               char b[32];
               std::snprintf(b, sizeof(b), "%llx", static_cast<unsigned long long>(kSeed));
               return std::string(b);
           })();
}

// The entry points of one limb width under common names.
#define BNTEST_BASIC_OPS(T, SUM, SCALAR)                                                           \
    struct Ops_##T {                                                                               \
        using R = T;                                                                               \
        using Scalar = SCALAR;                                                                     \
        static constexpr unsigned bits = sizeof(T::limb_type) * 8;                                 \
        static constexpr const char* name = #T;                                                    \
        static constexpr auto Init = &Init_##T;                                                    \
        static constexpr auto Memsetzero = &Memsetzero_##T;                                        \
        static constexpr auto Reallength = &Reallength_##T;                                        \
        static constexpr auto Realnumberbits = &Realnumberbits_##T;                                \
        static constexpr auto Numberbits = &Numberbits_##T;                                        \
        static constexpr auto Testbit = &Testbit_##T;                                              \
        static constexpr auto Bittoone = &Bittoone_##T;                                            \
        static constexpr auto Bittozero = &Bittozero_##T;                                          \
        static constexpr auto Copy = &Copy_##T;                                                    \
        static constexpr auto Recopynewlength = &Recopynewlength_##T;                              \
        static constexpr auto Truncate = &Truncate_##T;                                            \
        static constexpr auto Swap = &Swap_##T;                                                    \
        static constexpr auto Comparison = &Comparison_##T;                                        \
        static constexpr auto Equality = &Equality_##T;                                            \
        static constexpr auto Equalzero = &Equalzero_##T;                                          \
        static constexpr auto Equalone = &Equalone_##T;                                            \
        static constexpr auto Add = &Add_##T;                                                      \
        static constexpr auto Subtraction = &Subtraction_##T;                                      \
        static constexpr auto Sum = &SUM;                                                          \
        static constexpr auto Increment = &Increment_##T;                                          \
        static constexpr auto PlusTwo = &PlusTwo_##T;                                              \
        static constexpr auto Minus1 = &Minus1_##T;                                                \
        static constexpr auto Decrement = &Decrement_##T;                                          \
        static constexpr auto AddwithNeg = &AddwithNeg_##T;                                        \
        static constexpr auto SubtractionwithNeg = &SubtractionwithNeg_##T;                        \
        static constexpr auto Rightshiftbase = &Rightshiftbase_##T;                                \
        static constexpr auto Leftshiftbase = &Leftshiftbase_##T;                                  \
        static constexpr auto Rightshiftnbit = &Rightshiftnbit_##T;                                \
        static constexpr auto Leftshiftnbit = &Leftshiftnbit_##T;                                  \
        static constexpr auto Rightshiftonebit = &Rightshiftonebit_##T;                            \
        static constexpr auto Leftshiftonebit = &Leftshiftonebit_##T;                              \
        static constexpr auto Rightshiftnbitwithoutextend = &Rightshiftnbitwithoutextend_##T;      \
        static constexpr auto And = &And_##T;                                                      \
        static constexpr auto Or = &Or_##T;                                                        \
        static constexpr auto Xor = &Xor_##T;                                                      \
        static constexpr auto Not = &Not_##T;                                                      \
        static constexpr auto Reversebits = &Reversebits_##T;                                      \
        static constexpr auto Circularleftshift = &Circularleftshift_##T;                          \
        static constexpr auto Circularrightshift = &Circularrightshift_##T;                        \
        static constexpr auto Circularleftshiftwordnbits = &Circularleftshiftwordnbits_##T;        \
        static constexpr auto Circularrightshiftwordnbits = &Circularrightshiftwordnbits_##T;      \
    }

// Sum is passed on its own because its name also carries the scalar type: a 64-bit scalar for
// 32-bit limbs and a 32-bit scalar for 16-bit limbs; bits is the limb width in bits, and name is
// the type's spelling.
BNTEST_BASIC_OPS(intbase32, Sum_intbase32_int64, std::int64_t);
BNTEST_BASIC_OPS(intbase16, Sum_intbase16_int32, std::int32_t);

using BothWidths = ::testing::Types<Ops_intbase32, Ops_intbase16>;

struct WidthName {
    // googletest calls this for each type in the list; the index is ignored, and the table's name
    // becomes the suffix.
    template <typename T> static std::string GetName(int) { return T::name; }
};

} // namespace bntest
