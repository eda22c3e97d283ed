// Name texts and validity times of the record.

#include <cstddef>

#include "der/der_tags.h"
#include "x509/read/record_parse.h"
#include "x509/read/result_codes.h"

namespace x509::record {

namespace {

// Writes one code point as one to four UTF-8 bytes, chosen by its size: U+00E9 gives C3 A9, and
// U+1F600 gives F0 9F 98 80. The callers here pass only bounded values: a byte, a checked BMP unit
// or pair, or a checked UCS-4 value.
void put_utf8(std::uint32_t cp, std::string* out) {
    if (cp < 0x80) {
        out->push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

bool is_surrogate(std::uint32_t cp) {
    return cp >= 0xD800 && cp <= 0xDFFF;
}

// Well-formed UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing
// above U+10FFFF.
bool valid_utf8(std::span<const std::uint8_t> s) {
    // Each step reads one character. The lead byte fixes n, the count of continuation bytes, and
    // gives the top bits of the code point; each continuation byte then adds six bits.
    std::size_t i = 0;
    while (i < s.size()) {
        const std::uint8_t b = s[i];
        std::size_t n = 0;
        std::uint32_t cp = 0;
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            // C0 and C1 are left out because they could only start overlong two-byte forms of
            // ASCII, so two-byte forms need no range check below.
            n = 1;
            cp = b & 0x1Fu;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 2;
            cp = b & 0x0Fu;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 3;
            cp = b & 0x07u;
        } else {
            return false;
        }
        // i is below the size here, so this cannot wrap. A lone E2 as the last byte leaves 0 of
        // the 2 bytes it needs, and fails.
        if (s.size() - i - 1 < n)
            return false;
        for (std::size_t k = 1; k <= n; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3Fu);
        }
        // E0 80 80 decodes to 0, below 0x800, and is refused as overlong. ED A0 80 decodes to
        // 0xD800 and is refused as a surrogate.
        if ((n == 2 && cp < 0x800) || (n == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            is_surrogate(cp))
            return false;
        i += n + 1;
    }
    return true;
}

// PrintableString's letters, digits and " '()+,-./:=?". Like Go's reader,
// '*' and '&' are let through: real certificates (wildcard names, several
// roots) carry them in PrintableStrings.
bool printable(std::uint8_t c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case ' ':
    case '\'':
    case '(':
    case ')':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case '=':
    case '?':
    case '*':
    case '&':
        return true;
    default:
        return false;
    }
}

// There is no bounds check, so callers must fix the span's size first, as time_seconds does with
// its exact lengths.
bool digits(std::span<const std::uint8_t> s, std::size_t at, std::size_t count, int* value) {
    int v = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    *value = v;
    return true;
}

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
    // Counts from a year that starts in March, so the leap day ends the year, and groups years
    // into 400-year eras of 146097 days; subtracting 719468 makes 1970-01-01 day 0. For y 2000, m
    // 3, d 1: era 5, yoe 0 and doy 0, so the result is 730485 - 719468 = 11017.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// month must be 1..12, or kDays is read out of range; time_seconds checks the month before it
// calls this. February has 28 days in 1900 and 29 in 2000.
int days_in_month(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

} // namespace

// Any other tag returns false and leaves *type untouched; read_name then keeps the value as raw
// DER.
bool is_string_tag(std::uint8_t tag, StringType* type) {
    switch (tag) {
    case der::kUtf8String:
        *type = StringType::utf8;
        return true;
    case der::kPrintableString:
        *type = StringType::printable;
        return true;
    case der::kIa5String:
        *type = StringType::ia5;
        return true;
    case 0x14:
        *type = StringType::teletex;
        return true;
    case 0x1E:
        *type = StringType::bmp;
        return true;
    case 0x1C:
        *type = StringType::universal;
        return true;
    case 0x12:
        *type = StringType::numeric;
        return true;
    case 0x1A:
        *type = StringType::visible;
        return true;
    default:
        return false;
    }
}

// On false, text may already hold the characters decoded before the bad unit.
bool string_text(StringType type, std::span<const std::uint8_t> bytes, std::string* text) {
    text->clear();
    switch (type) {
    case StringType::utf8:
        if (!valid_utf8(bytes))
            return false;
        text->assign(bytes.begin(), bytes.end());
        return true;
    case StringType::printable:
    case StringType::ia5:
    case StringType::numeric:
    case StringType::visible:
        for (std::uint8_t c : bytes) {
            const bool ok = type == StringType::printable ? printable(c)
                            : type == StringType::ia5     ? c < 0x80
                            : type == StringType::numeric ? (c >= '0' && c <= '9') || c == ' '
                                                          : c >= 0x20 && c <= 0x7E;
            if (!ok)
                return false;
        }
        text->assign(bytes.begin(), bytes.end());
        return true;
    case StringType::teletex:
        // Read as ISO 8859-1, as most readers do: one byte, one character.
        for (std::uint8_t c : bytes)
            put_utf8(c, text);
        return true;
    case StringType::bmp:
        if (bytes.size() % 2 != 0)
            return false;
        for (std::size_t i = 0; i < bytes.size(); i += 2) {
            // Units are two bytes, high byte first. A high surrogate followed by a low one is
            // joined: D8 3D DE 00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired
            // surrogate is refused below.
            std::uint32_t cp = (std::uint32_t{bytes[i]} << 8) | bytes[i + 1];
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 3 < bytes.size()) {
                const std::uint32_t low = (std::uint32_t{bytes[i + 2]} << 8) | bytes[i + 3];
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            if (is_surrogate(cp))
                return false;
            put_utf8(cp, text);
        }
        return true;
    case StringType::universal:
        if (bytes.size() % 4 != 0)
            return false;
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            const std::uint32_t cp = (std::uint32_t{bytes[i]} << 24) |
                                     (std::uint32_t{bytes[i + 1]} << 16) |
                                     (std::uint32_t{bytes[i + 2]} << 8) | bytes[i + 3];
            if (cp > 0x10FFFF || is_surrogate(cp))
                return false;
            put_utf8(cp, text);
        }
        return true;
    }
    return false;
}

// Only the Z forms of exact length pass: 13 bytes for UTCTime and 15 for GeneralizedTime, so
// fractions or offsets fail on length. Two-digit years 50..99 become 19xx and 00..49 become 20xx,
// so 49 is 2049. A leap second (60) fails, and "700102000000Z" gives 86400.
bool time_seconds(std::uint8_t tag, std::span<const std::uint8_t> s, std::int64_t* out) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::size_t at = 0;
    if (tag == der::kUtcTime && s.size() == 13) {
        if (!digits(s, 0, 2, &year))
            return false;
        year += year >= 50 ? 1900 : 2000;
        at = 2;
    } else if (tag == der::kGeneralizedTime && s.size() == 15) {
        if (!digits(s, 0, 4, &year))
            return false;
        at = 4;
    } else {
        return false;
    }
    if (!digits(s, at, 2, &month) || !digits(s, at + 2, 2, &day) || !digits(s, at + 4, 2, &hour) ||
        !digits(s, at + 6, 2, &minute) || !digits(s, at + 8, 2, &second) || s[at + 10] != 'Z')
        return false;
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return false;
    *out = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return true;
}

