// The MULX/ADCX/ADOX Montgomery kernels. Each pass takes four words at a
// time: four MULX, the low halves added to the high halves of their
// neighbours on the OF chain and to the running total on the CF chain. At
// the end of a group of four both flags are folded into the carried high
// word (which cannot overflow: a word product's high half is at most
// 2^64 - 2), so the loop counter may use ordinary arithmetic and every group
// starts with both flags clear.
//
// The loops index every array from its end with one negative counter that
// runs up to zero, which keeps the register count within what the compiler
// can give an asm statement even with a frame pointer.

#include "bignum/detail/mont_mulx.h"

#include <cstdint>
#include <cstring>

#include "bignum/detail/mont_kernel.h"

#if defined(CERTIVANE_MONT_MULX)

namespace bignum::detail::modarith {

namespace {

// What the loops read from memory rather than from a register.
struct mulx_frame {
    word n0;          // 0: -n^-1 mod 2^64
    word zero;        // 8: a zero for ADCX and ADOX, which take no immediate
    word bi;          // 16: the current word of b
    word m;           // 24: the current reduction multiplier
    const word* b;    // 32: the next word of b
    const word* bend; // 40: b + words
    std::int64_t neg; // 48: -words
};

// One group of four words of a * bi on top of the total t, the high word
// carried in r14 (flags clear on entry and on exit): r10..r13 hold the sum's
// four words and r14 its carry.
#define MULX_A_GROUP(AE, TE)                                                                       \
    "mulxq (" AE ",%[j],8), %%r10, %%rax\n\t"                                                      \
    "adoxq %%r14, %%r10\n\t"                                                                       \
    "mulxq 8(" AE ",%[j],8), %%r11, %%r14\n\t"                                                     \
    "adcxq (" TE ",%[j],8), %%r10\n\t"                                                             \
    "adoxq %%rax, %%r11\n\t"                                                                       \
    "mulxq 16(" AE ",%[j],8), %%r12, %%rax\n\t"                                                    \
    "adcxq 8(" TE ",%[j],8), %%r11\n\t"                                                            \
    "adoxq %%r14, %%r12\n\t"                                                                       \
    "mulxq 24(" AE ",%[j],8), %%r13, %%r14\n\t"                                                    \
    "adcxq 16(" TE ",%[j],8), %%r12\n\t"                                                           \
    "adoxq %%rax, %%r13\n\t"                                                                       \
    "adcxq 24(" TE ",%[j],8), %%r13\n\t"                                                           \
    "adoxq 8(%[f]), %%r14\n\t"                                                                     \
    "adcxq 8(%[f]), %%r14\n\t"

// The same four words plus m * n, the reduction's high word carried in r15.
#define MULX_N_GROUP(NE)                                                                           \
    "adoxq %%r15, %%r10\n\t"                                                                       \
    "mulxq (" NE ",%[j],8), %%rax, %%r15\n\t"                                                      \
    "adcxq %%rax, %%r10\n\t"                                                                       \
    "adoxq %%r15, %%r11\n\t"                                                                       \
    "mulxq 8(" NE ",%[j],8), %%rax, %%r15\n\t"                                                     \
    "adcxq %%rax, %%r11\n\t"                                                                       \
    "adoxq %%r15, %%r12\n\t"                                                                       \
    "mulxq 16(" NE ",%[j],8), %%rax, %%r15\n\t"                                                    \
    "adcxq %%rax, %%r12\n\t"                                                                       \
    "adoxq %%r15, %%r13\n\t"                                                                       \
    "mulxq 24(" NE ",%[j],8), %%rax, %%r15\n\t"                                                    \
    "adcxq %%rax, %%r13\n\t"                                                                       \
    "adoxq 8(%[f]), %%r15\n\t"                                                                     \
    "adcxq 8(%[f]), %%r15\n\t"

} // namespace

// Coarsely integrated operand scanning: for each word bi of b,
// t = (t + a bi + m n) / 2^64 with m chosen to clear the low word, both
// products in the same pass. t has words + 1 words, the top one 0 or 1.
void mont_mul_mulx(word* r, const word* a, const word* b, const word* n, word n0,
                   std::size_t words) {
    word t[max_words + 1];
    std::memset(t, 0, (words + 1) * sizeof(word));
    mulx_frame f{n0, 0, 0, 0, b, b + words, -static_cast<std::int64_t>(words)};
    const word* ae = a + words;
    const word* ne = n + words;
    word* te = t + words;
    std::int64_t j;
    // clang-format off
    __asm__ volatile(
        // One row per word of b.
        "1:\n\t"
        "movq 32(%[f]), %%rax\n\t"
        "movq (%%rax), %%rdx\n\t"
        "movq %%rdx, 16(%[f])\n\t"
        "addq $8, %%rax\n\t"
        "movq %%rax, 32(%[f])\n\t"
        "movq 48(%[f]), %[j]\n\t"
        // The first group: its low word decides m.
        "xorl %%r14d, %%r14d\n\t"
        MULX_A_GROUP("%[ae]", "%[te]")
        "movq %%r10, %%rdx\n\t"
        "imulq (%[f]), %%rdx\n\t"
        "movq %%rdx, 24(%[f])\n\t"
        "xorl %%r15d, %%r15d\n\t"
        MULX_N_GROUP("%[ne]")
        // The low word is now zero: the row shifts down by one word.
        "movq %%r11, (%[te],%[j],8)\n\t"
        "movq %%r12, 8(%[te],%[j],8)\n\t"
        "movq %%r13, 16(%[te],%[j],8)\n\t"
        "addq $4, %[j]\n\t"
        "jz 3f\n\t"
        "2:\n\t"
        "movq 16(%[f]), %%rdx\n\t"
        MULX_A_GROUP("%[ae]", "%[te]")
        "movq 24(%[f]), %%rdx\n\t"
        MULX_N_GROUP("%[ne]")
        "movq %%r10, -8(%[te],%[j],8)\n\t"
        "movq %%r11, (%[te],%[j],8)\n\t"
        "movq %%r12, 8(%[te],%[j],8)\n\t"
        "movq %%r13, 16(%[te],%[j],8)\n\t"
        "addq $4, %[j]\n\t"
        "jnz 2b\n\t"
        // The two carried words and the old top word make the new top two.
        "3:\n\t"
        "xorl %%eax, %%eax\n\t"
        "addq %%r14, %%r15\n\t"
        "adcq $0, %%rax\n\t"
        "addq (%[te]), %%r15\n\t"
        "adcq $0, %%rax\n\t"
        "movq %%r15, -8(%[te])\n\t"
        "movq %%rax, (%[te])\n\t"
        "movq 32(%[f]), %%rax\n\t"
        "cmpq 40(%[f]), %%rax\n\t"
        "jne 1b\n\t"
        : [j] "=&r"(j)
        : [ae] "r"(ae), [ne] "r"(ne), [te] "r"(te), [f] "r"(&f)
        : "rax", "rdx", "r10", "r11", "r12", "r13", "r14", "r15", "cc", "memory");
    // clang-format on
    mont_final_subtract(r, t, t[words], n, words);
}

namespace {

// x[-len, 0) += mult * v[-len, 0) for len a non-zero multiple of four;
// returns the carry word (x and v point at their ends).
inline word addmul_row_mulx(word* xe, const word* ve, std::size_t len, word mult) {
    std::int64_t j = -static_cast<std::int64_t>(len);
    mulx_frame f{};
    word carry;
    // clang-format off
    __asm__ volatile(
        "xorl %%r14d, %%r14d\n\t"
        "1:\n\t"
        MULX_A_GROUP("%[ve]", "%[xe]")
        "movq %%r10, (%[xe],%[j],8)\n\t"
        "movq %%r11, 8(%[xe],%[j],8)\n\t"
        "movq %%r12, 16(%[xe],%[j],8)\n\t"
        "movq %%r13, 24(%[xe],%[j],8)\n\t"
        "addq $4, %[j]\n\t"
        "jnz 1b\n\t"
        "movq %%r14, %[carry]\n\t"
        : [j] "+r"(j), [carry] "=r"(carry)
        : [xe] "r"(xe), [ve] "r"(ve), [f] "r"(&f), "d"(mult)
        : "rax", "r10", "r11", "r12", "r13", "r14", "cc", "memory");
    // clang-format on
    return carry;
}

// The square of the four words a[0, 4) into q[0, 8).
inline void square4(word* q, const word* a) {
    word c0 = 0, c1 = 0, c2 = 0;
    for (std::size_t col = 0; col < 7; ++col) {
        word d0 = 0, d1 = 0, d2 = 0;
        const std::size_t lo = col < 4 ? 0 : col - 3;
        for (std::size_t i = lo; 2 * i < col; ++i)
            mac_asm::mac(d0, d1, d2, a[i], a[col - i]);
        mac_asm::add_twice(c0, c1, c2, d0, d1, d2, 0, 0, 0);
        if (col % 2 == 0)
            mac_asm::mac(c0, c1, c2, a[col / 2], a[col / 2]);
        q[col] = c0;
        c0 = c1;
        c1 = c2;
        c2 = 0;
    }
    q[7] = c0;
}

} // namespace

// a^2 as twice the products of each word with the words of the following
// groups of four (rows of a multiple of four words), plus the squares of
// the groups themselves; then Montgomery reduction, one row of n per word.
void mont_sqr_mulx(word* r, const word* a, const word* n, word n0, std::size_t words) {
    word x[2 * max_words];
    std::memset(x, 0, 2 * words * sizeof(word));
    for (std::size_t i = 0; i + 4 < words; ++i) {
        const std::size_t len = words - 4 * (i / 4 + 1);
        x[i + words] = addmul_row_mulx(x + i + words, a + words, len, a[i]);
    }
    // x = 2 x + the squares of the groups.
    word top = 0;
    word carry = 0;
    for (std::size_t g = 0; g < words; g += 4) {
        word q[8];
        square4(q, a + g);
        for (std::size_t k = 0; k < 8; ++k) {
            const word v = x[2 * g + k];
            const word d = (v << 1) | top;
            top = v >> 63;
            const dword s = static_cast<dword>(d) + q[k] + carry;
            x[2 * g + k] = static_cast<word>(s);
            carry = static_cast<word>(s >> 64);
        }
    }
    // Reduction: each row clears one low word; its carry goes one word up.
    word c = 0;
    for (std::size_t i = 0; i < words; ++i) {
        const word m = x[i] * n0;
        const word hi = addmul_row_mulx(x + i + words, n + words, words, m);
        const dword s = static_cast<dword>(x[i + words]) + hi + c;
        x[i + words] = static_cast<word>(s);
        c = static_cast<word>(s >> 64);
    }
    mont_final_subtract(r, x + words, c, n, words);
}

#undef MULX_A_GROUP
#undef MULX_N_GROUP

} // namespace bignum::detail::modarith

#endif
