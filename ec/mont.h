#pragma once
// Fixed-width Montgomery arithmetic modulo an odd N-limb number: the field
// of each curve and the scalars modulo each group order are instances of it.
// Every routine runs the same instructions and touches the same memory
// whatever the values: carries become masks, never branches, so secret
// inputs (private scalars, nonces, their products) leak nothing through
// timing. Values are kept fully reduced, in [0, m).

#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace ec::detail {

using u64 = std::uint64_t;
using u128 = unsigned __int128;

// Little-endian limbs: v[0] is the least significant word.
template <std::size_t N> struct Limbs { u64 v[N]; };

// All ones when bit is 1, zero when 0.
constexpr u64 mask_of(u64 bit) {
    return u64{0} - bit;
}

// One when x is zero, without a comparison the compiler could turn into a
// branch: the top bit of (~x & (x - 1)) is set exactly for x == 0.
constexpr u64 is_zero_word(u64 x) {
    return (~x & (x - 1)) >> 63;
}

// One word of an add-with-carry or subtract-with-borrow chain. On x86-64
// the intrinsics become one adc / sbb each, which the compiler does not
// reliably find in the 128-bit form; constant evaluation takes the plain one.
constexpr unsigned char addc(unsigned char carry, u64 a, u64 b, u64* out) {
#if defined(__x86_64__)
    if (!std::is_constant_evaluated()) {
        unsigned long long r = 0;
        const unsigned char c = _addcarry_u64(carry, a, b, &r);
        *out = r;
        return c;
    }
#endif
    const u128 s = static_cast<u128>(a) + b + carry;
    *out = static_cast<u64>(s);
    return static_cast<unsigned char>(s >> 64);
}

constexpr unsigned char subb(unsigned char borrow, u64 a, u64 b, u64* out) {
#if defined(__x86_64__)
    if (!std::is_constant_evaluated()) {
        unsigned long long r = 0;
        const unsigned char c = _subborrow_u64(borrow, a, b, &r);
        *out = r;
        return c;
    }
#endif
    const u128 d = static_cast<u128>(a) - b - borrow;
    *out = static_cast<u64>(d);
    return static_cast<unsigned char>((d >> 64) & 1);
}

// hi:lo = a * b.
constexpr u64 mul_wide(u64 a, u64 b, u64* hi) {
    const u128 p = static_cast<u128>(a) * b;
    *hi = static_cast<u64>(p >> 64);
    return static_cast<u64>(p);
}

// r = a + b; the carry out.
template <std::size_t N> constexpr u64 add_n(u64* r, const u64* a, const u64* b) {
    unsigned char carry = 0;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i) {
        carry = addc(carry, a[i], b[i], &r[i]);
    }
    return carry;
}

// r = a - b; the borrow out (1 when a < b).
template <std::size_t N> constexpr u64 sub_n(u64* r, const u64* a, const u64* b) {
    unsigned char borrow = 0;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i) {
        borrow = subb(borrow, a[i], b[i], &r[i]);
    }
    return borrow;
}

// Hides a value from the optimiser: it can then neither turn a mask into a
// branch nor pack a few words into vector registers through memory (a store
// of two words and a load of both stalls for longer than the work saved).
constexpr u64 opaque(u64 x) {
#if defined(__GNUC__)
    if (!std::is_constant_evaluated()) {
        __asm__("" : "+r"(x));
    }
#endif
    return x;
}

// r = mask ? a : b, word by word.
template <std::size_t N> constexpr void select_n(u64* r, u64 mask, const u64* a, const u64* b) {
    for (std::size_t i = 0; i < N; ++i) {
        r[i] = b[i] ^ opaque((a[i] ^ b[i]) & mask);
    }
}

// -m^-1 mod 2^64 by Newton's iteration (each step doubles the correct bits).
constexpr u64 neg_inverse64(u64 m0) {
    u64 x = 1;
    for (int i = 0; i < 7; ++i) {
        x *= 2 - m0 * x;
    }
    return u64{0} - x;
}

