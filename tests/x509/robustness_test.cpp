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

// Every walk below reads its bytes through walk_bytes, whose copy ends at a
// page the process may not touch: a read past the bytes faults here in any
// build, and the sanitizer build adds its own checks.

// A prefix shows only true fields, at least every field a shorter prefix
// showed, and all of them (complete) once the whole TBSCertificate is there.
TEST(Robustness, EveryPrefixEndsCleanlyWithTrueFieldsOnly) {
    for (const auto& der : samples()) {
        const Shown full = walk_bytes(der);
        ASSERT_TRUE(full.walk.complete);
        const auto full_fields = full.all();
        const std::uint64_t tbs_end =
            full.walk.cursor + full.walk.tbs_header + full.walk.tbs_length;
        std::size_t shown_before = 0;
        for (std::size_t size = 0; size < der.size(); ++size) {
            SCOPED_TRACE(size);
            const std::vector<std::uint8_t> cut(der.begin(), der.begin() + static_cast<long>(size));
            const Shown shown = walk_bytes(cut);
            ASSERT_TRUE(shown.result == 0 || shown.result == kCertNotVersion3);
            if (size >= 16) {
                EXPECT_EQ(shown.result, 0);
            }
            const auto fields = shown.all();
            std::size_t shown_now = 0;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                if (fields[i]->value.empty())
                    continue;
                ++shown_now;
                if (fields[i] == &shown.alt_names) {
                    EXPECT_TRUE(starts_with(full.alt_names.value, shown.alt_names.value));
                } else {
                    EXPECT_EQ(fields[i]->value, full_fields[i]->value) << "field " << i;
                }
            }
            EXPECT_GE(shown_now, shown_before) << "a longer prefix showed fewer fields";
            shown_before = shown_now;
            EXPECT_EQ(shown.walk.complete, size >= tbs_end);
            if (size >= tbs_end) {
                for (std::size_t i = 0; i < fields.size(); ++i)
                    EXPECT_EQ(fields[i]->value, full_fields[i]->value) << "field " << i;
            }
        }
    }
}

// A corrupted byte anywhere ends the walk with one of its two results, and a
// walk that calls itself complete claims only bytes that are there.
TEST(Robustness, SingleByteCorruptionsEndCleanly) {
    const std::uint8_t replacements[] = {0x00, 0x01, 0x30, 0x31, 0x7F, 0x80,
                                         0x81, 0x82, 0x84, 0x85, 0xA3, 0xFF};
    for (const auto& der : samples()) {
        for (std::size_t at = 0; at < der.size(); ++at) {
            std::vector<std::uint8_t> bad = der;
            std::vector<std::uint8_t> values(std::begin(replacements), std::end(replacements));
            values.push_back(static_cast<std::uint8_t>(der[at] ^ 0xFF));
            for (std::uint8_t value : values) {
                bad[at] = value;
                const Shown shown = walk_bytes(bad);
                ASSERT_TRUE(shown.result == 0 || shown.result == kCertNotVersion3)
                    << at << " " << int(value);
                if (shown.walk.complete) {
                    ASSERT_LE(shown.walk.cursor + shown.walk.tbs_header + shown.walk.tbs_length,
                              bad.size())
                        << at << " " << int(value);
                }
            }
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
