#pragma once
// Incremental SHA-256 / SHA-384 / SHA-512 (and SHA-1, which pads the same way): bytes
// go in piece by piece, whole blocks are compressed straight from the
// caller's memory, and only a partial block is copied. The length field is
// the standard's full 64-bit (SHA-1, SHA-256) or 128-bit (SHA-384,
// SHA-512) bit count,
// so inputs of any size get the true digest.

#include "hash/sha1_engine.h"
#include "hash/sha256_engine.h"
#include "hash/sha2_constants.h"
#include "hash/sha512_engine.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace certivane::hash_detail {

// SHA-384 is SHA-512 with other initial values and the first six words of
// the state as its digest: DigestWords is all that tells them apart here.
template <typename Word, std::size_t BlockBytes, typename Compress, std::size_t StateWords = 8,
          std::size_t DigestWords = StateWords>
class Sha2Stream {
  public:
    static constexpr std::size_t block_bytes = BlockBytes;
    static constexpr std::size_t digest_bytes = DigestWords * sizeof(Word);

    // absorbed: the whole blocks already compressed into initial_state (an
    // HMAC key's pad block, for a stream that resumes after it).
    Sha2Stream(Compress compress, const Word* initial_state, const Word* round_constants,
               std::uint64_t absorbed = 0)
        : compress_(compress), k_(round_constants), total_(absorbed) {
        std::memcpy(state_, initial_state, sizeof state_);
    }

    void update(const std::uint8_t* data, std::size_t length) {
        if (length == 0) {
            return;
        }
        total_ += length;
        if (buffered_ != 0) {
            const std::size_t take =
                length < BlockBytes - buffered_ ? length : BlockBytes - buffered_;
            std::memcpy(buffer_ + buffered_, data, take);
            buffered_ += take;
            data += take;
            length -= take;
            if (buffered_ < BlockBytes) {
                return;
            }
            compress_(state_, buffer_, 1, k_);
            buffered_ = 0;
        }
        const std::size_t whole = length / BlockBytes;
        if (whole != 0) {
            compress_(state_, data, whole, k_);
            data += whole * BlockBytes;
            length -= whole * BlockBytes;
        }
        if (length != 0) {
            std::memcpy(buffer_, data, length);
            buffered_ = length;
        }
    }

    // Pads, compresses the last block(s) and writes the digest big-endian.
    void finish(std::uint8_t* digest) {
        constexpr std::size_t length_field = 2 * sizeof(Word);
        buffer_[buffered_++] = 0x80;
        if (buffered_ > BlockBytes - length_field) {
            std::memset(buffer_ + buffered_, 0, BlockBytes - buffered_);
            compress_(state_, buffer_, 1, k_);
            buffered_ = 0;
        }
        std::memset(buffer_ + buffered_, 0, BlockBytes - buffered_);
        // Bit count: total_ * 8 as a number of length_field bytes.
        const std::uint64_t low = total_ << 3;
        const std::uint64_t high = total_ >> 61;
        for (std::size_t i = 0; i < 8; ++i) {
            buffer_[BlockBytes - 1 - i] = static_cast<std::uint8_t>(low >> (8 * i));
        }
        if (length_field > 8) {
            for (std::size_t i = 0; i < 8; ++i) {
                buffer_[BlockBytes - 9 - i] = static_cast<std::uint8_t>(high >> (8 * i));
            }
        }
        compress_(state_, buffer_, 1, k_);
        for (std::size_t i = 0; i < DigestWords; ++i) {
            for (std::size_t b = 0; b < sizeof(Word); ++b) {
                digest[i * sizeof(Word) + b] =
                    static_cast<std::uint8_t>(state_[i] >> (8 * (sizeof(Word) - 1 - b)));
            }
        }
    }

  private:
    Compress compress_;
    const Word* k_;
    Word state_[StateWords];
    std::uint8_t buffer_[BlockBytes];
    std::size_t buffered_ = 0;
    std::uint64_t total_ = 0;
};

using Sha256Stream = Sha2Stream<std::uint32_t, 64, Sha256Compress>;
using Sha512Stream = Sha2Stream<std::uint64_t, 128, Sha512Compress>;
using Sha1Stream = Sha2Stream<std::uint32_t, 64, Sha1Compress, 5>;
using Sha384Stream = Sha2Stream<std::uint64_t, 128, Sha512Compress, 8, 6>;

inline Sha256Stream make_sha256_stream(Sha256Compress compress = sha256_compress_best()) {
    return Sha256Stream(compress, sha256_initial_state, sha256_round_constants);
}

inline Sha512Stream make_sha512_stream(Sha512Compress compress = sha512_compress_best()) {
    return Sha512Stream(compress, sha512_initial_state, sha512_round_constants);
}

inline Sha1Stream make_sha1_stream(Sha1Compress compress = sha1_compress_best()) {
    return Sha1Stream(compress, sha1_initial_state, sha1_round_constants);
}

inline Sha384Stream make_sha384_stream(Sha512Compress compress = sha512_compress_best()) {
    return Sha384Stream(compress, sha384_initial_state, sha512_round_constants);
}

// One-shot digests on a chosen compression path.
inline void sha256_digest(Sha256Compress compress, const std::uint8_t* data, std::size_t length,
                          std::uint8_t* digest) {
    Sha256Stream s = make_sha256_stream(compress);
    s.update(data, length);
    s.finish(digest);
}

inline void sha1_digest(Sha1Compress compress, const std::uint8_t* data, std::size_t length,
                        std::uint8_t* digest) {
    Sha1Stream s = make_sha1_stream(compress);
    s.update(data, length);
    s.finish(digest);
}

inline void sha512_digest(Sha512Compress compress, const std::uint8_t* data, std::size_t length,
                          std::uint8_t* digest) {
    Sha512Stream s = make_sha512_stream(compress);
    s.update(data, length);
    s.finish(digest);
}

inline void sha384_digest(Sha512Compress compress, const std::uint8_t* data, std::size_t length,
                          std::uint8_t* digest) {
    Sha384Stream s = make_sha384_stream(compress);
    s.update(data, length);
    s.finish(digest);
}

} // namespace certivane::hash_detail
