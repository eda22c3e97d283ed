// The Base64 of PEM bodies: the run the certificate loader decodes and the
// canonical bodies the key reader alone accepts.

#include "codec/pem_base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Case {
    const char* text;
    bool canonical;
    const char* bytes; // what a canonical body holds
};

const Case kBodies[] = {
    {"TWFu", true, "Man"},      {"TWE=", true, "Ma"},           {"TQ==", true, "M"},
    {"TWFuTQ==", true, "ManM"}, {"////", true, "\xFF\xFF\xFF"}, {"", false, ""},
    {"TWE", false, ""},        // not a whole group
    {"TWF=", false, ""},       // bits under "=" that are not zero
    {"TR==", false, ""},       // bits under "==" that are not zero
    {"T===", false, ""},       // three "="
    {"====", false, ""},       // nothing but padding
    {"TW=u", false, ""},       // "=" inside the last group
    {"TQ==TWFu", false, ""},   // padding before the end
    {"TWFu\r\n==", false, ""}, // a line break left in the body
    {"TW u", false, ""},       // white space left in the body
    {"TWF*", false, ""},       // a character outside the alphabet
    {"TWF-", false, ""},       // the URL-safe alphabet is not this one
};

TEST(PemBase64, CanonicalBodies) {
    for (const Case& c : kBodies) {
        const std::string text = c.text;
        std::size_t run = 99;
        ASSERT_EQ(pem_base64_canonical(text, &run), c.canonical) << text;
        if (!c.canonical)
            continue;
        std::vector<std::uint8_t> out(pem_base64_bytes(run) + 1, 0xEE);
        pem_base64_decode_run(std::string_view(text).substr(0, run), out.data());
        EXPECT_EQ(out.back(), 0xEE) << "wrote past the bytes of " << text;
        out.pop_back();
        EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << text;
    }
}

TEST(PemBase64, RunEndsAtTheFirstCharacterOutsideTheAlphabet) {
    const struct {
        const char* text;
        std::size_t run;
        std::size_t bytes;
    } cases[] = {{"TWFu", 4, 3}, {"TWE=", 3, 2},         {"TQ==", 2, 1}, {"T", 1, 0},
                 {"TW u", 2, 1}, {"TWFu\r\nTWFu", 4, 3}, {"", 0, 0},     {"*TWFu", 0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(pem_base64_run(c.text), c.run) << c.text;
        EXPECT_EQ(pem_base64_bytes(c.run), c.bytes) << c.text;
    }
}

} // namespace
