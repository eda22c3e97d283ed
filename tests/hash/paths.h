#pragma once
// The compression paths the hash tests run on: the portable code and each
// processor-specific one (null where this processor lacks it).

#include "hash/sha256_engine.h"
#include "hash/sha512_engine.h"

namespace hash_test {

struct PathSet {
    const char* name;
    certivane::hash_detail::Sha256Compress sha256;
    certivane::hash_detail::Sha512Compress sha512;
};

inline PathSet path_set(int index) {
    using namespace certivane::hash_detail;
    switch (index) {
    case 0:
        return {"portable", sha256_compress_for(Sha256Path::portable),
                sha512_compress_for(Sha512Path::portable)};
    case 1:
        return {"accelerated", sha256_compress_for(Sha256Path::accelerated),
                sha512_compress_for(Sha512Path::avx2)};
    default:
        return {"avx512", nullptr, sha512_compress_for(Sha512Path::avx512)};
    }
}

inline constexpr int path_set_count = 3;

} // namespace hash_test
