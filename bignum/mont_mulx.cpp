// The MULX/ADCX/ADOX Montgomery kernels. A row adds mult * v to a total one
// word at a time: MULX, the low half plus the previous word's high half on
// the OF chain, plus the total's word on the CF chain. Both chains stay open
// from the first word of a row to its last (the loops step with LEA and
// LOOP, which leave the flags alone) and are folded into the last high half
// at the end, which cannot overflow: the row's sum fits one word more than
// the row.
//
// On this kind of core the flag-reading additions, not the multiplier, set
// the pace, so what counts is how few of them a squaring or product needs
// beyond the two per word product, and how few instructions surround them:
// the common sizes (32 and 64 words for products, 16, 32 and 64 for the
// reduction) are unrolled whole by the assembler, the other sizes loop in
// groups of four words indexed from the arrays' ends.

#include "bignum/detail/mont_mulx.h"

#include <cstdint>
#include <cstring>

#include "bignum/detail/mont_kernel.h"

#if defined(CERTIVANE_MONT_MULX)

namespace bignum::detail::modarith {

namespace {

// One word of a row: the product's low half plus the previous high half (OF
// chain) plus the total's word (CF chain), stored back at STORE.
#define MULX_ROW_WORD(OFF, STORE, HI, PREV)                                                        \
    "mulxq " OFF "(%[ve],%[j],8), %%rax, %%" HI "\n\t"                                             \
    "adoxq %%" PREV ", %%rax\n\t"                                                                  \
    "adcxq " OFF "(%[xe],%[j],8), %%rax\n\t"                                                       \
    "movq %%rax, " STORE "(%[xe],%[j],8)\n\t"

// x[-len, 0) += mult * v[-len, 0) for len a non-zero multiple of four;
// returns the carry word (x and v point at their ends). Both chains stay
// open from the first word to the last: the loop steps with LEA and LOOP,
// which leave the flags alone.
inline word mulx_addmul(word* xe, const word* ve, std::size_t len, word mult) {
    std::int64_t j = -static_cast<std::int64_t>(len);
    std::size_t groups = len / 4;
    word carry;
    // clang-format off
    __asm__ volatile(
        "xorl %%r9d, %%r9d\n\t"
        "1:\n\t"
        MULX_ROW_WORD("0", "0", "r8", "r9")
        MULX_ROW_WORD("8", "8", "r9", "r8")
        MULX_ROW_WORD("16", "16", "r8", "r9")
        MULX_ROW_WORD("24", "24", "r9", "r8")
        "leaq 4(%[j]), %[j]\n\t"
        "loop 1b\n\t"
        "movl $0, %%eax\n\t"
        "adoxq %%rax, %%r9\n\t"
        "adcxq %%rax, %%r9\n\t"
        "movq %%r9, %[carry]\n\t"
        : [j] "+r"(j), "+c"(groups), [carry] "=r"(carry)
        : [xe] "r"(xe), [ve] "r"(ve), "d"(mult)
        : "rax", "r8", "r9", "cc", "memory");
    // clang-format on
    return carry;
}

// x[-len - 1, -1) = (x[-len, 0) + m * v[-len, 0)) / 2^64 with m chosen so
// that the low word vanishes; returns the carry word, which belongs at
// x[-1]. len is a non-zero multiple of four.
inline word mulx_addmul_shift(word* xe, const word* ve, std::size_t len, word m) {
    std::int64_t j = -static_cast<std::int64_t>(len);
    std::size_t groups = len / 4 - 1;
    word carry;
    // clang-format off
    __asm__ volatile(
        "xorl %%r9d, %%r9d\n\t"
        "mulxq (%[ve],%[j],8), %%rax, %%r8\n\t"
        "adcxq (%[xe],%[j],8), %%rax\n\t"
        MULX_ROW_WORD("8", "0", "r9", "r8")
        MULX_ROW_WORD("16", "8", "r8", "r9")
        MULX_ROW_WORD("24", "16", "r9", "r8")
        "leaq 4(%[j]), %[j]\n\t"
        "jrcxz 2f\n\t"
        "1:\n\t"
        MULX_ROW_WORD("0", "-8", "r8", "r9")
        MULX_ROW_WORD("8", "0", "r9", "r8")
        MULX_ROW_WORD("16", "8", "r8", "r9")
        MULX_ROW_WORD("24", "16", "r9", "r8")
        "leaq 4(%[j]), %[j]\n\t"
        "loop 1b\n\t"
        "2:\n\t"
        "movl $0, %%eax\n\t"
        "adoxq %%rax, %%r9\n\t"
        "adcxq %%rax, %%r9\n\t"
        "movq %%r9, %[carry]\n\t"
        : [j] "+r"(j), "+c"(groups), [carry] "=r"(carry)
        : [xe] "r"(xe), [ve] "r"(ve), "d"(m)
        : "rax", "r8", "r9", "cc", "memory");
    // clang-format on
    return carry;
}

// One row of the product for a size known at compile time, fully unrolled:
// t[0, W) += a bi with the carry word added to t[W] (its carry kept in
// r10), then t = (t + m n) / 2^64. Between rows t[W] is 0 or 1.
template <std::size_t W>
inline void mulx_mul_rows(word* t, const word* a, const word* b, const word* n, word n0) {
    static_assert(W % 4 == 0 && W >= 4);
    std::size_t rows = W;
    // clang-format off
    __asm__ volatile(
        "1:\n\t"
        "movq (%[b]), %%rdx\n\t"
        "xorl %%r9d, %%r9d\n\t"
        ".set .Lmulx_off, 0\n\t"
        ".rept %c[half]\n\t"
        "mulxq .Lmulx_off(%[a]), %%rax, %%r8\n\t"
        "adoxq %%r9, %%rax\n\t"
        "adcxq .Lmulx_off(%[t]), %%rax\n\t"
        "movq %%rax, .Lmulx_off(%[t])\n\t"
        "mulxq .Lmulx_off+8(%[a]), %%rax, %%r9\n\t"
        "adoxq %%r8, %%rax\n\t"
        "adcxq .Lmulx_off+8(%[t]), %%rax\n\t"
        "movq %%rax, .Lmulx_off+8(%[t])\n\t"
        ".set .Lmulx_off, .Lmulx_off+16\n\t"
        ".endr\n\t"
        "movl $0, %%eax\n\t"
        "adoxq %%rax, %%r9\n\t"
        "adcxq %%rax, %%r9\n\t"
        "movl $0, %%r10d\n\t"
        "addq %%r9, %c[wbytes](%[t])\n\t"
        "adcq $0, %%r10\n\t"
        // The reduction: the low word vanishes, the rest moves down one.
        "movq (%[t]), %%rdx\n\t"
        "imulq %[n0], %%rdx\n\t"
        "xorl %%r9d, %%r9d\n\t"
        "mulxq (%[n]), %%rax, %%r8\n\t"
        "adcxq (%[t]), %%rax\n\t"
        ".set .Lmulx_off, 8\n\t"
        ".rept %c[half] - 1\n\t"
        "mulxq .Lmulx_off(%[n]), %%rax, %%r9\n\t"
        "adoxq %%r8, %%rax\n\t"
        "adcxq .Lmulx_off(%[t]), %%rax\n\t"
        "movq %%rax, .Lmulx_off-8(%[t])\n\t"
        "mulxq .Lmulx_off+8(%[n]), %%rax, %%r8\n\t"
        "adoxq %%r9, %%rax\n\t"
        "adcxq .Lmulx_off+8(%[t]), %%rax\n\t"
        "movq %%rax, .Lmulx_off(%[t])\n\t"
        ".set .Lmulx_off, .Lmulx_off+16\n\t"
        ".endr\n\t"
        "mulxq .Lmulx_off(%[n]), %%rax, %%r9\n\t"
        "adoxq %%r8, %%rax\n\t"
        "adcxq .Lmulx_off(%[t]), %%rax\n\t"
        "movq %%rax, .Lmulx_off-8(%[t])\n\t"
        "movl $0, %%eax\n\t"
        "adoxq %%rax, %%r9\n\t"
        "adcxq %%rax, %%r9\n\t"
        "addq %c[wbytes](%[t]), %%r9\n\t"
        "movq %%r9, %c[wbytes]-8(%[t])\n\t"
        "adcq $0, %%r10\n\t"
        "movq %%r10, %c[wbytes](%[t])\n\t"
        "leaq 8(%[b]), %[b]\n\t"
        "decq %[rows]\n\t"
        "jnz 1b\n\t"
        : [b] "+r"(b), [rows] "+r"(rows)
        : [t] "r"(t), [a] "r"(a), [n] "r"(n), [n0] "m"(n0), [half] "i"(W / 2),
          [wbytes] "i"(8 * W)
        : "rax", "rdx", "r8", "r9", "r10", "cc", "memory");
    // clang-format on
}

} // namespace

// Coarsely integrated operand scanning in two passes per word bi of b:
// t += a bi, then t = (t + m n) / 2^64 with m chosen to clear the low word.
// t has words + 2 words; between rows the top one is 0 and the one below
// it 0 or 1.
void mont_mul_mulx(word* r, const word* a, const word* b, const word* n, word n0,
                   std::size_t words) {
    word t[max_words + 2];
    std::memset(t, 0, (words + 2) * sizeof(word));
    switch (words) {
    case 32:
        mulx_mul_rows<32>(t, a, b, n, n0);
        return mont_final_subtract(r, t, t[words], n, words);
    case 64:
        mulx_mul_rows<64>(t, a, b, n, n0);
        return mont_final_subtract(r, t, t[words], n, words);
    default:
        break;
    }
    word* te = t + words;
    for (std::size_t i = 0; i < words; ++i) {
        const word h = mulx_addmul(te, a + words, words, b[i]);
        const dword s = static_cast<dword>(t[words]) + h;
        t[words] = static_cast<word>(s);
        t[words + 1] = static_cast<word>(s >> 64);
        const word h2 = mulx_addmul_shift(te, n + words, words, t[0] * n0);
        const dword u = static_cast<dword>(t[words]) + h2;
        t[words - 1] = static_cast<word>(u);
        t[words] = t[words + 1] + static_cast<word>(u >> 64);
    }
    mont_final_subtract(r, t, t[words], n, words);
}

namespace {

// One row of the cross products: x[-len - R, 0) += mult * v[-len - R, 0),
// the R words below the multiple of four first, then groups of four (len a
// multiple of four, maybe zero); returns the carry word.
template <int R> inline word mulx_cross_row(word* xe, const word* ve, std::size_t len, word mult) {
    std::int64_t j = -static_cast<std::int64_t>(len);
    std::size_t groups = len / 4;
    word carry;
    // The last word before the groups leaves its high half in r9.
#define MULX_CROSS_ROW(PREFIX)                                                                     \
    __asm__ volatile("xorl %%r8d, %%r8d\n\t"                                                       \
                     "xorl %%r9d, %%r9d\n\t" PREFIX "jrcxz 2f\n\t"                                 \
                     "1:\n\t" MULX_ROW_WORD("0", "0", "r8", "r9")                                  \
                         MULX_ROW_WORD("8", "8", "r9", "r8") MULX_ROW_WORD("16", "16", "r8", "r9") \
                             MULX_ROW_WORD("24", "24", "r9", "r8") "leaq 4(%[j]), %[j]\n\t"        \
                                                                   "loop 1b\n\t"                   \
                                                                   "2:\n\t"                        \
                                                                   "movl $0, %%eax\n\t"            \
                                                                   "adoxq %%rax, %%r9\n\t"         \
                                                                   "adcxq %%rax, %%r9\n\t"         \
                                                                   "movq %%r9, %[carry]\n\t"       \
                     : [j] "+r"(j), "+c"(groups), [carry] "=r"(carry)                              \
                     : [xe] "r"(xe), [ve] "r"(ve), "d"(mult)                                       \
                     : "rax", "r8", "r9", "cc", "memory")
    if constexpr (R == 3)
        MULX_CROSS_ROW(MULX_ROW_WORD("-24", "-24", "r9", "r8") MULX_ROW_WORD(
            "-16", "-16", "r8", "r9") MULX_ROW_WORD("-8", "-8", "r9", "r8"));
    else if constexpr (R == 2)
        MULX_CROSS_ROW(MULX_ROW_WORD("-16", "-16", "r8", "r9")
                           MULX_ROW_WORD("-8", "-8", "r9", "r8"));
    else
        MULX_CROSS_ROW(MULX_ROW_WORD("-8", "-8", "r9", "r8"));
#undef MULX_CROSS_ROW
    return carry;
}

// x[0, 2 words) = 2 x + the squares of the words of a: the doubling on the
// CF chain (x + x + carry), the squares added on the OF chain.
inline void mulx_double_add_squares(word* x, const word* a, std::size_t words) {
    word* xe = x + 2 * words;
    std::int64_t j = -2 * static_cast<std::int64_t>(words);
    std::size_t pairs = words / 2;
    // clang-format off
    __asm__ volatile(
        "xorl %%eax, %%eax\n\t"
        "1:\n\t"
        "movq (%[a]), %%rdx\n\t"
        "mulxq %%rdx, %%rax, %%r8\n\t"
        "movq (%[xe],%[j],8), %%r10\n\t"
        "adcxq %%r10, %%r10\n\t"
        "adoxq %%rax, %%r10\n\t"
        "movq %%r10, (%[xe],%[j],8)\n\t"
        "movq 8(%[xe],%[j],8), %%r11\n\t"
        "adcxq %%r11, %%r11\n\t"
        "adoxq %%r8, %%r11\n\t"
        "movq %%r11, 8(%[xe],%[j],8)\n\t"
        "movq 8(%[a]), %%rdx\n\t"
        "mulxq %%rdx, %%rax, %%r8\n\t"
        "movq 16(%[xe],%[j],8), %%r10\n\t"
        "adcxq %%r10, %%r10\n\t"
        "adoxq %%rax, %%r10\n\t"
        "movq %%r10, 16(%[xe],%[j],8)\n\t"
        "movq 24(%[xe],%[j],8), %%r11\n\t"
        "adcxq %%r11, %%r11\n\t"
        "adoxq %%r8, %%r11\n\t"
        "movq %%r11, 24(%[xe],%[j],8)\n\t"
        "leaq 16(%[a]), %[a]\n\t"
        "leaq 4(%[j]), %[j]\n\t"
        "loop 1b\n\t"
        : [j] "+r"(j), "+c"(pairs), [a] "+r"(a)
        : [xe] "r"(xe)
        : "rax", "rdx", "r8", "r10", "r11", "cc", "memory");
    // clang-format on
}

// Montgomery reduction of x[0, 2 W) into x[W, 2 W) with the carry word
// returned, for a size known at compile time: each row of n fully unrolled
// (the assembler repeats it), the loop over the rows in the same block.
template <std::size_t W> inline word mulx_reduce_fixed(word* x, const word* n, word n0) {
    static_assert(W % 4 == 0 && W >= 4);
    std::size_t rows = W;
    word c = 0;
    // clang-format off
    __asm__ volatile(
        "1:\n\t"
        "movq (%[x]), %%rdx\n\t"
        "imulq %[n0], %%rdx\n\t"
        "xorl %%r9d, %%r9d\n\t"
        ".set .Lmulx_off, 0\n\t"
        ".rept %c[half]\n\t"
        "mulxq .Lmulx_off(%[n]), %%rax, %%r8\n\t"
        "adoxq %%r9, %%rax\n\t"
        "adcxq .Lmulx_off(%[x]), %%rax\n\t"
        "movq %%rax, .Lmulx_off(%[x])\n\t"
        "mulxq .Lmulx_off+8(%[n]), %%rax, %%r9\n\t"
        "adoxq %%r8, %%rax\n\t"
        "adcxq .Lmulx_off+8(%[x]), %%rax\n\t"
        "movq %%rax, .Lmulx_off+8(%[x])\n\t"
        ".set .Lmulx_off, .Lmulx_off+16\n\t"
        ".endr\n\t"
        "movl $0, %%eax\n\t"
        "adoxq %%rax, %%r9\n\t"
        "adcxq %%rax, %%r9\n\t"
        // x[W] += the row's carry word and the one left by the row before.
        "addq %[c], %%r9\n\t"
        "movl $0, %k[c]\n\t"
        "adcq $0, %[c]\n\t"
        "addq %c[wbytes](%[x]), %%r9\n\t"
        "adcq $0, %[c]\n\t"
        "movq %%r9, %c[wbytes](%[x])\n\t"
        "leaq 8(%[x]), %[x]\n\t"
        "decq %[rows]\n\t"
        "jnz 1b\n\t"
        : [x] "+r"(x), [rows] "+r"(rows), [c] "+r"(c)
        : [n] "r"(n), [n0] "m"(n0), [half] "i"(W / 2), [wbytes] "i"(8 * W)
        : "rax", "rdx", "r8", "r9", "cc", "memory");
    // clang-format on
    return c;
}

} // namespace

// a^2 as twice the cross products a_i a_j (i < j), one row per word, plus
// the squares of the words; then Montgomery reduction, one row of n per
// word.
void mont_sqr_mulx(word* r, const word* a, const word* n, word n0, std::size_t words) {
    word x[2 * max_words];
    std::memset(x, 0, 2 * words * sizeof(word));
    // Rows in fours: row i takes the 3 - i % 4 words up to the next
    // multiple of four one by one, the rest in groups of four.
    for (std::size_t g = 0; g < words; g += 4) {
        const std::size_t len = words - g - 4;
        word* xe = x + words + g;
        const word* ae = a + words;
        xe[0] = mulx_cross_row<3>(xe, ae, len, a[g]);
        xe[1] = mulx_cross_row<2>(xe + 1, ae, len, a[g + 1]);
        xe[2] = mulx_cross_row<1>(xe + 2, ae, len, a[g + 2]);
        if (len != 0)
            xe[3] = mulx_addmul(xe + 3, ae, len, a[g + 3]);
    }
    mulx_double_add_squares(x, a, words);
    // Reduction: each row clears one low word; its carry goes one word up.
    word c = 0;
    switch (words) {
    case 16:
        return mont_final_subtract(r, x + words, mulx_reduce_fixed<16>(x, n, n0), n, words);
    case 32:
        return mont_final_subtract(r, x + words, mulx_reduce_fixed<32>(x, n, n0), n, words);
    case 64:
        return mont_final_subtract(r, x + words, mulx_reduce_fixed<64>(x, n, n0), n, words);
    default:
        break;
    }
    for (std::size_t i = 0; i < words; ++i) {
        const word m = x[i] * n0;
        const word hi = mulx_addmul(x + i + words, n + words, words, m);
        const dword s = static_cast<dword>(x[i + words]) + hi + c;
        x[i + words] = static_cast<word>(s);
        c = static_cast<word>(s >> 64);
    }
    mont_final_subtract(r, x + words, c, n, words);
}

#undef MULX_ROW_WORD

} // namespace bignum::detail::modarith

#endif
