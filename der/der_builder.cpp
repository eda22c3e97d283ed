/*
 * Keeps one malloc'd block per builder and grows it through append_bytes and prepend_der_header,
 * so every length header comes from the shared buffer code. A moved-from or released builder holds
 * null; append, wrap and release make a fresh one-byte block first in that case. The destructor
 * zeroes the block before freeing it.
 */
#include "der/der_builder.h"

#include <cstdlib>

namespace {

std::uint8_t* new_block() {
    void* block = std::malloc(1);
    malloc_failure(block);
    return static_cast<std::uint8_t*>(block);
}

} // namespace

der_builder::der_builder() : data_(new_block()) {}

der_builder::der_builder(std::span<const std::uint8_t> bytes) : data_(new_block()) {
    append(bytes);
}

der_builder::der_builder(der_builder&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), length_(std::exchange(other.length_, 0)) {}

der_builder& der_builder::operator=(der_builder&& other) noexcept {
    if (this != &other) {
        // Moving the old content into a local lets that local's destructor zero and free it once
        // the other block is taken.
        der_builder old(std::move(*this));
        data_ = std::exchange(other.data_, nullptr);
        length_ = std::exchange(other.length_, 0);
    }
    return *this;
}

der_builder::~der_builder() {
    if (data_ != nullptr) {
        wipe(data_, static_cast<std::size_t>(length_));
        std::free(data_);
    }
}

der_builder& der_builder::append(std::span<const std::uint8_t> bytes) {
    if (data_ == nullptr)
        data_ = new_block();
    length_ = append_bytes(&data_, length_, bytes.data(), bytes.size());
    return *this;
}

der_builder& der_builder::prepend(std::span<const std::uint8_t> bytes) {
    // The front bytes go into a new block, the current content is appended after them, and the
    // move assignment then wipes the old block.
    der_builder joined(bytes);
    joined.append(*this);
    *this = std::move(joined);
    return *this;
}

der_builder& der_builder::wrap(std::uint8_t tag) {
    if (data_ == nullptr)
        data_ = new_block();
    length_ = prepend_der_header(tag, &data_, length_);
    return *this;
}

der_buffer der_builder::release() {
    if (data_ == nullptr)
        data_ = new_block();
    der_buffer out{data_, length_};
    data_ = nullptr;
    length_ = 0;
    return out;
}

der_builder der_bit_string(std::span<const std::uint8_t> bytes) {
    der_builder out(std::span<const std::uint8_t>(&der::kNoUnusedBits, 1));
    out.append(bytes);
    out.wrap(der::kBitString);
    return out;
}

der_builder der_unsigned_integer_le(const std::uint8_t* little_endian, std::uint64_t count) {
    std::uint64_t top = count;
    while (top > 0 && little_endian[top - 1] == 0)
        --top;
    der_builder out;
    // A zero byte leads when nothing significant remains (zero gives 02 01 00) or when the top
    // byte would read as negative. Little-endian 80 01 has top 2 and becomes 02 02 01 80, while FF
    // becomes 02 02 00 FF.
    if (top == 0 || little_endian[top - 1] >= 0x80) {
        const std::uint8_t zero = 0;
        out.append(std::span<const std::uint8_t>(&zero, 1));
    }
    // Big-endian for DER: the stored string read from its top down.
    std::vector<std::uint8_t> big(static_cast<std::size_t>(top));
    for (std::uint64_t i = 0; i < top; ++i)
        big[static_cast<std::size_t>(i)] = little_endian[top - 1 - i];
    out.append(big);
    wipe(big.data(), big.size());
    out.wrap(der::kInteger);
    return out;
}

der_builder der_oid(std::span<const std::uint8_t> content) {
    return der_element(der::kOid, content);
}

der_builder der_null() {
    return der_element(der::kNull);
}
