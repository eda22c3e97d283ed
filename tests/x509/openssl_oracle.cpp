/*
 * Works out what the certificate viewer should display by running the openssl command line on a
 * PEM file and parsing its text report, then compares that with the values the viewer showed.
 * parse_report walks the report line by line and hands name blocks to read_name and hex dumps to
 * hex_lines. Those two read ahead, then rewind the stream, so the main loop sees the line that
 * stopped them. Values are put into the viewer's forms on the way: dates are reordered, hex is
 * upper-cased, algorithm and curve names go through tables, and IP addresses are normalised by the
 * C library. compare_fields then checks each field and moves differences that a known display rule
 * accounts for into a separate list.
 */
#include "openssl_oracle.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

#include "openssl_kit.h"

namespace {

// The six name attributes Expected keeps, in the order of its issuer and subject arrays. read_name
// and compare_fields both index by this order.
const char* const kNameKeys[6] = {"C", "ST", "L", "O", "OU", "CN"};

// A string of only blanks gives an empty string before substr could be reached with npos.
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    return s.substr(first, s.find_last_not_of(" \t") + 1 - first);
}

bool starts_with(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

std::string upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// "2000-05-30 10:48:38Z" -> "30/05/2000 10:48:38"
std::string iso_to_display(const std::string& iso) {
    // Shorter text cannot hold the fields taken below, so it is returned with a leading ? and the
    // comparison reports it.
    if (iso.size() < 19)
        return "?" + iso;
    // Day, month, year and time are picked by position in the iso_8601 form, and the trailing Z is
    // dropped.
    return iso.substr(8, 2) + "/" + iso.substr(5, 2) + "/" + iso.substr(0, 4) + " " +
           iso.substr(11, 8);
}

// The names in the -nameopt sep_multiline,sname,space_eq block, applying
// the viewer's rules: last non-empty occurrence wins; a multi-valued RDN
// ends the name after its first attribute.
void read_name(std::istringstream& in, std::string* values, bool* multi_valued) {
    std::string line;
    // mark is the position after the last name line taken. On return the stream goes back to it,
    // so parse_report reads again the line that ended the loop.
    std::streampos mark = in.tellg();
    while (std::getline(in, line) && starts_with(line, "    ") &&
           line.find(" = ") != std::string::npos) {
        mark = in.tellg();
        // For an RDN of several attributes joined by " + ", only the text before the first join is
        // read and reading stops. Later lines of this name are left to parse_report, whose
        // branches match none of them.
        const bool multi = line.find(" + ") != std::string::npos;
        std::string first = trim(multi ? line.substr(0, line.find(" + ")) : line);
        const std::string key = first.substr(0, first.find(" = "));
        const std::string value = first.substr(first.find(" = ") + 3);
        // Keys outside the six are ignored. An empty value leaves an earlier one in place, and a
        // later non-empty one replaces it, so CN = a then CN = b gives b.
        for (int i = 0; i < 6; ++i)
            if (key == kNameKeys[i] && !value.empty())
                values[i] = value;
        if (multi) {
            *multi_valued = true;
            break;
        }
    }
    // getline at the end of the text sets failbit, and seekg does nothing while it is set, so the
    // flags are cleared first.
    in.clear();
    in.seekg(mark);
}

// Joins the colon-separated hex dump after the current line, such as "00:c3:a1:" then "5f", into
// "00C3A15F". It stops at the first blank line or line with any other character and rewinds to
// just before it.
std::string hex_lines(std::istringstream& in) {
    std::string hex;
    std::string line;
    std::streampos mark = in.tellg();
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        // A byte count that does not fill the last line leaves it one lone
        // byte without a colon.
        if (t.empty() || t.find_first_not_of("0123456789abcdefABCDEF:") != std::string::npos)
            break;
        mark = in.tellg();
        for (char c : t)
            if (c != ':')
                hex += c;
    }
    in.clear();
    in.seekg(mark);
    return upper(hex);
}

// openssl prints IPv6 addresses uncompressed and in upper case; the C
// library's inet_ntop gives the canonical text to compare with.
std::string libc_address_text(const std::string& text) {
    unsigned char bytes[16];
    char out[INET6_ADDRSTRLEN];
    // Text with a colon is taken as IPv6 and anything else as IPv4. Text either call rejects comes
    // back in parentheses, so it shows as a mismatch. For example, 0:0:0:0:0:0:0:1 becomes ::1.
    const int family = text.find(':') == std::string::npos ? AF_INET : AF_INET6;
    if (inet_pton(family, text.c_str(), bytes) != 1 ||
        inet_ntop(family, bytes, out, sizeof out) == nullptr)
        return "(" + text + ")";
    return out;
}