template <std::size_t N> struct Modulus {
    Limbs<N> m;
    u64 n0;       // -m^-1 mod 2^64
    Limbs<N> one; // R mod m, R = 2^(64N): 1 in the Montgomery domain
    Limbs<N> r2;  // R^2 mod m, to enter the domain
};

// 2x mod m for x < m.
template <std::size_t N> constexpr Limbs<N> double_mod(const Limbs<N>& x, const Limbs<N>& m) {
    Limbs<N> s{}, d{};
    const u64 carry = add_n<N>(s.v, x.v, x.v);
    const u64 borrow = sub_n<N>(d.v, s.v, m.v);
    // Keep the sum only when it neither overflowed nor reached m.
    Limbs<N> r{};
    select_n<N>(r.v, mask_of(borrow & (carry ^ 1)), s.v, d.v);
    return r;
}

template <std::size_t N> constexpr Modulus<N> make_modulus(const Limbs<N>& m) {
    Modulus<N> mod{m, neg_inverse64(m.v[0]), {}, {}};
    Limbs<N> x{};
    x.v[0] = 1;
    for (std::size_t i = 0; i < 64 * N; ++i) {
        x = double_mod(x, m);
    }
    mod.one = x;
    for (std::size_t i = 0; i < 64 * N; ++i) {
        x = double_mod(x, m);
    }
    mod.r2 = x;
    return mod;
}

// r = a * b / R mod m (CIOS: one row of the product, then one word of
// reduction, N times). a, b < m; r may alias either. Each row's products
// are formed first and then added in two single carry chains (low halves,
// high halves), the shape compilers turn into plain mul / adc sequences;
// the loops are unrolled completely so that t lives in registers.
template <std::size_t N>
constexpr void mont_mul(u64* r, const u64* a, const u64* b, const Modulus<N>& mod) {
    u64 t[N + 2] = {};
    u64 lo[N] = {}, hi[N] = {};
#pragma GCC unroll 8
    for (std::size_t i = 0; i < N; ++i) {
        // t += a * b[i]
#pragma GCC unroll 8
        for (std::size_t j = 0; j < N; ++j) {
            lo[j] = mul_wide(a[j], b[i], &hi[j]);
        }
        unsigned char c = 0;
#pragma GCC unroll 8
        for (std::size_t j = 0; j < N; ++j) {
            c = addc(c, t[j], lo[j], &t[j]);
        }
        c = addc(c, t[N], 0, &t[N]);
        t[N + 1] = c;
        c = 0;
#pragma GCC unroll 8
        for (std::size_t j = 0; j < N; ++j) {
            c = addc(c, t[j + 1], hi[j], &t[j + 1]);
        }
        t[N + 1] += c;

        // t = (t + q m) / 2^64, q chosen so that the low word vanishes.
        const u64 q = t[0] * mod.n0;
#pragma GCC unroll 8
        for (std::size_t j = 0; j < N; ++j) {
            lo[j] = mul_wide(q, mod.m.v[j], &hi[j]);
        }
        c = 0;
#pragma GCC unroll 8
        for (std::size_t j = 0; j < N; ++j) {
            c = addc(c, t[j], lo[j], &t[j]);
        }
        c = addc(c, t[N], 0, &t[N]);
        t[N + 1] += c;
        c = 0;
#pragma GCC unroll 8
        for (std::size_t j = 0; j < N; ++j) {
            c = addc(c, t[j + 1], hi[j], &t[j + 1]);
        }
        t[N + 1] += c;
#pragma GCC unroll 8
        for (std::size_t j = 0; j <= N; ++j) {
            t[j] = t[j + 1];
        }
    }
    // t < 2m: subtract m unless that borrows past the extra word.
    u64 d[N];
    const u64 borrow = sub_n<N>(d, t, mod.m.v);
    select_n<N>(r, mask_of(borrow & (t[N] ^ 1)), t, d);
}

