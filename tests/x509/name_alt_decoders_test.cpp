// Name and alternative-name decoders on hand-made bytes.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "der_build.h"
#include "x509/read/alt_name_decoder.h"
#include "x509/read/name_decoder.h"
#include "x509/read/string_fields.h"

namespace {

// DER contents of the attribute-type OBJECT IDENTIFIERs that the rdn helper wraps; kEmail and
// kSerialNumber appear only as attributes the decoder should skip.
const Bytes kC = {0x55, 0x04, 0x06};
const Bytes kST = {0x55, 0x04, 0x08};
const Bytes kL = {0x55, 0x04, 0x07};
const Bytes kO = {0x55, 0x04, 0x0A};
const Bytes kOU = {0x55, 0x04, 0x0B};
const Bytes kCN = {0x55, 0x04, 0x03};
const Bytes kSerialNumber = {0x55, 0x04, 0x05};
const Bytes kEmail = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x09, 0x01};

// values holds the six outputs of information_parsef in argument order, cursor is where decoding
// stopped, and name_end is the size of the whole Name TLV.
struct NameShown {
    std::array<std::string, 6> values;
    std::uint64_t cursor = 0;
    std::size_t name_end = 0;
};

// The Name followed by a Validity-like SEQUENCE, decoded from its first RDN.
NameShown decode_name(const Bytes& rdns) {
    // Wrapping in a SEQUENCE header makes the header one byte for the tag plus one or more bytes
    // for the length.
    const Bytes name = tlv(0x30, rdns);
    // An empty SEQUENCE follows the Name, so the decoder has something after it, as in a real
    // certificate.
    const Bytes bytes = cat({name, {0x30, 0x00}});
    std::array<StringField, 6> f;
    NameShown shown;
    // Starting past the SEQUENCE header means decoding begins at the first RDN. A 10-byte RDN list
    // gives a 12-byte Name and cursor 2, while the 200-byte attribute case needs a long-form
    // length and starts later.
    shown.cursor = name.size() - rdns.size();
    information_parsef(f[0], f[1], f[2], f[3], f[4], f[5], CertView{bytes.data(), bytes.size()},
                       &shown.cursor);
    for (std::size_t i = 0; i < 6; ++i)
        shown.values[i] = f[i].value;
    shown.name_end = name.size();
    return shown;
}

// The extensions are wrapped in [3] EXPLICIT and a SEQUENCE, as inside a TBSCertificate. The field
// starts as "stale" so each expected result shows the decoder replaces the value rather than
// appending to it.
std::string alt_names(const Bytes& extensions_content) {
    const Bytes bytes = tlv(0xA3, tlv(0x30, extensions_content));
    StringField edit;
    edit.value = "stale";
    std::uint64_t cursor = 0;
    alt_name_parsef(edit, CertView{bytes.data(), bytes.size()}, &cursor);
    return edit.value;
}

// Builds one Extension: the OID TLV, an optional BOOLEAN TRUE (01 01 FF) when critical, then an
// OCTET STRING holding a SEQUENCE of GeneralNames.
Bytes san(const Bytes& general_names, bool critical = false) {
    const Bytes flag = critical ? Bytes{0x01, 0x01, 0xFF} : Bytes{};
    return tlv(0x30,
               cat({tlv(0x06, {0x55, 0x1D, 0x11}), flag, tlv(0x04, tlv(0x30, general_names))}));
}

// Context-specific primitive tag [2], the dNSName choice of GeneralName.
Bytes dns(const std::string& name) {
    return tlv(0x82, text_bytes(name));
}

} // namespace

TEST(InformationParsef, NameShapes) {
    using Values = std::array<std::string, 6>;
    const std::string long_unit(200, 'u');
    struct Case {
        const char* what;
        Bytes rdns;
        Values values;
    };
    const Case cases[] = {
        {"all six",
         cat({rdn(kC, "FR"), rdn(kST, "Ile"), rdn(kL, "Paris"), rdn(kO, "Org"), rdn(kOU, "Unit"),
              rdn(kCN, "Test Server")}),
         {"FR", "Ile", "Paris", "Org", "Unit", "Test Server"}},
        {"only CN", rdn(kCN, "Solo"), {"", "", "", "", "", "Solo"}},
        {"empty name", {}, {"", "", "", "", "", ""}},
        {"UTF8String CN", rdn(kCN, "Plain", 0x0C), {"", "", "", "", "", "Plain"}},
        {"UTF-8 bytes", rdn(kCN, "Z\xC3\xBC rich", 0x0C), {"", "", "", "", "", "Z\xC3\xBC rich"}},
        {"email and serialNumber skipped",
         cat({rdn(kO, "Org"), rdn(kEmail, "a@b.example", 0x16), rdn(kSerialNumber, "42"),
              rdn(kCN, "After")}),
         {"", "", "", "Org", "", "After"}},
        {"last non-empty occurrence wins",
         cat({rdn(kOU, "one"), rdn(kOU, "two"), rdn(kOU, "")}),
         {"", "", "", "", "two", ""}},
        {"zero byte ends the text", rdn(kO, std::string("ab\0cd", 5)), {"", "", "", "ab", "", ""}},
        {"attribute over 127 bytes",
         cat({rdn(kOU, long_unit), rdn(kCN, "Next")}),
         {"", "", "", "", long_unit, "Next"}},
        {"multi-valued RDN ends the name",
         cat({rdn(kC, "FR"),
              tlv(0x31, cat({tlv(0x30, cat({tlv(0x06, kO), tlv(0x13, text_bytes("First"))})),
                             tlv(0x30, cat({tlv(0x06, kOU), tlv(0x13, text_bytes("Second"))}))})),
              rdn(kCN, "Unseen")}),
         {"FR", "", "", "First", "", ""}},
    };
    // Only the first RDN's first attribute is used in the multi-valued case, so decoding stops
    // inside the Name. That case is left out of the cursor check.
    for (const Case& c : cases) {
        const NameShown shown = decode_name(c.rdns);
        EXPECT_EQ(shown.values, c.values) << c.what;
        if (std::string(c.what).find("multi") == std::string::npos) {
            EXPECT_EQ(shown.cursor, shown.name_end) << c.what;
        }
    }
}