// Maps the algorithm names openssl prints to the viewer's wording. parse_report marks a name
// missing here with a leading ? so it cannot pass unnoticed.
const std::map<std::string, std::string>& signature_names() {
    static const std::map<std::string, std::string> names = {
        {"md2WithRSAEncryption", "RSA with MD2 (PKCS#1)"},
        {"md4WithRSAEncryption", "RSA with MD4 (PKCS#1)"},
        {"md5WithRSAEncryption", "RSA with MD5 (PKCS#1)"},
        {"sha1WithRSAEncryption", "RSA with SHA1 (PKCS#1)"},
        {"sha224WithRSAEncryption", "RSA with SHA224 (PKCS#1)"},
        {"sha256WithRSAEncryption", "RSA with SHA256 (PKCS#1)"},
        {"sha384WithRSAEncryption", "RSA with SHA384 (PKCS#1)"},
        {"sha512WithRSAEncryption", "RSA with SHA512 (PKCS#1)"},
        {"rsassaPss", "RSA-PSS (PKCS#1)"},
        {"ecdsa-with-SHA1", "ECDSA with SHA1"},
        {"ecdsa-with-SHA224", "ECDSA with SHA224"},
        {"ecdsa-with-SHA256", "ECDSA with SHA256"},
        {"ecdsa-with-SHA384", "ECDSA with SHA384"},
        {"ecdsa-with-SHA512", "ECDSA with SHA512"},
        {"dsaWithSHA1", "DSA with SHA1"},
        {"dsa_with_SHA224", "DSA with SHA224 (PKCS#1)"},
        {"dsa_with_SHA256", "DSA with SHA256 (PKCS#1)"},
        {"ED25519", "EdDSA with Curve25519"},
        {"ED448", "EdDSA with Curve448"},
    };
    return names;
}

struct CurveText {
    const char* curve;
    const char* size;
};

// Only these four curves are known. For any other ASN1 OID, the expected curve and key size stay
// empty.
const std::map<std::string, CurveText>& curve_names() {
    static const std::map<std::string, CurveText> names = {
        {"prime256v1", {"P-256 (NIST)", "2 x 256 bits"}},
        {"secp224r1", {"P-224 (NIST)", "2 x 224 bits"}},
        {"secp384r1", {"P-384 (NIST)", "2 x 384 bits"}},
        {"secp521r1", {"P-521 (NIST)", "2 x 521 bits"}},
    };
    return names;
}

// sep_multiline puts each RDN on its own indented line under a bare subject= or issuer= line.
// sname and space_eq give the "CN = value" form that read_name expects, and iso_8601 gives the
// dates that iso_to_display reorders.
constexpr char kReportOptions[] = "-noout -subject -issuer -serial -dates -dateopt iso_8601 "
                                  "-nameopt sep_multiline,utf8,sname,space_eq -text";

// Declared here because expected_from_openssl, defined before it, calls it.
Expected parse_report(const std::string& text);

} // namespace

Expected expected_from_openssl(const std::string& path) {
    return parse_report(kit_x509(path, kReportOptions));
}

std::vector<Expected> expected_from_openssl(const std::vector<std::string>& paths) {
    // The marker is echoed ahead of each report, and the output is cut at each marker. A chunk
    // with no report text gives an Expected with every field empty.
    static constexpr char kSeparator[] = "@@@ next certificate @@@\n";
    std::string script;
    for (const std::string& path : paths)
        script += std::string("echo '") + "@@@ next certificate @@@" + "'; " + CERTIVANE_OPENSSL +
                  " x509 -in " + shell_quote(path) + " " + kReportOptions + "; ";
    const std::string all = run_command(script);
    std::vector<Expected> reports;
    std::size_t at = all.find(kSeparator);
    while (at != std::string::npos) {
        // sizeof counts the terminating NUL, hence the -1, so start is the first character after
        // the marker and its newline.
        const std::size_t start = at + sizeof kSeparator - 1;
        const std::size_t next = all.find(kSeparator, start);
        reports.push_back(parse_report(
            all.substr(start, next == std::string::npos ? std::string::npos : next - start)));
        at = next;
    }
    return reports;
}

