/*
 * Turns the leading certificate fields into display text: the version byte, the serial bytes as
 * hexadecimal, the signature algorithm OID through the table lookup, and both validity times. Each
 * decoder reads from the CertView at *pos and writes to its Field; only validity_time_parsef moves
 * the cursor. Times pass through time_text, which accepts only the all-digit forms ending in Z and
 * writes the day first.
 */
#include "x509/read/header_decoders.h"

#include <span>
#include <string>

#include "der/der_tags.h"
#include "der/sig_algs.h"
#include "x509/read/hex_text.h"

namespace {

using der::kGeneralizedTime;
using der::kUtcTime;

// cert_has bounds the read; every byte but the last must be a digit and the last must be 'Z'.
bool digits_then_z(CertView cert, std::uint64_t pos, std::uint64_t length) {
    if (!cert_has(cert, pos, length))
        return false;
    for (std::uint64_t i = 0; i + 1 < length; ++i)
        if (cert.data[pos + i] < '0' || cert.data[pos + i] > '9')
            return false;
    return cert.data[pos + length - 1] == 'Z';
}

// The time whose content starts at pos, with the given tag and content
// length, as DD/MM/YYYY hh:mm:ss; empty when it is neither a UTCTime
// YYMMDDhhmmssZ nor a GeneralizedTime YYYYMMDDhhmmssZ.
std::string time_text(CertView cert, std::uint64_t pos, std::uint8_t tag, std::uint64_t length) {
    std::string year;
    std::uint64_t rest = 0; // offset of MMDDhhmmss
    // A 13-byte UTCTime has a two-digit year, which y0 decides: 4x gives 20 in front, 5x gives 19.
    if (tag == kUtcTime && length == 13 && digits_then_z(cert, pos, 13)) {
        const char y0 = static_cast<char>(cert.data[pos]);
        // Two-digit years 50 to 99 are 1950 to 1999, 00 to 49 are 2000 to 2049.
        const char y1 = static_cast<char>(cert.data[pos + 1]);
        year = {y0 >= '5' ? '1' : '2', y0 >= '5' ? '9' : '0', y0, y1};
        rest = pos + 2;
    } else if (tag == kGeneralizedTime && length == 15 && digits_then_z(cert, pos, 15)) {
        year = cert_text(cert, pos, 4);
        rest = pos + 4;
    } else {
        return {};
    }
    const auto pair = [&](std::uint64_t at) { return cert_text(cert, rest + at, 2); };
    // rest points at the month, so pair(0) is the month, pair(2) the day, and pair(4), pair(6),
    // pair(8) the hour, minute and second.
    return pair(2) + "/" + pair(0) + "/" + year + " " + pair(4) + ":" + pair(6) + ":" + pair(8);
}

} // namespace

int version_parsef(Field& edit, CertView cert, std::uint64_t* pos) {
    // The INTEGER value 2 stands for v3, and the field shows 3.
    if (!cert_has(cert, *pos, 1) || cert.data[*pos] != 2)
        return kCertNotVersion3;
    edit.setText(std::to_string(3));
    return 0;
}

void serial_number_parsef(Field& edit, std::uint64_t count, CertView cert, std::uint64_t* pos) {
    std::string text;
    append_hex_upper(&text, cert, *pos, count);
    edit.setText(text);
}

void sign_alg_parsef(Field& edit, std::uint64_t oid_length, CertView cert, std::uint64_t* pos) {
    // Only OID content lengths 3, 7, 8 and 9 are looked up; any other length shows UNKNOWN.
    if (oid_length != 3 && oid_length != 7 && oid_length != 8 && oid_length != 9) {
        edit.setText("UNKNOWN");
        return;
    }
    if (cert_has(cert, *pos, oid_length)) {
        if (const x509::SigAlgDetails* row = x509::sig_alg_by_oid({cert.data + *pos, oid_length})) {
            edit.setText(row->display);
            return;
        }
    }
    // An unmatched 8- or 9-byte OID shows its length in the text.
    if (oid_length == 8)
        edit.setText("SIZE 8 BUT UNKNOWN");
    if (oid_length == 9)
        edit.setText("SIZE 9 BUT UNKNOWN");
}

void validity_time_parsef(Field& not_before, Field& not_after, CertView cert, std::uint64_t* pos) {
    // The tag and length bytes just before each time tell its kind and length.
    std::uint64_t p = *pos;
    // The guard keeps the reads of the two header bytes before p inside the view.
    if (p < 2 || !cert_has(cert, p - 2, 2))
        return;
    // The length byte is taken as the short form, for example 17 0D for a 13-byte UTCTime.
    const std::uint64_t before_length = cert.data[p - 1];
    not_before.setText(time_text(cert, p, cert.data[p - 2], before_length));

    p += before_length;
    if (!cert_has(cert, p, 2)) {
        *pos = cert.size;
        return;
    }
    const std::uint8_t after_tag = cert.data[p];
    const std::uint64_t after_length = cert.data[p + 1];
    p += 2;
    *pos = p;
    not_after.setText(time_text(cert, p, after_tag, after_length));
}
