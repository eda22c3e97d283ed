// The writer round trip. Fuzzed subject texts, up to six alternative names,
// scheme, CA flag, validity and serial go through the certificate writer
// with a fixed test key; a certificate it builds must keep to strict DER and
// read back in our reader with the same fields, and a refusal must have its
// documented reason.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "codec/hex.h"
#include "der_strict.h"
#include "temp_dir.h"
#include "x509/read/cert_walk.h"
#include "x509/read/ip_text.h"
#include "x509/read/string_fields.h"
#include "x509/write/cert_extensions.h"
#include "x509/write/name_builder.h"
#include "x509/write/result_codes.h"
#include "x509/write/self_signed.h"
#include "x509/write/serial_number.h"
#include "x509/write/sign_alg.h"
#include "x509/write/signed_structure.h"

namespace {

constexpr std::size_t kKeyBytes = 256;

struct TestKey {
    std::uint8_t modulus[kKeyBytes] = {};
    std::uint8_t private_exponent[kKeyBytes] = {};
    std::uint8_t public_exponent[32] = {0x01, 0x00, 0x01};
};

TestKey& key() {
    static TestKey k;
    return k;
}

// The hexadecimal value after `name` on its line, little-endian into out.
void load_field(const std::string& file, const std::string& name, std::uint8_t* out) {
    const std::size_t at = file.find(name + " ");
    if (at == std::string::npos)
        std::abort();
    std::string digits = file.substr(at + name.size() + 1);
    digits = digits.substr(0, digits.find('\n'));
    std::vector<std::uint8_t> big(digits.size() / 2 + 1);
    if (HexaToChar(digits.c_str(), big.data()) != 0)
        std::abort();
    big.resize((digits.size() + 1) / 2);
    while (big.size() > kKeyBytes && big.front() == 0)
        big.erase(big.begin());
    if (big.size() != kKeyBytes)
        std::abort();
    for (std::size_t i = 0; i < kKeyBytes; ++i)
        out[i] = big[kKeyBytes - 1 - i];
}

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "writer round trip: %s\n", what);
        __builtin_trap();
    }
}

// The window hands over zero-terminated texts: nothing after a zero byte.
std::string c_text(std::string text) {
    return text.substr(0, text.find('\0'));
}

