/*
 * Turns certificate fields into one-line display text and reads times back in. DER names and OIDs
 * become "CN=..., O=..." strings, digests become colon-separated hex, seconds become UTC
 * timestamps, and general names get a kind prefix. Names come either from a parsed x509::Name
 * through name_text, or from raw directoryName bytes through a DER walk in directory_text. Both
 * paths map attribute OIDs through oid_text and kAttributeNames, and both pass string values
 * through one_line so control bytes never reach the screen. The helpers keep no state, so they can
 * be called in any order.
 */
#include "pathval/describe.h"

#include <array>
#include <chrono>
#include <cstddef>

#include "der/der_element.h"
#include "der/der_tags.h"
#include "hash/sha1.h"
#include "hash/sha2.h"
#include "x509/read/ip_text.h"

namespace pathval {

namespace {

// One row of the lookup from an attribute type's dotted OID to the short label shown in its place.
struct AttributeName {
    std::string_view oid; // dotted
    std::string_view name;
};

// attribute_name searches this table front to back. An OID missing from it is shown in dotted
// form, so adding a row only changes a label and never whether a name can be shown.
constexpr AttributeName kAttributeNames[] = {
    {"2.5.4.3", "CN"},
    {"2.5.4.4", "SN"},
    {"2.5.4.5", "serialNumber"},
    {"2.5.4.6", "C"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "ST"},
    {"2.5.4.9", "street"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"2.5.4.12", "title"},
    {"2.5.4.15", "businessCategory"},
    {"2.5.4.17", "postalCode"},
    {"2.5.4.42", "GN"},
    {"2.5.4.46", "dnQualifier"},
    {"2.5.4.97", "organizationIdentifier"},
    {"0.9.2342.19200300.100.1.1", "UID"},
    {"0.9.2342.19200300.100.1.25", "DC"},
    {"1.2.840.113549.1.9.1", "emailAddress"},
    {"1.3.6.1.4.1.311.60.2.1.1", "jurisdictionL"},
    {"1.3.6.1.4.1.311.60.2.1.2", "jurisdictionST"},
    {"1.3.6.1.4.1.311.60.2.1.3", "jurisdictionC"},
};

std::string attribute_name(std::span<const std::uint8_t> oid) {
    const std::string dotted = oid_text(oid);
    for (const AttributeName& row : kAttributeNames)
        if (row.oid == dotted)
            return std::string(row.name);
    return dotted;
}

// A value on one line: control characters become '?'.
std::string one_line(std::string_view text) {
    // Works on a copy. Bytes 0x80 and above are kept, so UTF-8 text keeps its non-ASCII characters
    // and only C0 controls and DEL are replaced.
    std::string out(text);
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return out;
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Writes two upper-case digits per byte with no separator, high nibble first. The bytes 0x0A 0xFF
// give "0AFF", and an empty span gives "".
std::string hex(std::span<const std::uint8_t> bytes) {
    std::string out;
    for (const std::uint8_t b : bytes) {
        out += kHexDigits[b >> 4];
        out += kHexDigits[b & 0x0F];
    }
    return out;
}

// prefix followed by text (GCC 12 warns falsely about `"..." + string`).
std::string joined(std::string_view prefix, std::string_view text) {
    std::string out(prefix);
    out += text;
    return out;
}

// Makes a view over the caller's bytes without copying, so it is usable only while those bytes
// live. Each caller here copies the result into a string at once.
std::string_view as_text(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A directoryName of an alternative name or a constraint, which the record
// keeps as bytes: its attributes in order, string values as they are and
// others as '#' and hex.
std::string directory_text(std::span<const std::uint8_t> name) {
    // der_get reports offsets as positions within this view, which is why name.subspan below can
    // use type.content and value.content directly.
    const CertView view{name.data(), name.size()};
    DerElement sequence;
    if (!der_get(view, 0, der::kSequence, &sequence))
        return "?";
    std::string out;
    for (std::uint64_t p = sequence.content; p < sequence.end();) {
        DerElement rdn;
        // On a malformed element the text built so far is kept, and "?" marks where reading
        // stopped, e.g. "CN=x, ?".
        if (!der_get(sequence.inside, p, der::kSet, &rdn))
            return out + "?";
        for (std::uint64_t q = rdn.content; q < rdn.end();) {
            DerElement atv, type, value;
            if (!der_get(rdn.inside, q, der::kSequence, &atv) ||
                !der_get(atv.inside, atv.content, der::kOid, &type) ||
                !der_get(atv.inside, type.end(), &value))
                return out + "?";
            // q equals rdn.content only for the first attribute of a set. So sets are separated by
            // ", ", and the attributes inside a multi-valued set by " + ".
            if (!out.empty())
                out += q == rdn.content ? ", " : " + ";
            out += attribute_name(name.subspan(type.content, type.length));
            out += '=';
            const auto bytes = name.subspan(value.content, value.length);
            // Values with one of these five tags are printed as text. Any other tag shows as '#'
            // followed by the hex of its content bytes.
            const bool text = value.tag == 0x0C || value.tag == 0x13 || value.tag == 0x16 ||
                              value.tag == 0x14 || value.tag == 0x1A;
            out += text ? one_line(as_text(bytes)) : joined("#", hex(bytes));
            q = atv.end();
        }
        p = rdn.end();
    }
    // Returns "(empty)" when the outer sequence holds no attributes at all.
    return out.empty() ? "(empty)" : out;
}

// Writes exactly `digits` characters, zero-padded on the left, e.g. 7 with 2 digits gives "07". A
// wider value loses its high digits (12345 with 4 gives "2345"), and the value must not be
// negative.
void put_digits(std::string& text, std::int64_t value, int digits) {
    std::string part(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value /= 10)
        part[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    text += part;
}

// Reads exactly `count` digits at *pos.
bool digits(std::string_view text, std::size_t* pos, std::size_t count, int* value) {
    // Fails without moving *pos or setting *value when fewer than count characters remain or any
    // of them is not a decimal digit. This lets callers chain calls with || and stop at the first
    // failure.
    if (*pos + count > text.size())
        return false;
    int v = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[*pos + i];
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    *pos += count;
    *value = v;
    return true;
}

// Consumes one character if it is any of `choices`. For example, "Tt " accepts 'T', 't' or a
// space.
bool expect(std::string_view text, std::size_t* pos, std::string_view choices) {
    if (*pos >= text.size() || choices.find(text[*pos]) == std::string_view::npos)
        return false;
    ++*pos;
    return true;
}

} // namespace

// Each subidentifier is base-128, with the high bit set on every byte but its last. Content whose
// final byte has that bit set would leave a component unfinished, so it is refused up front.
std::string oid_text(std::span<const std::uint8_t> content) {
    if (content.empty() || (content.back() & 0x80) != 0)
        return "?";
    std::string out;
    std::uint64_t value = 0;
    bool first = true;
    for (std::size_t i = 0; i < content.size(); ++i) {
        const std::uint8_t b = content[i];
        // A component that starts with 0x80 adds only a zero group. That is a non-minimal
        // encoding, so it is refused.
        if (value == 0 && b == 0x80) // a component must not start with padding
            return "?";
        // One more 7-bit shift would push bits past 64. So an oversized component gives "?" rather
        // than a wrong number.
        if (value > (UINT64_MAX >> 7))
            return "?";
        value = (value << 7) | (b & 0x7Fu);
        if (b & 0x80)
            continue;
        if (first) {
            // The first subidentifier packs two arcs as 40*X+Y, with X at most 2. For example, 85
            // gives "2.5" and 39 gives "0.39". For arc 2, everything past 80 goes to the second
            // arc, so 999 gives "2.919".
            const std::uint64_t arc = value < 40 ? 0 : value < 80 ? 1 : 2;
            out = std::to_string(arc);
            out += '.';
            out += std::to_string(value - 40 * arc);
            first = false;
        } else {
            out += '.';
            out += std::to_string(value);
        }
        // Resetting to zero makes the next byte start a new component; the padding check above
        // depends on this zero.
        value = 0;
    }
    return out;
}

// Shows attributes in the order stored. Neighbours with the same rdn value belong to one
// multi-valued RDN and are joined by " + ", others by ", ". Non-string values fall back to '#'
// plus the hex of their bytes.
std::string name_text(const x509::Certificate& cert, const x509::Name& name) {
    if (name.attributes.empty())
        return "(empty)";
    std::string out;
    for (std::size_t i = 0; i < name.attributes.size(); ++i) {
        const x509::NameAttribute& a = name.attributes[i];
        if (i > 0)
            out += a.rdn == name.attributes[i - 1].rdn ? " + " : ", ";
        out += attribute_name(cert.bytes(a.type));
        out += '=';
        out += a.is_string ? one_line(a.text) : joined("#", hex(cert.bytes(a.value)));
    }
    return out;
}

namespace {

// Each byte becomes two hex digits with colons between bytes, so a 32-byte digest gives 95
// characters.
std::string colon_digest(std::span<const std::uint8_t> digest) {
    std::string out;
    for (std::size_t i = 0; i < digest.size(); ++i) {
        if (i > 0)
            out += ':';
        out += kHexDigits[digest[i] >> 4];
        out += kHexDigits[digest[i] & 0x0F];
    }
    return out;
}

} // namespace

std::string fingerprint_text(std::span<const std::uint8_t> der) {
    std::array<std::uint8_t, 32> digest{};
    // The hash takes a 32-bit length, so larger inputs are refused rather than truncated. An empty
    // input or a nonzero status from the hash also gives "?".
    if (der.empty() || der.size() > UINT32_MAX ||
        SHA2_BufferHash(der.data(), static_cast<std::uint32_t>(der.size()), 256, digest.data()) !=
            0)
        return "?";
    return colon_digest(digest);
}

std::string fingerprint_text(const x509::Certificate& cert) {
    return fingerprint_text(std::span<const std::uint8_t>(cert.der));
}

// Makes the same checks as fingerprint_text, but with a 20-byte digest, so the text has 59
// characters.
std::string sha1_fingerprint_text(std::span<const std::uint8_t> der) {
    std::array<std::uint8_t, 20> digest{};
    if (der.empty() || der.size() > UINT32_MAX ||
        SHA1_BufferHash(der.data(), static_cast<std::uint32_t>(der.size()), digest.data()) != 0)
        return "?";
    return colon_digest(digest);
}

std::string time_text(std::int64_t seconds) {
    using namespace std::chrono;
    // Certificates hold years 0000 to 9999; nothing else is shown.
    constexpr std::int64_t kFirst = -62167219200; // 0000-01-01T00:00:00Z
    constexpr std::int64_t kLast = 253402300799;  // 9999-12-31T23:59:59Z
    // Times outside 0000..9999 are clamped, so 10^12 seconds prints as 9999-12-31T23:59:59Z rather
    // than a five-digit year.
    seconds = seconds < kFirst ? kFirst : seconds > kLast ? kLast : seconds;
    // Rounds toward minus infinity so that rest stays within 0..86399 for times before 1970. For
    // example, -1 gives day_count -1 and rest 86399, which prints as 1969-12-31T23:59:59Z.
    const std::int64_t day_count = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    const std::int64_t rest = seconds - day_count * 86400;
    // sys_days counts days from 1970-01-01, so the calendar date comes straight from day_count.
    const year_month_day date{sys_days{days{day_count}}};
    std::string out;
    const int year = static_cast<int>(date.year());
    if (year < 0)
        out += '-';
    put_digits(out, year < 0 ? -year : year, 4);
    out += '-';
    put_digits(out, static_cast<unsigned>(date.month()), 2);
    out += '-';
    put_digits(out, static_cast<unsigned>(date.day()), 2);
    out += 'T';
    // rest is below 86400, so the hour is 0..23 and always fits in two digits.
    put_digits(out, rest / 3600, 2);
    out += ':';
    put_digits(out, rest / 60 % 60, 2);
    out += ':';
    put_digits(out, rest % 60, 2);
    out += 'Z';
    return out;
}

bool parse_time(std::string_view text, std::int64_t* seconds) {
    std::size_t pos = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // Every field has a fixed width. "2027-1-01T..." fails because digits needs exactly two
    // characters for the month.
    if (!digits(text, &pos, 4, &year) || !expect(text, &pos, "-") ||
        !digits(text, &pos, 2, &month) || !expect(text, &pos, "-") ||
        !digits(text, &pos, 2, &day) || !expect(text, &pos, "Tt ") ||
        !digits(text, &pos, 2, &hour) || !expect(text, &pos, ":") ||
        !digits(text, &pos, 2, &minute) || !expect(text, &pos, ":") ||
        !digits(text, &pos, 2, &second))
        return false;
    // A fraction needs at least one digit and is skipped without rounding, so "...:59.999Z" reads
    // as second 59.
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9')
            ++pos;
        if (pos == start)
            return false;
    }
    std::int64_t offset = 0;
    if (expect(text, &pos, "Zz")) {
    } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const bool minus = text[pos] == '-';
        ++pos;
        int oh = 0, om = 0;
        if (!digits(text, &pos, 2, &oh) || !expect(text, &pos, ":") ||
            !digits(text, &pos, 2, &om) || oh > 23 || om > 59)
            return false;
        // The offset says how far local time is ahead of UTC, so it is subtracted below.
        // "2027-01-01T02:00:00+02:00" gives the same seconds as "2027-01-01T00:00:00Z".
        offset = (oh * 3600 + om * 60) * (minus ? -1 : 1);
    } else {
        return false;
    }
    // Any character left after the zone, even a space, makes the whole text invalid.
    if (pos != text.size())
        return false;
    using namespace std::chrono;
    // A four-digit year is 0..9999. Year 0 builds a valid date here and is refused below by the
    // year < 1 check.
    const year_month_day date{std::chrono::year{year},
                              std::chrono::month{static_cast<unsigned>(month)},
                              std::chrono::day{static_cast<unsigned>(day)}};
    // A leap second (60) is read as the last second of its minute.
    if (year < 1 || !date.ok() || hour > 23 || minute > 59 || second > 60)
        return false;
    if (second == 60)
        second = 59;
    // days are counted from 1970, so the result is negative only for earlier dates. Even year 0001
    // stays near -6.2e10 seconds, far inside int64.
    const std::int64_t day_count = sys_days{date}.time_since_epoch().count();
    *seconds = day_count * 86400 + hour * 3600 + minute * 60 + second - offset;
    return true;
}

// Chooses the text form by kind. DNS, email and URI values are printed raw through one_line,
// without any syntax check.
std::string general_name_text(const x509::Certificate& cert, const x509::GeneralName& name) {
    const auto bytes = cert.bytes(name.value);
    switch (name.kind) {
    case x509::GeneralNameKind::dns:
        return joined("DNS:", one_line(as_text(bytes)));
    case x509::GeneralNameKind::rfc822:
        return joined("email:", one_line(as_text(bytes)));
    case x509::GeneralNameKind::uri:
        return joined("URI:", one_line(as_text(bytes)));
    case x509::GeneralNameKind::ip: {
        // A name-constraint subtree: address and mask.
        if (bytes.size() == 8 || bytes.size() == 32) {
            const std::size_t half = bytes.size() / 2;
            return joined("IP:", ip_address_text(bytes.first(half)) + "/" +
                                     ip_address_text(bytes.subspan(half)));
        }
        const std::string text = ip_address_text(bytes);
        // When ip_address_text gives no text, the bytes are shown as '#' and hex so the entry
        // stays visible.
        return joined("IP:", (text.empty() ? joined("#", hex(bytes)) : text));
    }
    case x509::GeneralNameKind::directory:
        return joined("DirName:", directory_text(bytes));
    case x509::GeneralNameKind::registered_id:
        return joined("RID:", oid_text(bytes));
    case x509::GeneralNameKind::other_name:
        // These three kinds are shown by kind alone; their contents are not read.
        return "othername";
    case x509::GeneralNameKind::x400:
        return "X400Name";
    case x509::GeneralNameKind::edi_party:
        return "EdiPartyName";
    }
    // Reached only for a kind value outside the cases handled above.
    return "?";
}

std::string alt_names_text(const x509::Certificate& cert) {
    // out starts as "[", so a size above 1 means an entry is already present and a separator is
    // needed.
    std::string out = "[";
    for (const x509::GeneralName& name : cert.extensions.subject_alt_name) {
        if (out.size() > 1)
            out += ", ";
        out += general_name_text(cert, name);
    }
    return out + "]";
}

} // namespace pathval
