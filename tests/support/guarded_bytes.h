#pragma once
// Bytes that end exactly where a page the process may not touch begins: a
// routine that reads one byte past them stops the test with a fault in any
// build, not only under a memory checker.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

class GuardedBytes {
  public:
    explicit GuardedBytes(const std::vector<std::uint8_t>& bytes) : size_(bytes.size()) {
        const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        const std::size_t data_pages = (size_ + page - 1) / page;
        length_ = (data_pages + 1) * page;
        void* block =
            ::mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        base_ = static_cast<std::uint8_t*>(block);
        std::uint8_t* guard = base_ + data_pages * page;
        if (::mprotect(guard, page, PROT_NONE) != 0) {
            ::munmap(base_, length_);
            throw std::runtime_error("mprotect failed");
        }
        data_ = guard - size_;
        if (size_ != 0)
            std::memcpy(data_, bytes.data(), size_);
    }
    ~GuardedBytes() { ::munmap(base_, length_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }

  private:
    std::uint8_t* base_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t length_ = 0;
};
