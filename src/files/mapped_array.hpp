// files/mapped_array.hpp — storage for the file-name index's large arrays: memory mapped directly, grown
// in place (mremap) instead of copied, and backed by huge pages where the system allows. A page fault
// then maps 2 MiB instead of 4 KiB: filling an index of a million items otherwise takes tens of
// thousands of faults, and on a virtual machine each one can cost tens of microseconds.
#pragma once
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace qv::files {

template <class T>
requires std::is_trivially_copyable_v<T>
class MappedArray {
public:
    MappedArray() = default;
    MappedArray(MappedArray&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)),
          bytes_(std::exchange(other.bytes_, 0)) {}
    MappedArray& operator=(MappedArray&& other) noexcept {
        if (this != &other) {
            release();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
            capacity_ = std::exchange(other.capacity_, 0);
            bytes_ = std::exchange(other.bytes_, 0);
        }
        return *this;
    }
    MappedArray(const MappedArray&) = delete;
    MappedArray& operator=(const MappedArray&) = delete;
    ~MappedArray() { release(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }

    void push_back(const T& value) {
        if (size_ == capacity_) reserve(size_ + 1);
        data_[size_++] = value;
    }
    void append(const T* from, std::size_t count) {
        if (count == 0) return;
        reserve(size_ + count);
        std::memcpy(data_ + size_, from, count * sizeof(T));
        size_ += count;
    }
    // Sets the size to `count` (at most the present size); the memory stays for what comes next.
    void truncate(std::size_t count) { size_ = std::min(size_, count); }
    void clear() { size_ = 0; }
    // Room for `count` elements, in steps of 2 MiB and at least doubling.
    void reserve(std::size_t count) {
        if (count <= capacity_) return;
        std::size_t bytes = std::max({count * sizeof(T), bytes_ * 2, kStep});
        bytes = (bytes + kStep - 1) / kStep * kStep;
        void* mapped = data_ ? ::mremap(data_, bytes_, bytes, MREMAP_MAYMOVE)
                             : ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) throw std::bad_alloc();
        ::madvise(mapped, bytes, MADV_HUGEPAGE);  // a hint: without huge pages the array works all the same
        data_ = static_cast<T*>(mapped);
        bytes_ = bytes;
        capacity_ = bytes / sizeof(T);
    }

private:
    static constexpr std::size_t kStep = std::size_t{2} << 20;

    void release() {
        if (data_) ::munmap(data_, bytes_);
        data_ = nullptr;
        size_ = capacity_ = bytes_ = 0;
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t bytes_ = 0;  // mapped
};

}  // namespace qv::files
