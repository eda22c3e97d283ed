// The header decoders on hand-made bytes: version, serial number,
// signature algorithm table and validity times.

#include <gtest/gtest.h>

#include "der_build.h"
#include "x509/read/header_decoders.h"
#include "x509/read/string_fields.h"

namespace {

// The view points into the vector's storage, so the Bytes must outlive every use of the view.
CertView view_of(const Bytes& bytes) {
    return CertView{bytes.data(), bytes.size()};
}

} // namespace

TEST(VersionParsef, OnlyVersionThreeIsShown) {
    // The version byte is tried alone for 0 to 3. Only 2 is accepted, shown as "3", and the cursor
    // is never moved either way.
    for (int v = 0; v <= 3; ++v) {
        const auto value = static_cast<std::uint8_t>(v);
        const Bytes bytes = {value};
        StringField edit;
        std::uint64_t cursor = 0;
        const int result = version_parsef(edit, view_of(bytes), &cursor);
        EXPECT_EQ(result, value == 2 ? 0 : kCertNotVersion3);
        EXPECT_EQ(edit.value, value == 2 ? "3" : "");
        EXPECT_EQ(cursor, 0u);
    }
    StringField edit;
    // A cursor equal to the size is past the last byte, and that reads as not version 3 rather
    // than overrunning.
    std::uint64_t past_end = 1;
    EXPECT_EQ(version_parsef(edit, view_of(Bytes{2}), &past_end), kCertNotVersion3);
}

TEST(SerialNumberParsef, HexPairsWithLeadingZero) {
    // An INTEGER of length 2, then a stray byte. Cursor 2 skips tag and length to point at the
    // first content byte.
    const Bytes bytes = {0x02, 0x02, 0x00, 0xFF, 0x30};
    StringField edit;
    std::uint64_t cursor = 2;
    serial_number_parsef(edit, 2, view_of(bytes), &cursor);
    EXPECT_EQ(edit.value, "00FF");
    EXPECT_EQ(cursor, 2u);
    // From cursor 2 only three bytes remain, so a count of 9 gives three hex pairs. The field is
    // replaced, not appended to.
    serial_number_parsef(edit, 9, view_of(bytes),
                         &cursor); // count past the end: only what is there
    EXPECT_EQ(edit.value, "00FF30");
}

TEST(SignAlgParsef, Table) {
    struct Case {
        Bytes oid;
        const char* text;
        // writes counts how often the decoder set the field. 0 means an unrecognised OID left it
        // untouched.
        int writes;
    };
    const Bytes rsa = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01};
    const Bytes ecdsa = {0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x03};
    const Bytes dsa2 = {0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x03};
    // A known OID prefix with an unknown last byte yields "SIZE n BUT UNKNOWN". n is the OID's
    // length: 7+1 = 8 after the ECDSA prefix, and 8+1 = 9 after the RSA one. Some OIDs leave the
    // field untouched, while others, the empty one included, write "UNKNOWN".
    const Case cases[] = {
        {{0x2B, 0x65, 0x70}, "EdDSA with Curve25519", 1},
        {{0x2B, 0x65, 0x71}, "EdDSA with Curve448", 1},
        {{0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x03}, "DSA with SHA1", 1},
        {{0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x04, 0x01}, "ECDSA with SHA1", 1},
        {cat({ecdsa, {0x01}}), "ECDSA with SHA224", 1},
        {cat({ecdsa, {0x02}}), "ECDSA with SHA256", 1},
        {cat({ecdsa, {0x03}}), "ECDSA with SHA384", 1},
        {cat({ecdsa, {0x04}}), "ECDSA with SHA512", 1},
        {cat({ecdsa, {0x05}}), "SIZE 8 BUT UNKNOWN", 1},
        {cat({dsa2, {0x01}}), "DSA with SHA224 (PKCS#1)", 1},
        {cat({dsa2, {0x02}}), "DSA with SHA256 (PKCS#1)", 1},
        {cat({rsa, {0x02}}), "RSA with MD2 (PKCS#1)", 1},
        {cat({rsa, {0x03}}), "RSA with MD4 (PKCS#1)", 1},
        {cat({rsa, {0x04}}), "RSA with MD5 (PKCS#1)", 1},
        {cat({rsa, {0x05}}), "RSA with SHA1 (PKCS#1)", 1},
        {cat({rsa, {0x0E}}), "RSA with SHA224 (PKCS#1)", 1},
        {cat({rsa, {0x0B}}), "RSA with SHA256 (PKCS#1)", 1},
        {cat({rsa, {0x0C}}), "RSA with SHA384 (PKCS#1)", 1},
        {cat({rsa, {0x0D}}), "RSA with SHA512 (PKCS#1)", 1},
        {cat({rsa, {0x0A}}), "RSA-PSS (PKCS#1)", 1},
        {cat({rsa, {0x01}}), "SIZE 9 BUT UNKNOWN", 1}, // rsaEncryption is a key, not a signature
        {{0x2B, 0x65, 0x72}, "", 0},
        {{0x2A, 0x86, 0x48, 0xCE, 0x38, 0x04, 0x04}, "", 0},
        {{0x2B, 0x0E, 0x03, 0x02, 0x1D}, "UNKNOWN", 1},
        {{}, "UNKNOWN", 1},
    };
    for (const Case& c : cases) {
        // tlv puts the 0x06 tag and a one-byte length in front, so the OID content begins at
        // offset 2, where the cursor starts.
        const Bytes bytes = tlv(0x06, c.oid);
        StringField edit;
        std::uint64_t cursor = 2;
        sign_alg_parsef(edit, c.oid.size(), view_of(bytes), &cursor);
        EXPECT_EQ(edit.value, c.text);
        EXPECT_EQ(edit.writes, c.writes) << c.text;
        EXPECT_EQ(cursor, 2u);
    }
}