namespace {

Expected parse_report(const std::string& text) {
    Expected e;
    std::istringstream in(text);
    std::string line;
    // A single flag serves both names: a multi-valued RDN in either one adds the rule once at the
    // end.
    bool multi = false;
    bool in_data = false;
    // The modulus, exponent, point and curve lines are read only for the matching key type. A key
    // of any other type leaves those fields and key_algorithm empty.
    bool is_rsa = false;
    bool is_ec = false;
    while (std::getline(in, line)) {
        const std::string t = trim(line);
        if (line == "subject=") {
            read_name(in, e.subject, &multi);
        } else if (line == "issuer=") {
            read_name(in, e.issuer, &multi);
        } else if (starts_with(line, "serial=")) {
            e.serial = upper(line.substr(7));
        } else if (starts_with(line, "notBefore=")) {
            e.not_before = iso_to_display(line.substr(10));
        } else if (starts_with(line, "notAfter=")) {
            e.not_after = iso_to_display(line.substr(9));
        } else if (t == "Data:") {
            in_data = true;
        } else if (starts_with(t, "Version: 3 ")) {
            e.version = "3";
        } else if (in_data && starts_with(t, "Signature Algorithm: ") && e.algorithm.empty()) {
            const auto found = signature_names().find(t.substr(21));
            e.algorithm = found == signature_names().end() ? "?" + t.substr(21) : found->second;
        } else if (starts_with(t, "Public Key Algorithm: ")) {
            const std::string name = t.substr(22);
            is_rsa = name == "rsaEncryption";
            is_ec = name == "id-ecPublicKey";
            if (is_rsa)
                e.key_algorithm = "RSA Encryption (PKCS#1)";
            if (is_ec)
                e.key_algorithm = "Elliptic-Curve Encryption";
        } else if (is_rsa && starts_with(t, "Public-Key: (")) {
            // "Public-Key: (2048 bit)" gives "2048 bits". An EC key's line of the same form is
            // skipped, and its size comes from the curve table.
            e.bit_size = t.substr(13, t.find(' ', 13) - 13) + " bits";
        } else if (is_rsa && (t == "Modulus:")) {
            e.modulus = hex_lines(in);
            // openssl prints a 00 byte ahead of a modulus whose top bit is set. One such byte is
            // removed here.
            if (starts_with(e.modulus, "00"))
                e.modulus = e.modulus.substr(2);
        } else if (is_rsa && starts_with(t, "Exponent: ")) {
            // "Exponent: 65537 (0x10001)" gives "10001", which is padded to "010001" so it reads
            // as whole bytes.
            const auto open = t.find("(0x");
            std::string hex = upper(t.substr(open + 3, t.find(')') - open - 3));
            if (hex.size() % 2)
                hex = "0" + hex;
            e.public_key = hex;
        } else if (is_ec && t == "pub:") {
            const std::string hex = hex_lines(in);
            // The point's first byte is set apart by a space, so 04AB... becomes 04 AB....
            e.public_key = hex.substr(0, 2) + " " + hex.substr(2);
        } else if (is_ec && starts_with(t, "ASN1 OID: ")) {
            const auto found = curve_names().find(t.substr(10));
            if (found != curve_names().end()) {
                e.curve = found->second.curve;
                e.bit_size = found->second.size;
            }
        } else if (starts_with(t, "X509v3 Subject Alternative Name:")) {
            std::getline(in, line);
            std::istringstream names(trim(line));
            std::string entry;
            while (std::getline(names, entry, ',')) {
                entry = trim(entry);
                std::string name;
                if (starts_with(entry, "DNS:"))
                    name = entry.substr(4);
                else if (starts_with(entry, "email:"))
                    name = entry.substr(6);
                else if (starts_with(entry, "IP Address:"))
                    name = libc_address_text(entry.substr(11));
                else
                    break;
                if (!name.empty())
                    e.alt_names += name + "; ";
            }
        }
    }
    if (multi)
        e.rules.push_back("a multi-valued RDN ends the name after its first attribute");
    return e;
}

} // namespace

Comparison compare_fields(const Shown& shown, const Expected& e) {
    Comparison c;
    // The rules parse_report already applied start the explained list. check then adds "name:
    // [shown] | [expected]" for each field that differs.
    c.explained = e.rules;
    const auto check = [&](const char* field, const std::string& got, const std::string& want) {
        if (got != want)
            c.mismatches.push_back(std::string(field) + ": [" + got + "] | [" + want + "]");
    };
    check("version", shown.version.value, e.version);
    // A leading 00 content byte of a positive INTEGER is shown like any other
    // byte; openssl prints the value.
    if (shown.serial.value != e.serial && shown.serial.value == "00" + e.serial) {
        c.explained.emplace_back("serial number: its leading 00 content byte is shown");
    } else {
        check("serial", shown.serial.value, e.serial);
    }
    check("algorithm", shown.algorithm.value, e.algorithm);
    check("notBefore", shown.not_before.value, e.not_before);
    check("notAfter", shown.not_after.value, e.not_after);
    for (int i = 0; i < 6; ++i) {
        check((std::string("issuer ") + kNameKeys[i]).c_str(), shown.issuer[i].value, e.issuer[i]);
        check((std::string("subject ") + kNameKeys[i]).c_str(), shown.subject[i].value,
              e.subject[i]);
    }
    check("key algorithm", shown.key_algorithm.value, e.key_algorithm);
    check("key size", shown.bit_size.value, e.bit_size);
    // The same leading-00 rule applies to the public key value; for RSA this is the exponent, so
    // shown 00010001 against expected 010001 is explained.
    if (shown.public_key.value != e.public_key && shown.public_key.value == "00" + e.public_key) {
        c.explained.emplace_back("public exponent: its leading 00 content byte is shown");
    } else {
        check("public key", shown.public_key.value, e.public_key);
    }
    check("modulus", shown.modulus.value, e.modulus);
    check("curve", shown.curve.value, e.curve);
    check("alternative names", shown.alt_names.value, e.alt_names);
    return c;
}
