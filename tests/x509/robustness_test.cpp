// Truncated and corrupted certificates: the walk must end cleanly on every
// one (run under the sanitizers), showing only what it could decode.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "openssl_kit.h"
#include "support/shown_walk.h"
#include "x509/read/header_decoders.h"

namespace {

std::vector<std::vector<std::uint8_t>> sample_certificates() {
    std::vector<std::string> paths = {
        kit_cert("rsa2048", "-subj '/C=FR/ST=Ile/L=Paris/O=Org/OU=Unit/CN=Test Server' -days 365 "
                            "-addext 'subjectAltName=DNS:a.example,DNS:b.example,IP:192.0.2.1'"),
        kit_cert("p384",
                 "-subj " + shell_quote("/C=FR/description=" + std::string(200, 'x') + "/CN=Long") +
                     " -days 20000 -addext subjectAltName=critical,DNS:only.example"),
        kit_cert("ed25519", "-subj /CN=Ed -days 3 -addext subjectAltName=DNS:ed.example"),
    };
    const std::string system_root = "/etc/ssl/certs/GlobalSign_Root_CA.pem";
    if (std::filesystem::exists(system_root))
        paths.push_back(system_root);
    std::vector<std::vector<std::uint8_t>> certs;
    for (const std::string& path : paths) {
        std::vector<std::uint8_t> der;
        const Shown full = walk_file(path, &der);
        EXPECT_TRUE(full.walk.complete) << path;
        certs.push_back(der);
    }
    return certs;
}

const std::vector<std::vector<std::uint8_t>>& samples() {
    static const auto certs = sample_certificates();
    return certs;
}

bool starts_with(const std::string& s, const std::string& prefix) {
    return s.rfind(prefix, 0) == 0;
}

} // namespace

TEST(Robustness, EveryPrefixEndsCleanlyWithTrueFieldsOnly) {
    for (const auto& der : samples()) {
        const Shown full = walk_bytes(der);
        const StringField* full_fields[] = {&full.version,    &full.serial,     &full.algorithm,
                                            &full.not_before, &full.not_after,  &full.key_algorithm,
                                            &full.bit_size,   &full.public_key, &full.modulus,
                                            &full.curve};
        for (std::size_t size = 0; size < der.size(); ++size) {
            const std::vector<std::uint8_t> cut(der.begin(), der.begin() + static_cast<long>(size));
            const Shown shown = walk_bytes(cut);
            ASSERT_TRUE(shown.result == 0 || shown.result == kCertNotVersion3) << size;
            if (size >= 16) {
                EXPECT_EQ(shown.result, 0) << size;
            }
            const StringField* fields[] = {
                &shown.version,   &shown.serial,        &shown.algorithm, &shown.not_before,
                &shown.not_after, &shown.key_algorithm, &shown.bit_size,  &shown.public_key,
                &shown.modulus,   &shown.curve};
            for (std::size_t i = 0; i < std::size(fields); ++i) {
                if (!fields[i]->value.empty()) {
                    EXPECT_EQ(fields[i]->value, full_fields[i]->value) << size << " field " << i;
                }
            }
            for (int i = 0; i < 6; ++i) {
                if (!shown.issuer[i].value.empty()) {
                    EXPECT_EQ(shown.issuer[i].value, full.issuer[i].value) << size;
                }
                if (!shown.subject[i].value.empty()) {
                    EXPECT_EQ(shown.subject[i].value, full.subject[i].value) << size;
                }
            }
            EXPECT_TRUE(starts_with(full.alt_names.value, shown.alt_names.value)) << size;
            if (size < shown.walk.cursor + shown.walk.tbs_header + shown.walk.tbs_length) {
                EXPECT_FALSE(shown.walk.complete) << size;
            }
        }
    }
}

TEST(Robustness, SingleByteCorruptionsEndCleanly) {
    const std::uint8_t replacements[] = {0x00, 0x01, 0x30, 0x31, 0x7F, 0x80,
                                         0x81, 0x82, 0x84, 0x85, 0xA3, 0xFF};
    for (const auto& der : samples()) {
        for (std::size_t at = 0; at < der.size(); ++at) {
            std::vector<std::uint8_t> bad = der;
            for (std::uint8_t value : replacements) {
                bad[at] = value;
                const Shown shown = walk_bytes(bad);
                ASSERT_TRUE(shown.result == 0 || shown.result == kCertNotVersion3) << at;
            }
            bad[at] = static_cast<std::uint8_t>(der[at] ^ 0xFF);
            walk_bytes(bad);
        }
    }
}

TEST(Robustness, EmptyAndTinyInputs) {
    const std::vector<std::vector<std::uint8_t>> inputs = {
        {},
        {0x30},
        {0x30, 0x00},
        {0x30, 0x80, 0x00, 0x00},
        {0x30, 0x02, 0x30, 0x00},
        {0x30, 0x05, 0x30, 0x03, 0xA0, 0x01, 0x02},
        {0x30, 0x07, 0x30, 0x05, 0xA0, 0x03, 0x02, 0x01, 0x02},
    };
    for (const auto& input : inputs) {
        const Shown shown = walk_bytes(input);
        EXPECT_FALSE(shown.walk.complete);
        if (input.size() == 9) {
            EXPECT_EQ(shown.result, 0);
            EXPECT_EQ(shown.version.value, "3");
        } else {
            EXPECT_EQ(shown.result, kCertNotVersion3);
        }
    }
}