// Fills not_before and then not_after from the SEQUENCE's first two elements. A slot with another
// tag gives kRecordWrongTag, and a time whose text time_seconds refuses gives kRecordBadTime;
// finish() then judges whatever is left. not_before may already be set when not_after fails.
std::int32_t read_validity(der::Reader& reader, std::int64_t* not_before, std::int64_t* not_after) {
    der::Tlv validity;
    if (const der::Fault f = reader.read(der::kSequence, &validity); f != der::Fault::none)
        return fault_code(f);
    der::Reader in = reader.inside(validity);
    for (std::int64_t* target : {not_before, not_after}) {
        der::Tlv time;
        if (const der::Fault f = in.read(&time); f != der::Fault::none)
            return fault_code(f);
        if (!time_seconds(time.tag, in.content(time), target))
            return time.tag == der::kUtcTime || time.tag == der::kGeneralizedTime ? kRecordBadTime
                                                                                  : kRecordWrongTag;
    }
    return fault_code(in.finish());
}

// out->der covers the whole Name before its contents are checked, and on a fault the attributes
// read so far stay in out. All attributes of one SET share its rdn index, counted from 0.
std::int32_t read_name(der::Reader& reader, Name* out) {
    der::Tlv name;
    if (const der::Fault f = reader.read(der::kSequence, &name); f != der::Fault::none)
        return fault_code(f);
    out->der = whole_span(name);
    out->attributes.clear();
    der::Reader rdns = reader.inside(name);
    for (std::uint32_t index = 0; !rdns.empty(); ++index) {
        der::Tlv set;
        if (const der::Fault f = rdns.read(der::kSet, &set); f != der::Fault::none)
            return fault_code(f);
        if (set.length == 0)
            return kRecordBadName; // a RelativeDistinguishedName holds at least one attribute
        der::Reader atvs = rdns.inside(set);
        while (!atvs.empty()) {
            der::Tlv atv, type, value;
            if (const der::Fault f = atvs.read(der::kSequence, &atv); f != der::Fault::none)
                return fault_code(f);
            der::Reader in = atvs.inside(atv);
            // Each AttributeTypeAndValue is an OID followed by one value of any tag. The first
            // fault, including one from finish(), ends the read.
            der::Fault f = in.read(der::kOid, &type);
            if (f == der::Fault::none)
                f = in.read(&value);
            if (f == der::Fault::none)
                f = in.finish();
            if (f != der::Fault::none)
                return fault_code(f);
            if (!der::valid_oid(in.content(type)))
                return kRecordBadOid;
            NameAttribute attribute;
            attribute.rdn = index;
            attribute.type = content_span(type);
            attribute.tag = value.tag;
            // A string value keeps its content span and its UTF-8 text; any other value keeps the
            // span of its whole TLV and an empty text.
            attribute.is_string = is_string_tag(value.tag, &attribute.string_type);
            if (attribute.is_string) {
                attribute.value = content_span(value);
                if (!string_text(attribute.string_type, in.content(value), &attribute.text))
                    return kRecordBadString;
            } else {
                attribute.value = whole_span(value);
            }
            out->attributes.push_back(std::move(attribute));
        }
    }
    return 0;
}

} // namespace x509::record
