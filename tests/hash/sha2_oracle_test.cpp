// SHA-256, SHA-384 and SHA-512 of every length from 0 to 300 bytes and of a few large
// messages, on every compression path and through the public routines,
// against Python's hashlib (one Python run for the whole suite).

#include "hash/sha2.h"
#include "hash/sha2_stream.h"
#include "oracle.h"
#include "paths.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <utility>

using namespace certivane::hash_detail;
using hash_test::to_hex;

namespace {

// Lists lengths 0 to 300, then five larger ones. The last entry, 3·2^20 + 7 = 3145735, must stay
// the largest, because check_all sizes its message buffer from back().
std::vector<std::size_t> lengths() {
    std::vector<std::size_t> v;
    for (std::size_t n = 0; n <= 300; ++n) {
        v.push_back(n);
    }
    for (std::size_t n : {1000U, 4097U, 65553U, (1U << 20) + 3U, (3U << 20) + 7U}) {
        v.push_back(n);
    }
    return v;
}

struct Digests {
    std::string sha256, sha384, sha512;
};

class Sha2Oracle : public ::testing::Test {
  protected:
    // Runs Python once for the whole suite and keeps the digests in a map keyed by length;
    // TearDownTestSuite frees the map.
    static void SetUpTestSuite() {
        // Allocated before anything can fail, so check_all's null check passes even after an early
        // return. A map left empty then makes every comparison fail instead of crashing.
        expected_ = new std::map<std::size_t, Digests>();
        hash_test::TempDir dir;
        ASSERT_TRUE(dir.ok());
        std::string script = "import hashlib\n";
        script += hash_test::python_pattern_def();
        script += "for n in [";
        for (std::size_t n : lengths()) {
            script += std::to_string(n) + ",";
        }
        // Each line begins with n, so results are stored by length rather than by line position.
        script += "]:\n    m = pattern(n)\n"
                  "    print(n, hashlib.sha256(m).hexdigest(), hashlib.sha384(m).hexdigest(),"
                  " hashlib.sha512(m).hexdigest())\n";
        hash_test::PythonRun run(dir, script);
        std::istringstream in(run.output());
        ASSERT_TRUE(run.succeeded());
        std::size_t n = 0;
        Digests d;
        // Stops at the first line that does not parse.
        while (in >> n >> d.sha256 >> d.sha384 >> d.sha512) {
            (*expected_)[n] = d;
        }
        // Catches missing lines; the lengths are distinct, so the count must match exactly.
        ASSERT_EQ(expected_->size(), lengths().size());
    }
    static void TearDownTestSuite() {
        delete expected_;
        expected_ = nullptr;
    }

    // Checks one way of hashing against the oracle for every length.
    template <typename Hash256, typename Hash384, typename Hash512>
    static void check_all(Hash256 hash256, Hash384 hash384, Hash512 hash512) {
        ASSERT_NE(expected_, nullptr);
        const std::vector<std::uint8_t> message = hash_test::pattern(lengths().back());
        for (std::size_t n : lengths()) {
            std::uint8_t digest[64];
            // Each hasher returns false when its path lacks that algorithm, and the comparison is
            // skipped. ASSERT stops at the first mismatched length.
            if (hash256(message.data(), n, digest)) {
                // operator[] inserts empty digests for a missing length, so a gap fails here
                // rather than being skipped.
                ASSERT_EQ(to_hex(digest, 32), (*expected_)[n].sha256) << "SHA-256, length " << n;
            }
            if (hash384(message.data(), n, digest)) {
                ASSERT_EQ(to_hex(digest, 48), (*expected_)[n].sha384) << "SHA-384, length " << n;
            }
            if (hash512(message.data(), n, digest)) {
                ASSERT_EQ(to_hex(digest, 64), (*expected_)[n].sha512) << "SHA-512, length " << n;
            }
        }
    }

    static std::map<std::size_t, Digests>* expected_;
};

std::map<std::size_t, Digests>* Sha2Oracle::expected_ = nullptr;

// Every compression path this processor has, named in the failure message.
TEST_F(Sha2Oracle, EveryCompressionPath) {
    // Set 2 has no SHA-256 function, so only SHA-384 and SHA-512 run there.
    for (int i = 0; i < hash_test::path_set_count; ++i) {
        const hash_test::PathSet set = hash_test::path_set(i);
        SCOPED_TRACE(set.name);
        check_all(
            [&set](const std::uint8_t* m, std::size_t n, std::uint8_t* d) {
                if (set.sha256 != nullptr) {
                    sha256_digest(set.sha256, m, n, d);
                }
                return set.sha256 != nullptr;
            },
            [&set](const std::uint8_t* m, std::size_t n, std::uint8_t* d) {
                if (set.sha512 != nullptr) {
                    // SHA-384 runs on the set's SHA-512 compression function.
                    sha384_digest(set.sha512, m, n, d);
                }
                return set.sha512 != nullptr;
            },
            [&set](const std::uint8_t* m, std::size_t n, std::uint8_t* d) {
                if (set.sha512 != nullptr) {
                    sha512_digest(set.sha512, m, n, d);
                }
                return set.sha512 != nullptr;
            });
    }
}

TEST_F(Sha2Oracle, PublicDispatcher) {
    check_all(
        [](const std::uint8_t* m, std::size_t n, std::uint8_t* d) {
            // EXPECT is used because ASSERT cannot return from a lambda that returns bool. All
            // lengths fit the 32-bit parameter.
            EXPECT_EQ(SHA2_BufferHash(m, static_cast<std::uint32_t>(n), 256, d), 0);
            // Always true: the public routine covers all three algorithms.
            return true;
        },
        [](const std::uint8_t* m, std::size_t n, std::uint8_t* d) {
            EXPECT_EQ(SHA2_BufferHash(m, static_cast<std::uint32_t>(n), 384, d), 0);
            return true;
        },
        [](const std::uint8_t* m, std::size_t n, std::uint8_t* d) {
            EXPECT_EQ(SHA2_BufferHash(m, static_cast<std::uint32_t>(n), 512, d), 0);
            return true;
        });
}

} // namespace
