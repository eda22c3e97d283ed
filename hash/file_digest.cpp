#include "hash/file_digest.h"

#include "hash/sha2_stream.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace certivane::hash_detail;

constexpr std::size_t read_chunk = 64 * 1024;

// The file is read to its end rather than for a size learnt beforehand, so a
// file that grows or shrinks meanwhile still gets the digest of exactly the
// bytes that were hashed, and sizes beyond 32 bits need no special case.
template <typename Stream>
std::int32_t hash_file(Stream stream, const char* path, std::uint8_t* digest) {
    if (path == nullptr || digest == nullptr) {
        return kSha2NullPointer;
    }
    auto* chunk = static_cast<std::uint8_t*>(std::malloc(read_chunk));
    if (chunk == nullptr) {
        return kSha2NoMemory;
    }
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::free(chunk);
        return kSha2FileError;
    }
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, read_chunk, file)) != 0) {
        stream.update(chunk, got);
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    std::free(chunk);
    if (failed) {
        return kSha2FileError;
    }
    stream.finish(digest);
    return kSha2Ok;
}

} // namespace

std::int32_t SHA256_FileHash(const char* path, std::uint8_t* digest) {
    return hash_file(make_sha256_stream(), path, digest);
}

std::int32_t SHA384_FileHash(const char* path, std::uint8_t* digest) {
    return hash_file(make_sha384_stream(), path, digest);
}

std::int32_t SHA512_FileHash(const char* path, std::uint8_t* digest) {
    return hash_file(make_sha512_stream(), path, digest);
}

std::int32_t SHA2_FileHash(const char* path, std::int32_t selector, std::uint8_t* digest) {
    switch (selector) {
    case 256:
        return SHA256_FileHash(path, digest);
    case 384:
        return SHA384_FileHash(path, digest);
    case 512:
        return SHA512_FileHash(path, digest);
    default:
        return kSha2BadSelector;
    }
}
