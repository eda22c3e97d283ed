/*
 * Reads the Base64 inside PEM bodies: it measures the run of alphabet characters, counts the bytes
 * that run holds, decodes it, and checks whether a padded body is the single canonical encoding of
 * its bytes.
 */
#include "codec/pem_base64.h"

namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // "=" gets -1 like any non-alphabet character, so it ends a run.
    return -1;
}

} // namespace

std::size_t pem_base64_run(std::string_view text) {
    std::size_t run = 0;
    while (run < text.size() && sextet(text[run]) >= 0)
        ++run;
    return run;
}

std::size_t pem_base64_bytes(std::size_t count) {
    // Example: 6 characters give one whole group of 3 bytes plus 2 - 1 = 1, so 4 bytes; 5
    // characters give 3, a lone character adding none.
    return count / 4 * 3 + (count % 4 > 1 ? count % 4 - 1 : 0);
}

void pem_base64_decode_run(std::string_view run, std::uint8_t* out) {
    std::size_t written = 0;
    for (std::size_t i = 0; i < run.size(); i += 4) {
        std::uint32_t group = 0;
        const std::size_t k = run.size() - i < 4 ? run.size() - i : 4;
        for (std::size_t j = 0; j < 4; ++j)
            group = (group << 6) | static_cast<std::uint32_t>(j < k ? sextet(run[i + j]) : 0);
        // A group of k characters writes k - 1 bytes, so the last partial group matches
        // pem_base64_bytes.
        for (std::size_t j = 0; j + 1 < k; ++j)
            out[written++] = static_cast<std::uint8_t>(group >> (16 - 8 * j));
    }
}

bool pem_base64_canonical(std::string_view text, std::size_t* run) {
    if (text.empty() || text.size() % 4 != 0)
        return false;
    const std::size_t chars = pem_base64_run(text);
    const std::size_t pad = text.size() - chars;
    // More than two "=", or anything other than "=" after the run, rejects the body.
    if (pad > 2 || text.find_first_not_of('=', chars) != std::string_view::npos)
        return false;
    // The bits under the padding must be zero (one encoding per value): the
    // low 4 bits of the last character before "==", the low 2 before "=".
    if (pad > 0 && (sextet(text[chars - 1]) & (pad == 2 ? 0xF : 0x3)) != 0)
        return false;
    *run = chars;
    return true;
}
