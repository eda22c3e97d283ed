// The writer's pure pieces on fixed inputs: lengths, times, serial numbers,
// names, alternative names, extensions, algorithm identifiers, Base64.

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "der/der_buffer.h"
#include "der/der_builder.h"
#include "der/der_time.h"
#include "hash/sha2.h"
#include "writer_test_support.h"
#include "x509/write/cert_body.h"
#include "x509/write/cert_extensions.h"
#include "x509/write/cert_request.h"
#include "x509/write/name_builder.h"
#include "x509/write/pem_writer.h"
#include "x509/write/public_key_info.h"
#include "x509/write/result_codes.h"
#include "x509/write/serial_number.h"
#include "x509/write/sign_alg.h"

namespace {

using ::hex_of;

// These overloads forward to the span form of hex_of. A der_buffer contributes only its first
// `length` bytes.
std::string hex_of(const der_builder& b) {
    return hex_of(b.bytes());
}

std::string hex_of(const der_buffer& b) {
    return hex_of(std::span<const std::uint8_t>(b.data, b.length));
}

} // namespace

// asn1_concat puts a tag-and-length header in front of a malloc'd buffer. buf is passed by address
// because it can change, and the return value is the new total size. The cases sit on each
// length-form boundary: a single length byte up to 127, then 81 to 84 followed by one to four
// length bytes.
TEST(WriterDer, Asn1ConcatHeaderForEveryLengthForm) {
    struct Case {
        std::uint64_t len;
        std::string header;
    };
    const Case cases[] = {
        {0, "30 00"},
        {127, "30 7F"},
        {128, "30 81 80"},
        {255, "30 81 FF"},
        {256, "30 82 01 00"},
        {65535, "30 82 FF FF"},
        {65536, "30 83 01 00 00"},
        {16777216, "30 84 01 00 00 00"},
    };
    for (const Case& c : cases) {
        // A zero-length case still allocates one byte, so buf is a real malloc pointer.
        auto* buf = static_cast<std::uint8_t*>(std::malloc(c.len == 0 ? 1 : c.len));
        for (std::uint64_t i = 0; i < c.len; ++i)
            buf[i] = static_cast<std::uint8_t>(i * 13);
        // The header size is counted from the expected text: "30 81 80" has 8 characters, and (8 +
        // 1) / 3 gives 3 bytes.
        const std::uint64_t header = (c.header.size() + 1) / 3;
        const std::uint64_t total = asn1_concat(0x30, &buf, c.len);
        ASSERT_EQ(total, c.len + header) << c.len;
        EXPECT_EQ(hex_of(std::span<const std::uint8_t>(buf, header)), c.header);
        bool content_kept = true;
        for (std::uint64_t i = 0; i < c.len; ++i)
            content_kept = content_kept && buf[header + i] == static_cast<std::uint8_t>(i * 13);
        EXPECT_TRUE(content_kept) << c.len;
        std::free(buf);
    }
}

// concatenate appends the two bytes after the first three and returns 5. mycopy then leaves only
// the two given bytes at the start of the buffer.
TEST(WriterDer, ConcatenateKeepsWhatIsThere) {
    auto* buf = static_cast<std::uint8_t*>(std::malloc(3));
    buf[0] = 1, buf[1] = 2, buf[2] = 3;
    const std::uint8_t more[] = {4, 5};
    EXPECT_EQ(concatenate(&buf, 3, more, 2), 5u);
    EXPECT_EQ(hex_of(std::span<const std::uint8_t>(buf, 5)), "01 02 03 04 05");
    mycopy(&buf, more, 2);
    EXPECT_EQ(hex_of(std::span<const std::uint8_t>(buf, 2)), "04 05");
    std::free(buf);
}