// What the viewer shows for one name the writer took: DNS and e-mail names
// as typed, an IP address in its usual text, which the writer must read
// back as the same address.
std::string shown_name(const std::string& name) {
    der_builder general;
    require(general_name(name, &general) && general.size() >= 2, "an accepted name is written");
    if (general.bytes()[0] != der::kIpAddress)
        return name;
    const std::span<const std::uint8_t> address = general.bytes().subspan(2);
    const std::string text = ip_address_text(address);
    der_builder again;
    require(general_name(text, &again) && again.to_vector() == general.to_vector(),
            "an address shown as text is written as the same address");
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string file =
        certivane_fuzz::read_file(CERTIVANE_FUZZ_DIR "/fixtures/writer_key.txt");
    load_field(file, "modulus", key().modulus);
    load_field(file, "private", key().private_exponent);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const x509::SignScheme scheme =
        in.ConsumeBool() ? x509::SignScheme::pss : x509::SignScheme::pkcs1;
    const std::uint64_t is_ca = in.ConsumeBool() ? 1 : 0;
    // Signing with the RSA engine costs a hundred bodies: one input in eight
    // is signed, the others get a blank signature of the same size beside the
    // writer's body and identifier.
    const bool sign = (in.ConsumeIntegral<std::uint8_t>() & 7) == 0;
    const std::int32_t days = in.ConsumeBool() ? 0 : in.ConsumeIntegralInRange(-2, 3000000);
    const auto start = in.ConsumeIntegralInRange<std::int64_t>(0, 4102444800); // to 2100
    serial_time when;
    when.year = in.ConsumeIntegralInRange(1970, 2099);
    when.month = in.ConsumeIntegralInRange(1, 12);
    when.day = in.ConsumeIntegralInRange(1, 31);
    when.hour = in.ConsumeIntegralInRange(0, 23);
    when.minute = in.ConsumeIntegralInRange(0, 59);
    when.second = in.ConsumeIntegralInRange(0, 59);
    when.millisecond = in.ConsumeIntegralInRange(0, 999);
    std::uint32_t draw = in.ConsumeIntegral<std::uint32_t>();
    if (!serial_draw_usable(draw))
        draw = (draw & ~0xFFu) | (1u + (draw & 0x7Eu));
    require(serial_draw_usable(draw), "a draw with low byte 01..7F is usable");

    // The country box takes two characters (up to 8 bytes of UTF-8).
    std::string texts[6];
    texts[0] = c_text(in.ConsumeRandomLengthString(8));
    for (int i = 1; i < 6; ++i)
        texts[i] = c_text(in.ConsumeRandomLengthString());
    std::vector<std::string> names;
    const int name_boxes = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < name_boxes; ++i) {
        std::string name = c_text(in.ConsumeRandomLengthString());
        if (!name.empty())
            names.push_back(name); // empty boxes leave no gap
    }

    cert_input input;
    input.subject = {texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]};
    input.alt_names = names;
    input.modulus = key().modulus;
    input.private_exponent = key().private_exponent;
    input.public_exponent = key().public_exponent;
    input.key_bits = 2048;
    input.sign_scheme = scheme;
    input.is_ca = is_ca;
    input.validity_days = days;

    cert_validity validity;
    validity.not_before = utc_instant_from(static_cast<std::time_t>(start));
    if (!validity_end(validity.not_before, days, &validity.not_after)) {
        require(days < 0 || validity.not_before.year + days / 365 >= 9999 - 1,
                "a validity refused only when negative or past 9999");
        return 0;
    }
    std::uint8_t serial[12];
    serial_from_fields(when, draw, serial);

    bool texts_utf8 = true;
    for (const std::string& t : texts)
        texts_utf8 = texts_utf8 && is_utf8(t);
    bool names_valid = true;
    for (const std::string& n : names) {
        der_builder general;
        names_valid = names_valid && general_name(n, &general);
    }

    der_builder tbs;
    const std::int32_t tbs_rc = build_tbs_der(input, serial, validity, &tbs);
    if (!texts_utf8) {
        require(tbs_rc == kNameNotUtf8, "a text that is not UTF-8 is refused as such");
        return 0;
    }
    if (!names_valid) {
        require(tbs_rc == kAltNameInvalid, "a refused alternative name is reported as such");
        return 0;
    }
    require(tbs_rc == 0, "valid texts and names build a body");
    if (tbs.size() > kMaxSignedLength) {
        der_builder refused;
        require(build_certificate_der(input, serial, validity, &refused) == kSignInputTooLong,
                "a body over the signing limit is refused");
        return 0;
    }

    der_builder certificate;
    if (sign) {
        require(build_certificate_der(input, serial, validity, &certificate) == 0,
                "a body within the limit is signed");
    } else {
        der_builder algorithm;
        require(signature_algorithm(scheme, &algorithm), "both schemes have an identifier");
        const std::vector<std::uint8_t> blank(kKeyBytes, 0);
        certificate = der_seq(tbs, algorithm, der_bit_string(blank));
    }
    const std::vector<std::uint8_t> der = certificate.to_vector();
    const std::string problem = der_strict_problem(der.data(), der.size());
    if (!problem.empty()) {
        std::fprintf(stderr, "writer round trip: not strict DER: %s\n", problem.c_str());
        __builtin_trap();
    }

    Shown shown;
    CertWalk walk;
    require(walk_certificate(shown.fields(), CertView{der.data(), der.size()}, &walk) == 0,
            "the reader takes the certificate as version 3");
    require(walk.complete, "the reader reaches every field");
    require(shown.version.value == "3", "version 3 shows");
    require(shown.algorithm.value ==
                (scheme == x509::SignScheme::pss ? "RSA-PSS (PKCS#1)" : "RSA with SHA256 (PKCS#1)"),
            "the signature algorithm shows");
    for (int i = 0; i < 6; ++i) {
        require(shown.subject[i].value == texts[i], "each subject text reads back");
        require(shown.issuer[i].value == texts[i], "each issuer text reads back");
    }
    require(shown.bit_size.value == "2048 bits", "the key size shows");
    std::string expected_names;
    for (auto it = names.rbegin(); it != names.rend(); ++it) // the last name is written first
        expected_names += shown_name(*it) + "; ";
    static const bool verbose = std::getenv("CERTIVANE_FUZZ_VERBOSE") != nullptr;
    if (verbose)
        std::fprintf(stderr, "read back: CN \"%s\", names \"%s\"\n", shown.subject[5].value.c_str(),
                     shown.alt_names.value.c_str());
    require(shown.alt_names.value == expected_names, "the alternative names read back in order");
    return 0;
}