#if defined(__x86_64__) && !defined(CERTIVANE_EC_PORTABLE)
#define CERTIVANE_EC_MUL4_ASM 1
// mont_mul for four limbs in x86-64 assembly (mul / adc only, so every
// x86-64 processor runs it): the same CIOS steps as above with the whole
// accumulator in registers, which no compiler manages from the C++ form.
// The final subtraction is chosen by a mask, never by a branch or cmov.
// The modulus is a constant the instructions address directly, so that the
// kernels need no more free registers than every build (frame pointer,
// sanitizers, either compiler) leaves them.
// The Modulus layout is m[0..3] at 0 and n0 at 32.
#define CERTIVANE_EC_ROW(i)                                                                        \
    "movq " #i "*8(%[b]), %%rbx\n\t"                                                               \
    "movq 0(%[a]), %%rax\n\tmulq %%rbx\n\taddq %%rax, %%r8\n\tadcq $0, %%rdx\n\tmovq %%rdx, "      \
    "%%rcx\n\t"                                                                                    \
    "movq 8(%[a]), %%rax\n\tmulq %%rbx\n\taddq %%rcx, %%rax\n\tadcq $0, %%rdx\n\t"                 \
    "addq %%rax, %%r9\n\tadcq $0, %%rdx\n\tmovq %%rdx, %%rcx\n\t"                                  \
    "movq 16(%[a]), %%rax\n\tmulq %%rbx\n\taddq %%rcx, %%rax\n\tadcq $0, %%rdx\n\t"                \
    "addq %%rax, %%r10\n\tadcq $0, %%rdx\n\tmovq %%rdx, %%rcx\n\t"                                 \
    "movq 24(%[a]), %%rax\n\tmulq %%rbx\n\taddq %%rcx, %%rax\n\tadcq $0, %%rdx\n\t"                \
    "addq %%rax, %%r11\n\tadcq $0, %%rdx\n\t"                                                      \
    "addq %%rdx, %%r12\n\tadcq $0, %%r13\n\t"                                                      \
    "movq %%r8, %%rbx\n\timulq %[n0], %%rbx\n\t"                                                   \
    "movq %[m0], %%rax\n\tmulq %%rbx\n\taddq %%rax, %%r8\n\tadcq $0, %%rdx\n\tmovq %%rdx, "        \
    "%%rcx\n\t"                                                                                    \
    "movq %[m1], %%rax\n\tmulq %%rbx\n\taddq %%rcx, %%rax\n\tadcq $0, %%rdx\n\t"                   \
    "addq %%rax, %%r9\n\tadcq $0, %%rdx\n\tmovq %%rdx, %%rcx\n\t"                                  \
    "movq %[m2], %%rax\n\tmulq %%rbx\n\taddq %%rcx, %%rax\n\tadcq $0, %%rdx\n\t"                   \
    "addq %%rax, %%r10\n\tadcq $0, %%rdx\n\tmovq %%rdx, %%rcx\n\t"                                 \
    "movq %[m3], %%rax\n\tmulq %%rbx\n\taddq %%rcx, %%rax\n\tadcq $0, %%rdx\n\t"                   \
    "addq %%rax, %%r11\n\tadcq $0, %%rdx\n\t"                                                      \
    "addq %%rdx, %%r12\n\tadcq $0, %%r13\n\t"                                                      \
    "movq %%r9, %%r8\n\tmovq %%r10, %%r9\n\tmovq %%r11, %%r10\n\tmovq %%r12, %%r11\n\t"            \
    "movq %%r13, %%r12\n\txorl %%r13d, %%r13d\n\t"