// Every prefix of a three-RDN Name is fed in, from empty to whole, with the cursor already past
// the two-byte header. The cursor must never pass the data, though it may stay at 2 when fewer
// than 2 bytes exist. Only the complete Name yields its CN.
TEST(InformationParsef, TruncatedNamesEndInside) {
    const Bytes name = tlv(0x30, cat({rdn(kC, "FR"), rdn(kO, "Org"), rdn(kCN, "Name")}));
    for (std::size_t size = 0; size <= name.size(); ++size) {
        const Bytes cut(name.begin(), name.begin() + static_cast<long>(size));
        std::array<StringField, 6> f;
        std::uint64_t cursor = 2;
        information_parsef(f[0], f[1], f[2], f[3], f[4], f[5], CertView{cut.data(), cut.size()},
                           &cursor);
        EXPECT_LE(cursor, std::max<std::uint64_t>(2, size));
        EXPECT_EQ(f[5].value, size == name.size() ? "Name" : "") << size;
    }
}

// Names are listed in order, each followed by "; ". IPv4 is dotted, IPv6 is in compressed form,
// and an empty dNSName is dropped. An address whose length is neither 4 nor 16, or a URI, stops
// the list at that point.
TEST(AltNameParsef, ListShapes) {
    const Bytes ip = tlv(0x87, {127, 0, 0, 1});
    const Bytes email = tlv(0x81, text_bytes("a@b.example"));
    const Bytes ip6 = tlv(0x87, {0x20, 0x01, 0x0D, 0xB8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1});
    const Bytes bad_ip = tlv(0x87, {10, 0, 0, 1, 255, 0, 0, 0}); // an address and mask
    const Bytes uri = tlv(0x86, text_bytes("https://x.example/"));
    const Bytes basic = tlv(0x30, cat({tlv(0x06, {0x55, 0x1D, 0x13}), tlv(0x04, {0x30, 0x00})}));
    struct Case {
        const char* what;
        Bytes extensions;
        const char* shown;
    };
    const Case cases[] = {
        {"two names in order", san(cat({dns("b.example"), dns("a.example")})),
         "b.example; a.example; "},
        {"after another extension", cat({basic, san(dns("one"))}), "one; "},
        {"critical flag", san(dns("crit.example"), true), "crit.example; "},
        {"IP address first", san(cat({ip, dns("shown")})), "127.0.0.1; shown; "},
        {"e-mail first", san(cat({email, dns("shown")})), "a@b.example; shown; "},
        {"IP address in its place", san(cat({dns("x"), dns("y"), ip, dns("z")})),
         "x; y; 127.0.0.1; z; "},
        {"IPv6 address", san(cat({ip6, dns("z")})), "2001:db8::1; z; "},
        {"address of another length ends the list", san(cat({dns("x"), bad_ip, dns("z")})), "x; "},
        {"URI ends the list", san(cat({dns("x"), uri, dns("z")})), "x; "},
        {"empty DNS name adds nothing", san(cat({dns(""), dns("kept")})), "kept; "},
        {"no subjectAltName", basic, ""},
        {"no extensions", {}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(alt_names(c.extensions), c.shown) << c.what;
}

// A bare empty SEQUENCE without the [3] tag means no extensions: the value is cleared to "" and
// the cursor stays at 0.
TEST(AltNameParsef, NoExtensionsWrapper) {
    const Bytes bytes = {0x30, 0x00};
    StringField edit;
    edit.value = "stale";
    std::uint64_t cursor = 0;
    alt_name_parsef(edit, CertView{bytes.data(), bytes.size()}, &cursor);
    EXPECT_EQ(edit.value, "");
    EXPECT_EQ(cursor, 0u);
}