TEST(ValidityTimeParsef, UtcAndGeneralizedTimes) {
    struct Case {
        Bytes validity;
        const char* not_before;
        const char* not_after;
    };
    // 0x17 is the UTCTime tag and 0x18 the GeneralizedTime tag.
    const auto utc = [](const char* t) { return tlv(0x17, text_bytes(t)); };
    const auto gen = [](const char* t) { return tlv(0x18, text_bytes(t)); };
    // UTCTime's two-digit years map 50–99 to 19xx and 00–49 to 20xx, as 98→1998, 50→1950 and
    // 49→2049 show. GeneralizedTime carries four digits. A length that does not fit the tag leaves
    // both fields empty, for example a 12-digit GeneralizedTime.
    const Case cases[] = {
        {cat({utc("240131235959Z"), utc("250131235959Z")}), "31/01/2024 23:59:59",
         "31/01/2025 23:59:59"},
        {cat({utc("980901120000Z"), utc("280128120000Z")}), "01/09/1998 12:00:00",
         "28/01/2028 12:00:00"},
        {cat({utc("500101000000Z"), utc("491231235959Z")}), "01/01/1950 00:00:00",
         "31/12/2049 23:59:59"},
        {cat({utc("240131235959Z"), gen("20600101000000Z")}), "31/01/2024 23:59:59",
         "01/01/2060 00:00:00"},
        {cat({gen("19970704101520Z"), gen("99991231235959Z")}), "04/07/1997 10:15:20",
         "31/12/9999 23:59:59"},
        // Not a well-formed time: nothing is shown for it.
        {cat({utc("2401312359Z"), utc("25013123595Z")}), "", ""},
        {cat({gen("240131235959Z"), utc("20250131235959Z")}), "", ""},
    };
    for (const Case& c : cases) {
        const Bytes bytes = tlv(0x30, c.validity);
        StringField before;
        StringField after;
        // Cursor 4 skips the SEQUENCE header and notBefore's tag and length, landing on
        // notBefore's first character.
        std::uint64_t cursor = 4;
        validity_time_parsef(before, after, view_of(bytes), &cursor);
        EXPECT_EQ(before.value, c.not_before);
        EXPECT_EQ(after.value, c.not_after);
        // The cursor ends at notAfter's first character, however long notBefore is.
        EXPECT_EQ(cursor, 2u + 2u + bytes[3] + 2u);
    }
}

TEST(ValidityTimeParsef, TruncatedTimesEndCleanly) {
    const Bytes full =
        tlv(0x30,
            cat({tlv(0x17, text_bytes("240131235959Z")), tlv(0x17, text_bytes("250131235959Z"))}));
    // Each prefix shorter than the full encoding is tried. notAfter is never complete in these, so
    // it must stay empty, and the cursor must not pass the cut.
    for (std::size_t size = 0; size < full.size(); ++size) {
        // The size is cast for the iterator arithmetic.
        const Bytes cut(full.begin(), full.begin() + static_cast<long>(size));
        StringField before;
        StringField after;
        std::uint64_t cursor = 4;
        validity_time_parsef(before, after, view_of(cut), &cursor);
        EXPECT_EQ(after.value, "") << size;
        EXPECT_LE(cursor, std::max<std::uint64_t>(4, size)) << size;
    }
}