template <const Modulus<4>& M> inline void mont_mul4_asm(u64* r, const u64* a, const u64* b) {
    __asm__(
        "xorl %%r8d, %%r8d\n\txorl %%r9d, %%r9d\n\txorl %%r10d, %%r10d\n\t"
        "xorl %%r11d, %%r11d\n\txorl %%r12d, %%r12d\n\txorl %%r13d, %%r13d\n\t" CERTIVANE_EC_ROW(0)
            CERTIVANE_EC_ROW(1) CERTIVANE_EC_ROW(2) CERTIVANE_EC_ROW(
                3) "movq %%r8, %%rax\n\tmovq %%r9, %%rbx\n\tmovq %%r10, %%rcx\n\tmovq %%r11, "
                   "%%rdx\n\t"
                   "subq %[m0], %%rax\n\tsbbq %[m1], %%rbx\n\tsbbq %[m2], %%rcx\n\t"
                   "sbbq %[m3], %%rdx\n\tsbbq $0, %%r12\n\t"
                   "sbbq %%r13, %%r13\n\t"
                   "xorq %%rax, %%r8\n\tandq %%r13, %%r8\n\txorq %%rax, %%r8\n\t"
                   "xorq %%rbx, %%r9\n\tandq %%r13, %%r9\n\txorq %%rbx, %%r9\n\t"
                   "xorq %%rcx, %%r10\n\tandq %%r13, %%r10\n\txorq %%rcx, %%r10\n\t"
                   "xorq %%rdx, %%r11\n\tandq %%r13, %%r11\n\txorq %%rdx, %%r11\n\t"
                   "movq %%r8, 0(%[r])\n\tmovq %%r9, 8(%[r])\n\tmovq %%r10, 16(%[r])\n\tmovq "
                   "%%r11, 24(%[r])\n\t"
        :
        : [r] "r"(r), [a] "r"(a), [b] "r"(b), [m0] "m"(M.m.v[0]), [m1] "m"(M.m.v[1]),
          [m2] "m"(M.m.v[2]), [m3] "m"(M.m.v[3]), [n0] "m"(M.n0)
        : "rax", "rbx", "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "cc", "memory");
}
#undef CERTIVANE_EC_ROW

// Multiplication modulo the P-256 prime with MULX and two carry chains
// (ADCX on CF, ADOX on OF) for the rows, and the prime's shape for the
// reduction: p = 2^256 - 2^224 + 2^192 + 2^96 - 1 gives -p^-1 = 1 mod 2^64,
// so q is the low word itself, and q*p adds q*2^32 one word up, nothing in
// the word after, and one 64x64 product two words up. Only for processors
// with BMI2 and ADX (see p256_use_adx).
#define CERTIVANE_EC_P256_ROUND(i)                                                                 \
    "movq " #i "*8(%[b]), %%rdx\n\t"                                                               \
    "xorl %%ecx, %%ecx\n\t"                                                                        \
    "mulxq 0(%[a]), %%rax, %%rbx\n\tadcxq %%rax, %%r8\n\tadoxq %%rbx, %%r9\n\t"                    \
    "mulxq 8(%[a]), %%rax, %%rbx\n\tadcxq %%rax, %%r9\n\tadoxq %%rbx, %%r10\n\t"                   \
    "mulxq 16(%[a]), %%rax, %%rbx\n\tadcxq %%rax, %%r10\n\tadoxq %%rbx, %%r11\n\t"                 \
    "mulxq 24(%[a]), %%rax, %%rbx\n\tadcxq %%rax, %%r11\n\tadoxq %%rbx, %%r12\n\t"                 \
    "adcxq %%rcx, %%r12\n\tadoxq %%rcx, %%r13\n\tadcxq %%rcx, %%r13\n\t"                           \
    "movq %%r8, %%rdx\n\tmulxq %[m3], %%rax, %%rbx\n\t"                                            \
    "movq %%r8, %%rcx\n\tshlq $32, %%rcx\n\tshrq $32, %%r8\n\t"                                    \
    "addq %%rcx, %%r9\n\tadcq %%r8, %%r10\n\tadcq %%rax, %%r11\n\tadcq %%rbx, %%r12\n\t"           \
    "adcq $0, %%r13\n\t"                                                                           \
    "movq %%r9, %%r8\n\tmovq %%r10, %%r9\n\tmovq %%r11, %%r10\n\tmovq %%r12, %%r11\n\t"            \
    "movq %%r13, %%r12\n\txorl %%r13d, %%r13d\n\t"

template <const Modulus<4>& M>
[[gnu::always_inline]] inline void p256_mul_adx(u64* r, const u64* a, const u64* b) {
    __asm__("xorl %%r8d, %%r8d\n\txorl %%r9d, %%r9d\n\txorl %%r10d, %%r10d\n\t"
            "xorl %%r11d, %%r11d\n\txorl %%r12d, %%r12d\n\txorl %%r13d, "
            "%%r13d\n\t" CERTIVANE_EC_P256_ROUND(0) CERTIVANE_EC_P256_ROUND(1)
                CERTIVANE_EC_P256_ROUND(2) CERTIVANE_EC_P256_ROUND(
                    3) "movq %%r8, %%rax\n\tmovq %%r9, %%rbx\n\tmovq %%r10, %%rcx\n\tmovq %%r11, "
                       "%%rdx\n\t"
                       "subq %[m0], %%rax\n\tsbbq %[m1], %%rbx\n\tsbbq %[m2], %%rcx\n\t"
                       "sbbq %[m3], %%rdx\n\tsbbq $0, %%r12\n\t"
                       "sbbq %%r13, %%r13\n\t"
                       "xorq %%rax, %%r8\n\tandq %%r13, %%r8\n\txorq %%rax, %%r8\n\t"
                       "xorq %%rbx, %%r9\n\tandq %%r13, %%r9\n\txorq %%rbx, %%r9\n\t"
                       "xorq %%rcx, %%r10\n\tandq %%r13, %%r10\n\txorq %%rcx, %%r10\n\t"
                       "xorq %%rdx, %%r11\n\tandq %%r13, %%r11\n\txorq %%rdx, %%r11\n\t"
                       "movq %%r8, 0(%[r])\n\tmovq %%r9, 8(%[r])\n\tmovq %%r10, 16(%[r])\n\tmovq "
                       "%%r11, 24(%[r])\n\t"
            :
            : [r] "r"(r), [a] "r"(a), [b] "r"(b), [m0] "m"(M.m.v[0]), [m1] "m"(M.m.v[1]),
              [m2] "m"(M.m.v[2]), [m3] "m"(M.m.v[3]), [n0] "m"(M.n0)
            : "rax", "rbx", "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "cc", "memory");
}
#undef CERTIVANE_EC_P256_ROUND

// Squaring modulo the P-256 prime (MULX): the six cross products once,
// doubled, plus the four squares, then the low half reduced by the prime's
// shape word by word (each step folds q = the low word into the next three
// and a new top word) and the high half added. a^2 < p^2 makes the result
// below 2p, so one masked subtraction finishes it.
#define CERTIVANE_EC_P256_REDUCE(w0, w1, w2, w3)                                                   \
    "movabsq $0xffffffff00000001, %%rdx\n\tmulxq %%" w0 ", %%rax, %%rbx\n\t"                       \
    "movq %%" w0 ", %%rcx\n\tshlq $32, %%rcx\n\tshrq $32, %%" w0 "\n\t"                            \
    "addq %%rcx, %%" w1 "\n\tadcq %%" w0 ", %%" w2 "\n\tadcq %%rax, %%" w3 "\n\t"                  \
    "adcq $0, %%rbx\n\tmovq %%rbx, %%" w0 "\n\t"

[[gnu::always_inline]] inline void p256_sqr_adx(u64* r, const u64* a) {
    __asm__(
        // Cross products into r9..r14 (positions 1..6).
        "movq 0(%[a]), %%rdx\n\t"
        "mulxq 8(%[a]), %%r9, %%r10\n\t"
        "mulxq 16(%[a]), %%rax, %%r11\n\t"
        "mulxq 24(%[a]), %%rbx, %%r12\n\t"
        "addq %%rax, %%r10\n\tadcq %%rbx, %%r11\n\tadcq $0, %%r12\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "mulxq 16(%[a]), %%rax, %%rbx\n\t"
        "mulxq 24(%[a]), %%rcx, %%r13\n\t"
        "addq %%rcx, %%rbx\n\tadcq $0, %%r13\n\t"
        "xorl %%r14d, %%r14d\n\t"
        "addq %%rax, %%r11\n\tadcq %%rbx, %%r12\n\tadcq $0, %%r13\n\tadcq $0, %%r14\n\t"
        "movq 16(%[a]), %%rdx\n\t"
        "mulxq 24(%[a]), %%rax, %%rbx\n\t"
        "addq %%rax, %%r13\n\tadcq %%rbx, %%r14\n\t"
        // Doubled, with the squares on the diagonal: r8..r15 = a^2.
        "xorl %%r15d, %%r15d\n\t"
        "addq %%r9, %%r9\n\tadcq %%r10, %%r10\n\tadcq %%r11, %%r11\n\tadcq %%r12, %%r12\n\t"
        "adcq %%r13, %%r13\n\tadcq %%r14, %%r14\n\tadcq $0, %%r15\n\t"
        "movq 0(%[a]), %%rdx\n\tmulxq %%rdx, %%r8, %%rax\n\t"
        "addq %%rax, %%r9\n\t"
        "movq 8(%[a]), %%rdx\n\tmulxq %%rdx, %%rax, %%rbx\n\t"
        "adcq %%rax, %%r10\n\tadcq %%rbx, %%r11\n\t"
        "movq 16(%[a]), %%rdx\n\tmulxq %%rdx, %%rax, %%rbx\n\t"
        "adcq %%rax, %%r12\n\tadcq %%rbx, %%r13\n\t"
        "movq 24(%[a]), %%rdx\n\tmulxq %%rdx, %%rax, %%rbx\n\t"
        "adcq %%rax, %%r14\n\tadcq %%rbx, %%r15\n\t"
        // The low half divided by 2^256 modulo p, in r8..r11.
        CERTIVANE_EC_P256_REDUCE("r8", "r9", "r10", "r11")
            CERTIVANE_EC_P256_REDUCE("r9", "r10", "r11", "r8")
                CERTIVANE_EC_P256_REDUCE("r10", "r11", "r8", "r9")
                    CERTIVANE_EC_P256_REDUCE("r11", "r8", "r9", "r10")
        // Plus the high half, with its carry in rcx.
        "addq %%r12, %%r8\n\tadcq %%r13, %%r9\n\tadcq %%r14, %%r10\n\tadcq %%r15, %%r11\n\t"
        "movl $0, %%ecx\n\tadcq $0, %%rcx\n\t"
        "movq %%r8, %%rax\n\tmovq %%r9, %%rbx\n\tmovq %%r10, %%rdx\n\tmovq %%r11, %%r12\n\t"
        "movl $0xffffffff, %%r14d\n\tmovabsq $0xffffffff00000001, %%r15\n\t"
        "subq $-1, %%rax\n\tsbbq %%r14, %%rbx\n\tsbbq $0, %%rdx\n\tsbbq %%r15, %%r12\n\t"
        "sbbq $0, %%rcx\n\t"
        "sbbq %%r13, %%r13\n\t"
        "xorq %%rax, %%r8\n\tandq %%r13, %%r8\n\txorq %%rax, %%r8\n\t"
        "xorq %%rbx, %%r9\n\tandq %%r13, %%r9\n\txorq %%rbx, %%r9\n\t"
        "xorq %%rdx, %%r10\n\tandq %%r13, %%r10\n\txorq %%rdx, %%r10\n\t"
        "xorq %%r12, %%r11\n\tandq %%r13, %%r11\n\txorq %%r12, %%r11\n\t"
        "movq %%r8, 0(%[r])\n\tmovq %%r9, 8(%[r])\n\tmovq %%r10, 16(%[r])\n\tmovq %%r11, "
        "24(%[r])\n\t"
        :
        : [r] "r"(r), [a] "r"(a)
        : "rax", "rbx", "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15", "cc",
          "memory");
}
#undef CERTIVANE_EC_P256_REDUCE

// Any odd four-limb modulus (the group order of P-256) with MULX / ADX: the
// rows as above, the reduction with q = t0 * n0 and a full row of q * m.
#define CERTIVANE_EC_ADX_ROUND(i)                                                                  \
    "movq " #i "*8(%[b]), %%rdx\n\t"                                                               \
    "xorl %%ecx, %%ecx\n\t"                                                                        \
    "mulxq 0(%[a]), %%rax, %%rbx\n\tadcxq %%rax, %%r8\n\tadoxq %%rbx, %%r9\n\t"                    \
    "mulxq 8(%[a]), %%rax, %%rbx\n\tadcxq %%rax, %%r9\n\tadoxq %%rbx, %%r10\n\t"                   \
    "mulxq 16(%[a]), %%rax, %%rbx\n\tadcxq %%rax, %%r10\n\tadoxq %%rbx, %%r11\n\t"                 \
    "mulxq 24(%[a]), %%rax, %%rbx\n\tadcxq %%rax, %%r11\n\tadoxq %%rbx, %%r12\n\t"                 \
    "adcxq %%rcx, %%r12\n\tadoxq %%rcx, %%r13\n\tadcxq %%rcx, %%r13\n\t"                           \
    "movq %%r8, %%rdx\n\timulq %[n0], %%rdx\n\t"                                                   \
    "xorl %%ecx, %%ecx\n\t"                                                                        \
    "mulxq %[m0], %%rax, %%rbx\n\tadcxq %%rax, %%r8\n\tadoxq %%rbx, %%r9\n\t"                      \
    "mulxq %[m1], %%rax, %%rbx\n\tadcxq %%rax, %%r9\n\tadoxq %%rbx, %%r10\n\t"                     \
    "mulxq %[m2], %%rax, %%rbx\n\tadcxq %%rax, %%r10\n\tadoxq %%rbx, %%r11\n\t"                    \
    "mulxq %[m3], %%rax, %%rbx\n\tadcxq %%rax, %%r11\n\tadoxq %%rbx, %%r12\n\t"                    \
    "adcxq %%rcx, %%r12\n\tadoxq %%rcx, %%r13\n\tadcxq %%rcx, %%r13\n\t"                           \
    "movq %%r9, %%r8\n\tmovq %%r10, %%r9\n\tmovq %%r11, %%r10\n\tmovq %%r12, %%r11\n\t"            \
    "movq %%r13, %%r12\n\txorl %%r13d, %%r13d\n\t"

template <const Modulus<4>& M> inline void mont_mul4_adx(u64* r, const u64* a, const u64* b) {
    __asm__("xorl %%r8d, %%r8d\n\txorl %%r9d, %%r9d\n\txorl %%r10d, %%r10d\n\t"
            "xorl %%r11d, %%r11d\n\txorl %%r12d, %%r12d\n\txorl %%r13d, "
            "%%r13d\n\t" CERTIVANE_EC_ADX_ROUND(0) CERTIVANE_EC_ADX_ROUND(1)
                CERTIVANE_EC_ADX_ROUND(2) CERTIVANE_EC_ADX_ROUND(
                    3) "movq %%r8, %%rax\n\tmovq %%r9, %%rbx\n\tmovq %%r10, %%rcx\n\tmovq %%r11, "
                       "%%rdx\n\t"
                       "subq %[m0], %%rax\n\tsbbq %[m1], %%rbx\n\tsbbq %[m2], %%rcx\n\t"
                       "sbbq %[m3], %%rdx\n\tsbbq $0, %%r12\n\t"
                       "sbbq %%r13, %%r13\n\t"
                       "xorq %%rax, %%r8\n\tandq %%r13, %%r8\n\txorq %%rax, %%r8\n\t"
                       "xorq %%rbx, %%r9\n\tandq %%r13, %%r9\n\txorq %%rbx, %%r9\n\t"
                       "xorq %%rcx, %%r10\n\tandq %%r13, %%r10\n\txorq %%rcx, %%r10\n\t"
                       "xorq %%rdx, %%r11\n\tandq %%r13, %%r11\n\txorq %%rdx, %%r11\n\t"
                       "movq %%r8, 0(%[r])\n\tmovq %%r9, 8(%[r])\n\tmovq %%r10, 16(%[r])\n\tmovq "
                       "%%r11, 24(%[r])\n\t"
            :
            : [r] "r"(r), [a] "r"(a), [b] "r"(b), [m0] "m"(M.m.v[0]), [m1] "m"(M.m.v[1]),
              [m2] "m"(M.m.v[2]), [m3] "m"(M.m.v[3]), [n0] "m"(M.n0)
            : "rax", "rbx", "rcx", "rdx", "r8", "r9", "r10", "r11", "r12", "r13", "cc", "memory");
}
#undef CERTIVANE_EC_ADX_ROUND
#endif

template <std::size_t N>
[[gnu::always_inline]] inline void mod_add(u64* r, const u64* a, const u64* b,
                                           const Modulus<N>& mod) {
    u64 s[N], d[N];
    const u64 carry = add_n<N>(s, a, b);
    const u64 borrow = sub_n<N>(d, s, mod.m.v);
    select_n<N>(r, mask_of(borrow & (carry ^ 1)), s, d);
}

template <std::size_t N>
[[gnu::always_inline]] inline void mod_sub(u64* r, const u64* a, const u64* b,
                                           const Modulus<N>& mod) {
    u64 d[N], m[N];
    const u64 borrow = sub_n<N>(d, a, b);
    const u64 mask = mask_of(borrow);
    for (std::size_t i = 0; i < N; ++i) {
        m[i] = mod.m.v[i] & mask;
    }
    add_n<N>(r, d, m);
}

// r = a / 2 mod m (m odd): an odd a is made even by adding m first.
template <std::size_t N> inline void mod_half(u64* r, const u64* a, const Modulus<N>& mod) {
    u64 m[N], t[N];
    const u64 mask = mask_of(a[0] & 1);
    for (std::size_t i = 0; i < N; ++i) {
        m[i] = mod.m.v[i] & mask;
    }
    const u64 carry = add_n<N>(t, a, m);
    for (std::size_t i = 0; i + 1 < N; ++i) {
        r[i] = (t[i] >> 1) | (t[i + 1] << 63);
    }
    r[N - 1] = (t[N - 1] >> 1) | (carry << 63);
}

// r = x mod m for any N-limb x below 2m (one conditional subtraction).
template <std::size_t N> inline void reduce_once(u64* r, const u64* x, const Modulus<N>& mod) {
    u64 d[N];
    const u64 borrow = sub_n<N>(d, x, mod.m.v);
    select_n<N>(r, mask_of(borrow), x, d);
}

// 1 when a < b.
template <std::size_t N> inline u64 less_than(const u64* a, const u64* b) {
    u64 d[N];
    return sub_n<N>(d, a, b);
}

template <std::size_t N> inline u64 is_zero(const u64* a) {
    u64 acc = 0;
    for (std::size_t i = 0; i < N; ++i) {
        acc |= a[i];
    }
    return is_zero_word(acc);
}

template <std::size_t N> inline u64 equal(const u64* a, const u64* b) {
    u64 acc = 0;
    for (std::size_t i = 0; i < N; ++i) {
        acc |= a[i] ^ b[i];
    }
    return is_zero_word(acc);
}

// Big-endian bytes (exactly 8N of them) to limbs and back.
template <std::size_t N> inline void from_be_bytes(u64* r, const std::uint8_t* in) {
    for (std::size_t i = 0; i < N; ++i) {
        u64 w = 0;
        for (std::size_t b = 0; b < 8; ++b) {
            w = (w << 8) | in[(N - 1 - i) * 8 + b];
        }
        r[i] = w;
    }
}

template <std::size_t N> inline void to_be_bytes(std::uint8_t* out, const u64* a) {
    for (std::size_t i = 0; i < N; ++i) {
        for (std::size_t b = 0; b < 8; ++b) {
            out[(N - 1 - i) * 8 + b] = static_cast<std::uint8_t>(a[i] >> (56 - 8 * b));
        }
    }
}

} // namespace ec::detail
