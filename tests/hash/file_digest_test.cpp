// File digests: equal to the buffer digest of the file's contents around
// every block and read boundary, beyond the 32-bit sizes, and the result
// codes for missing files, directories and bad selectors.

#include "hash/file_digest.h"
#include "hash/sha2.h"
#include "oracle.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>

using hash_test::to_hex;

namespace {

void write_file(const std::string& path, const std::vector<std::uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

TEST(FileDigest, EqualsTheBufferDigestOfTheContents) {
    hash_test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::size_t sizes[] = {0,   1,   55,  56,   64,    111,   112,
                                 119, 120, 128, 1000, 65535, 65536, 131073};
    for (std::size_t size : sizes) {
        const std::vector<std::uint8_t> data = hash_test::pattern(size);
        std::string name = "f";
        name += std::to_string(size);
        const std::string path = dir.file(name);
        write_file(path, data);
        for (std::int32_t selector : {256, 384, 512}) {
            std::uint8_t from_file[64], from_buffer[64];
            ASSERT_EQ(SHA2_FileHash(path.c_str(), selector, from_file), 0);
            const std::uint8_t none = 0; // an empty vector's data() may be null
            const std::uint8_t* contents = data.empty() ? &none : data.data();
            ASSERT_EQ(
                SHA2_BufferHash(contents, static_cast<std::uint32_t>(size), selector, from_buffer),
                0);
            const auto digest_size = static_cast<std::size_t>(selector / 8);
            EXPECT_EQ(to_hex(from_file, digest_size), to_hex(from_buffer, digest_size))
                << "size " << size << ", selector " << selector;
        }
        std::uint8_t direct[64], dispatched[64];
        ASSERT_EQ(SHA256_FileHash(path.c_str(), direct), 0);
        ASSERT_EQ(SHA2_FileHash(path.c_str(), 256, dispatched), 0);
        EXPECT_EQ(to_hex(direct, 32), to_hex(dispatched, 32));
        ASSERT_EQ(SHA512_FileHash(path.c_str(), direct), 0);
        ASSERT_EQ(SHA2_FileHash(path.c_str(), 512, dispatched), 0);
        EXPECT_EQ(to_hex(direct, 64), to_hex(dispatched, 64));
        ASSERT_EQ(SHA384_FileHash(path.c_str(), direct), 0);
        ASSERT_EQ(SHA2_FileHash(path.c_str(), 384, dispatched), 0);
        EXPECT_EQ(to_hex(direct, 48), to_hex(dispatched, 48));
    }
}

TEST(FileDigest, ResultCodes) {
    hash_test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string missing = dir.file("missing");
    const std::string existing = dir.file("present");
    write_file(existing, hash_test::pattern(10));
    std::uint8_t digest[64];
    std::memset(digest, 0x33, sizeof digest);
    EXPECT_EQ(SHA2_FileHash(missing.c_str(), 256, digest), -103);
    EXPECT_EQ(SHA2_FileHash(missing.c_str(), 512, digest), -103);
    EXPECT_EQ(SHA256_FileHash(missing.c_str(), digest), -103);
    EXPECT_EQ(SHA512_FileHash(missing.c_str(), digest), -103);
    // A directory opens on some systems but cannot be read.
    EXPECT_EQ(SHA2_FileHash(dir.file("").c_str(), 256, digest), -103);
    // The selector is refused before the file is looked at.
    EXPECT_EQ(SHA2_FileHash(missing.c_str(), 224, digest), -104);
    EXPECT_EQ(SHA384_FileHash(missing.c_str(), digest), -103);
    EXPECT_EQ(SHA2_FileHash(existing.c_str(), 0, digest), -104);
    EXPECT_EQ(SHA2_FileHash(nullptr, 256, digest), -101);
    EXPECT_EQ(SHA2_FileHash(existing.c_str(), 512, nullptr), -101);
    for (std::uint8_t b : digest) {
        ASSERT_EQ(b, 0x33);
    }
}

// A sparse file (holes read as zeros) with 300 pattern bytes at each end, and
// Python's digests of the same bytes, computed from that description while
// the file is read here.
void check_sparse_file(std::uint64_t size, std::initializer_list<std::int32_t> selectors) {
    hash_test::TempDir dir;
    ASSERT_TRUE(dir.ok());
    std::string script = "import hashlib\n";
    script += hash_test::python_pattern_def();
    script += "zeros = bytes(1 << 20)\n"
              "for algo in [";
    for (std::int32_t selector : selectors) {
        script += "'sha" + std::to_string(selector) + "',";
    }
    script += "]:\n"
              "    h = hashlib.new(algo)\n"
              "    h.update(pattern(300))\n"
              "    hole = ";
    script += std::to_string(size - 600);
    script += "\n"
              "    while hole > 0:\n"
              "        n = min(hole, len(zeros))\n"
              "        h.update(zeros[:n])\n"
              "        hole -= n\n"
              "    h.update(pattern(300))\n"
              "    print(h.hexdigest())\n";
    hash_test::PythonRun run(dir, script);

    const std::string path = dir.file("sparse");
    const std::vector<std::uint8_t> edge = hash_test::pattern(300);
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, edge.data(), edge.size(), 0), 300);
    ASSERT_EQ(::pwrite(fd, edge.data(), edge.size(), static_cast<off_t>(size - 300)), 300);
    ::close(fd);
    std::vector<std::string> ours;
    for (std::int32_t selector : selectors) {
        std::uint8_t digest[64];
        ASSERT_EQ(SHA2_FileHash(path.c_str(), selector, digest), 0);
        ours.push_back(to_hex(digest, static_cast<std::size_t>(selector / 8)));
    }
    std::istringstream expected(run.output());
    ASSERT_TRUE(run.succeeded());
    for (const std::string& digest : ours) {
        std::string want;
        ASSERT_TRUE(expected >> want);
        EXPECT_EQ(digest, want) << "size " << size;
    }
}

// Past 2^29 bytes the bit count no longer fits 32 bits; the digest must
// still be the standard one.
TEST(FileDigest, FileBeyondA32BitBitCountMatchesPython) {
    check_sparse_file((1ULL << 29) + 100, {256, 384, 512});
}

// Past 2^32 bytes the byte count no longer fits 32 bits either. Hashing
// 4 GiB takes several seconds of both cores, too long for every run of the
// suite: run with --gtest_also_run_disabled_tests.
TEST(FileDigest, DISABLED_FileBeyondA32BitSizeMatchesPython) {
    check_sparse_file((1ULL << 32) + 1000, {256});
}

} // namespace