// der_unsigned_integer_le reads little-endian bytes and writes a minimal big-endian INTEGER. High
// zero bytes are dropped, and a 00 is added when the top bit is set, so the value stays positive.
// For example, {0x00, 0xFF} is 0xFF00 and becomes 02 03 00 FF 00; all-zero input still gives one
// 00 byte.
TEST(WriterDer, UnsignedIntegersAreMinimal) {
    struct Case {
        std::vector<std::uint8_t> little_endian;
        std::string der;
    };
    const Case cases[] = {
        {{0, 0, 0}, "02 01 00"},       {{0x7F, 0, 0}, "02 01 7F"},
        {{0x80, 0, 0}, "02 02 00 80"}, {{0x01, 0x00, 0x01, 0, 0}, "02 03 01 00 01"},
        {{0x00, 0x7F}, "02 02 7F 00"}, {{0x00, 0xFF}, "02 03 00 FF 00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex_of(der_unsigned_integer_le(c.little_endian.data(), c.little_endian.size())),
                  c.der);
}

// Texts are UTCTime (13 characters, two-digit year) through 2049 and GeneralizedTime (15
// characters, four-digit year) from 2050 on. A leap day plus one year lands on 28 February; plus
// four years it keeps the 29th.
TEST(WriterTime, TextsAtFixedInstants) {
    struct Case {
        utc_instant at;
        std::int32_t years;
        std::string text;
    };
    const Case cases[] = {
        {{2024, 12, 31, 23, 59, 58}, 1, "251231235958Z"},
        {{2024, 12, 31, 23, 59, 58}, 0, "241231235958Z"},
        {{2025, 3, 5, 7, 8, 9}, 0, "250305070809Z"},
        {{2048, 12, 31, 23, 59, 59}, 1, "491231235959Z"},
        {{2049, 1, 1, 0, 0, 0}, 1, "20500101000000Z"},
        {{2049, 12, 31, 23, 59, 59}, 0, "491231235959Z"},
        {{2024, 2, 29, 12, 0, 0}, 1, "250228120000Z"},
        {{2024, 2, 29, 12, 0, 0}, 4, "280229120000Z"},
        {{2099, 6, 1, 0, 0, 0}, 1, "21000601000000Z"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(der_time_text(add_calendar_years(c.at, c.years)), c.text) << c.text;
    EXPECT_EQ(der_time_text(utc_instant_from(1735689598)), "241231235958Z");
    // The tag follows the same split: 17 with length 0D (13) for UTCTime, 18 with length 0F (15)
    // for GeneralizedTime. substr(0, 5) keeps the first two bytes.
    EXPECT_EQ(hex_of(der_time(utc_instant{2049, 12, 31, 23, 59, 59})).substr(0, 5), "17 0D");
    EXPECT_EQ(hex_of(der_time(utc_instant{2050, 1, 1, 0, 0, 0})).substr(0, 5), "18 0F");
}

// validity_end adds days to the start, except that 0 days means one calendar year. The start is 28
// February of a leap year, so 1 day reaches the 29th and 366 days the same date a year later. 9438
// days is the last end still written as UTCTime; 9439 crosses into 2050. Negative counts and
// 3,000,001 are refused.
TEST(WriterTime, ValidityEndInDaysOrOneYear) {
    const utc_instant start{2024, 2, 28, 10, 0, 0};
    struct Case {
        std::int32_t days;
        bool ok;
        std::string end;
    };
    const Case cases[] = {
        {0, true, "250228100000Z"},
        {1, true, "240229100000Z"},
        {2, true, "240301100000Z"},
        {366, true, "250228100000Z"},
        {9438, true, "491231100000Z"},
        {9439, true, "20500101100000Z"},
        {-1, false, ""},
        {3'000'001, false, ""},
    };
    for (const Case& c : cases) {
        utc_instant end;
        ASSERT_EQ(validity_end(start, c.days, &end), c.ok) << c.days;
        if (c.ok) {
            EXPECT_EQ(der_time_text(end), c.end) << c.days;
        }
    }
    utc_instant end;
    // An end past year 9999 is refused: the first call would go beyond it, while the second lands
    // inside it.
    EXPECT_FALSE(validity_end(utc_instant{9999, 6, 1, 0, 0, 0}, 365, &end));
    EXPECT_TRUE(validity_end(utc_instant{9998, 12, 31, 0, 0, 0}, 365, &end));
}

// Each single data bit gives its own code byte. 0x87 ^ 0x99 ^ 0xAA ^ 0x4B = 0xFF, which matches
// the all-true case, and all-false gives 0x00.
TEST(WriterSerial, HammingCheckBytes) {
    struct Case {
        bool bits[4];
        std::int32_t code;
    };
    const Case cases[] = {
        {{true, false, false, false}, 0x87},  {{false, true, false, false}, 0x99},
        {{false, false, true, false}, 0xAA},  {{false, false, false, true}, 0x4B},
        {{false, false, false, false}, 0x00}, {{true, true, true, true}, 0xFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HammingCode(c.bits), c.code);
}

// Fixed time fields and a fixed 32-bit value must always pack into these same 12 bytes, so any
// change in the packing order shows up here.
TEST(WriterSerial, BytesFromFixedFields) {
    std::uint8_t out[12];
    serial_from_fields(serial_time{2025, 3, 5, 7, 8, 9, 123}, 0x12345601u, out);
    EXPECT_EQ(hex_of(out), "01 19 32 55 56 29 39 78 34 07 0B 78");
}

// A draw is refused when its low byte is 00 or has its top bit set (0x80, 0xFF, 0x12345600). A low
// byte from 01 to 7F is accepted whatever the higher bytes hold, as 0x7FFFFF7F shows.
TEST(WriterSerial, DrawsWithAZeroOrHighLowByteAreRedrawn) {
    struct Case {
        std::uint32_t r;
        bool usable;
    };
    const Case cases[] = {{0x01, true},  {0x7F, true},        {0x00, false},     {0x80, false},
                          {0xFF, false}, {0x12345600, false}, {0x7FFFFF7F, true}};
    for (const Case& c : cases)
        EXPECT_EQ(serial_draw_usable(c.r), c.usable) << c.r;
}

// Every serial must start with 01..7F, so the 12-byte INTEGER is positive and needs no leading 00.
// At least 1991 distinct values out of 2000 allows at most nine repeats.
TEST(WriterSerial, ManyDrawsGiveAPositiveMinimalInteger) {
    std::set<std::vector<std::uint8_t>> seen;
    for (int i = 0; i < 2000; ++i) {
        std::uint8_t serial[12];
        ASSERT_EQ(GenerateUniqueIdentifier(serial), 0);
        ASSERT_GE(serial[0], 0x01);
        ASSERT_LE(serial[0], 0x7F);
        seen.insert(std::vector<std::uint8_t>(serial, serial + 12));
    }
    EXPECT_GT(seen.size(), 1990u);
}

// Empty texts are skipped, and each other attribute gets its own SET. The string tag depends on
// the content: 13 when every character is a letter, digit, space or one of ' ( ) + , - . / : = ?,
// and 0C otherwise, as for '@', '_' or non-ASCII text.
TEST(WriterName, WorkedExamplesAndStringTypes) {
    struct Case {
        x509::Subject texts;
        std::string der;
    };
    const Case cases[] = {
        {{"FR", "", "", "", "", "A"},
         "30 19 31 0B 30 09 06 03 55 04 06 13 02 46 52 31 0A 30 08 06 03 55 04 03 13 01 41"},
        {{"", "", "", "", "", "A"}, "30 0C 31 0A 30 08 06 03 55 04 03 13 01 41"},
        {{"", "", "", "", "", "a@b"}, "30 0E 31 0C 30 0A 06 03 55 04 03 0C 03 61 40 62"},
        {{"", "", "", "", "", "\xC3\xBC"}, "30 0D 31 0B 30 09 06 03 55 04 03 0C 02 C3 BC"},
        {{"", "", "", "", "", "x_y"}, "30 0E 31 0C 30 0A 06 03 55 04 03 0C 03 78 5F 79"},
        {{"", "", "", "", "", "a'()+,-./:=? Z9"},
         "30 1A 31 18 30 16 06 03 55 04 03 13 0F 61 27 28 29 2B 2C 2D 2E 2F 3A 3D 3F 20 5A 39"},
    };
    for (const Case& c : cases) {
        der_builder name;
        ASSERT_EQ(build_name_der(c.texts, &name), 0);
        EXPECT_EQ(hex_of(name), c.der);
    }
}

TEST(WriterName, AllSixInOrderAndLongTexts) {
    der_builder name;
    ASSERT_EQ(build_name_der({"C", "S", "L", "O", "U", "N"}, &name), 0);
    const std::string h = hex_of(name);
    // The attribute types appear in the order C, ST, L, O, OU, CN.
    std::size_t at = 0;
    for (const char* type :
         {"55 04 06", "55 04 08", "55 04 07", "55 04 0A", "55 04 0B", "55 04 03"}) {
        const std::size_t found = h.find(type, at);
        ASSERT_NE(found, std::string::npos) << type;
        at = found;
    }
    // 300 bytes force the 82 length form at every level. The value with its 4-byte header is 304,
    // the OID adds 5 for 309 (0x135), and each wrapper adds 4: 313 (0x139), then 317 (0x13D).
    const std::string long_cn(300, 'x');
    ASSERT_EQ(build_name_der({"", "", "", "", "", long_cn}, &name), 0);
    EXPECT_EQ(hex_of(name).substr(0, 47), "30 82 01 3D 31 82 01 39 30 82 01 35 06 03 55 04");
}

// Refused: a truncated sequence (C3), an overlong form (C0 80), an encoded surrogate (ED A0 80), a
// code point above 10FFFF (F4 90 80 80) and a stray continuation byte. The same texts placed in
// the locality make build_name_der return kNameNotUtf8.
TEST(WriterName, Utf8IsChecked) {
    struct Case {
        std::string text;
        bool ok;
    };
    const Case cases[] = {
        {"Z\xC3\xBCrich", true}, {"\xF0\x9F\x98\x80", true},  {"\xC3", false},  {"\xC0\x80", false},
        {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false}, {"a\x80", false}, {"plain", true}};
    for (const Case& c : cases) {
        EXPECT_EQ(is_utf8(c.text), c.ok) << hex_of(text_span(c.text));
        der_builder name;
        EXPECT_EQ(build_name_der({"", "", c.text, "", "", "CN"}, &name), c.ok ? 0 : kNameNotUtf8);
    }
}

// The kind comes from the text alone: a full IPv4 or IPv6 address gives 87 with 4 or 16 bytes, a
// text with '@' gives 81, and anything else gives 82. So 1.2.3 becomes a DNS name here, where
// parse_typed_name refuses it.
TEST(WriterAltNames, KindByText) {
    struct Case {
        std::string text;
        bool ok;
        std::string der;
    };
    const Case cases[] = {
        {"127.0.0.1", true, "87 04 7F 00 00 01"},
        {"::1", true, "87 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"},
        {"2001:db8::2", true, "87 10 20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 02"},
        {"me@a.test", true, "81 09 6D 65 40 61 2E 74 65 73 74"},
        {"a.test", true, "82 06 61 2E 74 65 73 74"},
        {"1.2.3", true, "82 05 31 2E 32 2E 33"},
        {"", false, ""},
        {"b\xC3\xBC"
         "cher.de",
         false, ""},
    };
    for (const Case& c : cases) {
        der_builder out;
        ASSERT_EQ(general_name(c.text, &out), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(hex_of(out), c.der) << c.text;
        }
    }
}

// The names come out in reverse order. The lengths nest as 0x10 = 8 + 8, then 0x12 = 16 + 2 for
// the inner SEQUENCE, then 0x19 = 18 + 2 + 5 with the OCTET STRING header and the OID.
TEST(WriterAltNames, LastNameFirst) {
    const std::vector<std::string> names = {"a.test", "b.test"};
    der_builder ext;
    ASSERT_TRUE(alt_name_extension(names, &ext));
    EXPECT_EQ(hex_of(ext), "30 19 06 03 55 1D 11 04 12 30 10 82 06 62 2E 74 65 73 74 "
                           "82 06 61 2E 74 65 73 74");
}

// The identifier is the SHA-256 of the 256-byte modulus. It is used both as the subject key
// identifier (55 1D 0E) and inside the authority key identifier (55 1D 23). A non-CA certificate
// ends with an empty basicConstraints SEQUENCE.
TEST(WriterExtensions, FieldWithAndWithoutCa) {
    const std::vector<std::uint8_t> modulus = fake_value(256, 0xC1);
    std::uint8_t digest[32];
    ASSERT_EQ(SHA2_BufferHash(modulus.data(), 256, 256, digest), 0);
    const std::string id = hex_of(digest);
    cert_input input;
    input.modulus = modulus.data();
    input.key_bits = 2048;

    der_builder field;
    ASSERT_EQ(build_extensions_der(input, &field), 0);
    // Sizes: 43 + 45 + 11 = 99 (0x63) content bytes, 101 (0x65) with the SEQUENCE header, 103 with
    // the A3 header.
    EXPECT_EQ(hex_of(field), "A3 65 30 63 30 29 06 03 55 1D 0E 04 22 04 20 " + id +
                                 " 30 2B 06 03 55 1D 23 04 24 30 22 80 20 " + id +
                                 " 30 09 06 03 55 1D 13 04 02 30 00");

    // With is_ca set, basicConstraints becomes critical with a TRUE value, and a critical keyUsage
    // follows it. Content is 43 + 45 + 17 + 16 = 121, wrapped twice to 125. The substr keeps the
    // last 33 bytes.
    input.is_ca = 1;
    ASSERT_EQ(build_extensions_der(input, &field), 0);
    EXPECT_EQ(field.size(), 125u);
    EXPECT_EQ(hex_of(field).substr(hex_of(field).size() - 3 * 33 + 1),
              "30 0F 06 03 55 1D 13 01 01 FF 04 05 30 03 01 01 FF "
              "30 0E 06 03 55 1D 0F 01 01 FF 04 04 03 02 01 86");

    const std::vector<std::string> names = {"a.test", "b.test"};
    input.alt_names = names;
    ASSERT_EQ(build_extensions_der(input, &field), 0);
    // 27 bytes more, and both wrappers now need the 81 length form.
    EXPECT_EQ(field.size(), 125u + 27u + 2u);
    // One bad name fails the whole field, even after a good one.
    const std::vector<std::string> bad = {"ok.test", "\xC3\xA9.test"};
    input.alt_names = bad;
    EXPECT_EQ(build_extensions_der(input, &field), kAltNameInvalid);
}

// sign_alg and sign_alg_b fill malloc'd buffers that the test frees. The second writes all four
// PSS parameter fields, [0] to [3], with salt 02 01 20 (32) and trailer 02 01 01 (1).
TEST(WriterAlgorithms, IdentifierBytes) {
    der_buffer pkcs1, pss;
    sign_alg(&pkcs1);
    sign_alg_b(&pss);
    EXPECT_EQ(hex_of(pkcs1), "30 0D 06 09 2A 86 48 86 F7 0D 01 01 0B 05 00");
    EXPECT_EQ(hex_of(pss),
              "30 46 06 09 2A 86 48 86 F7 0D 01 01 0A 30 39 A0 0F 30 0D 06 09 60 86 48 01 65 03 "
              "04 02 01 05 00 A1 1C 30 1A 06 09 2A 86 48 86 F7 0D 01 01 08 30 0D 06 09 60 86 48 "
              "01 65 03 04 02 01 05 00 A2 03 02 01 20 A3 03 02 01 01");
    std::free(pkcs1.data);
    std::free(pss.data);
    // The ECDSA schemes follow, without parameters; nothing after them.
    der_builder ecdsa;
    ASSERT_TRUE(signature_algorithm(x509::SignScheme::ecdsa_p256, &ecdsa));
    EXPECT_EQ(hex_of(ecdsa.bytes()), "30 0A 06 08 2A 86 48 CE 3D 04 03 02");
    ASSERT_TRUE(signature_algorithm(x509::SignScheme::ecdsa_p384, &ecdsa));
    EXPECT_EQ(hex_of(ecdsa.bytes()), "30 0A 06 08 2A 86 48 CE 3D 04 03 03");
    der_builder none;
    // A SignScheme value of 4 is refused.
    EXPECT_FALSE(signature_algorithm(static_cast<x509::SignScheme>(4), &none));
}

// The modulus INTEGER gets a leading 00 only when its top byte has the high bit set. With 2048
// bits and top byte C3, that gives 02 82 01 01 00 C3 and 294 bytes in all. With 7F, the 00 goes
// away, each enclosing length drops by one, and the total is 293.
TEST(WriterKeyInfo, SizesAndMinimalModulus) {
    const std::vector<std::uint8_t> e = exponent_65537();
    struct Case {
        std::uint32_t bits;
        std::uint8_t top;
        std::uint64_t size;
        std::string start;
    };
    const Case cases[] = {
        {2048, 0xC3, 294,
         "30 82 01 22 30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00 03 82 01 0F "
         "00 30 82 01 0A 02 82 01 01 00 C3"},
        {4096, 0x80, 550, "30 82 02 22 30 0D"},
        // A modulus one bit short needs no leading 00 to stay positive.
        {2048, 0x7F, 293,
         "30 82 01 21 30 0D 06 09 2A 86 48 86 F7 0D 01 01 01 05 00 03 82 01 0E "
         "00 30 82 01 09 02 82 01 00 7F"},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> n = fake_value(c.bits / 8, c.top);
        const der_builder spki = build_spki_der(n.data(), e.data(), c.bits);
        EXPECT_EQ(spki.size(), c.size);
        const std::string h = hex_of(spki);
        EXPECT_EQ(h.substr(0, c.start.size()), c.start);
        // The last 14 characters are the final five bytes, the exponent INTEGER.
        EXPECT_EQ(h.substr(h.size() - 14), "02 03 01 00 01");
    }
}

// Three bytes give four characters, and a leftover of one or two bytes is padded with == or =;
// empty input gives an empty text. The result is malloc'd and freed here.
TEST(WriterBase64, EncodesOnTheSharedEncoder) {
    struct Case {
        std::string bytes, text;
    };
    const Case cases[] = {
        {"abc", "YWJj"}, {"ab", "YWI="}, {"a", "YQ=="}, {"", ""}, {"abcd", "YWJjZA=="}};
    for (const Case& c : cases) {
        char* text =
            b64_encode(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(std::string(text), c.text);
        std::free(text);
    }
}

TEST(WriterWrappers, ClockRandomAndMallocdBuffers) {
    std::uint8_t* buf = nullptr;
    // UTCTime fills a malloc'd 13-character text ending in Z and returns its length.
    ASSERT_EQ(UTCTime(&buf, 0), 13u);
    EXPECT_EQ(buf[12], 'Z');
    std::free(buf);

    const std::vector<std::uint8_t> n = fake_value(256, 0xC1), e = exponent_65537();
    cert_input input;
    input.subject.common_name = "A";
    input.modulus = n.data(), input.private_exponent = n.data(), input.public_exponent = e.data();
    der_buffer body{};
    // The body starts with the [0] version field (A0 03 02 01 02) and then a 12-byte serial
    // INTEGER (02 0C), matching the 12-byte serials drawn above.
    ASSERT_EQ(tbs_cert(&body, input), 0);
    const std::string h = hex_of(body);
    EXPECT_EQ(h.substr(0, 20), "A0 03 02 01 02 02 0C");
    std::free(body.data);

    der_buffer field{};
    der_builder same;
    // The der_buffer and der_builder paths must give identical bytes for the same input.
    ASSERT_EQ(extension(&field, input), 0);
    ASSERT_EQ(build_extensions_der(input, &same), 0);
    EXPECT_EQ(hex_of(field), hex_of(same));
    std::free(field.data);

    der_buffer info{};
    // Byte lengths in argument order: "FR" is 2 and "A" is 1; the empty attributes are 0.
    const cert_name_lengths lengths{2, 0, 0, 0, 0, 1};
    ASSERT_EQ(
        cert_request_info(&info, "FR", "", "", "", "", "A", &lengths, 2048, n.data(), e.data()), 0);
    const std::string r = hex_of(info);
    const std::string name = "30 19 31 0B 30 09 06 03 55 04 06 13 02 46 52 31 0A 30 08 06 03 55 "
                             "04 03 13 01 41";
    // 0x146 = 326 = 3 (version) + 27 (name) + 294 (key info) + 2 (the empty A0 00 attributes at
    // the end).
    EXPECT_EQ(r.substr(0, 20), "30 82 01 46 02 01 00");
    EXPECT_NE(r.find("02 01 00 " + name + " 30 82 01 22"), std::string::npos);
    EXPECT_EQ(r.substr(r.size() - 5), "A0 00");
    std::free(info.data);
}
