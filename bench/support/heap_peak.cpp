#include "support/heap_peak.hpp"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace qv::bench {

namespace {

std::atomic<bool> counting{false};
// Each measurement counts only the blocks it allocated: a block of an earlier one that another thread
// frees later must not be taken off this one's count.
std::atomic<std::uint32_t> generation{0};
std::atomic<std::size_t> live_bytes{0};
std::atomic<std::size_t> peak_bytes{0};

constexpr std::size_t kHeader = 16;  // keeps malloc's 16-byte alignment

struct Block {
    std::size_t size;
    std::uint32_t generation;  // 0: not counted
};

}  // namespace

void* counted_alloc(std::size_t n) {
    void* raw = std::malloc(n + kHeader);
    if (!raw) throw std::bad_alloc();
    const bool counted = counting.load(std::memory_order_relaxed);
    *static_cast<Block*>(raw) = {n, counted ? generation.load(std::memory_order_relaxed) : 0};
    if (counted) {
        const std::size_t live = live_bytes.fetch_add(n) + n;
        std::size_t peak = peak_bytes.load();
        while (live > peak && !peak_bytes.compare_exchange_weak(peak, live)) {
        }
    }
    return static_cast<char*>(raw) + kHeader;
}

void counted_free(void* p) noexcept {
    if (!p) return;
    void* raw = static_cast<char*>(p) - kHeader;
    const Block block = *static_cast<Block*>(raw);
    if (block.generation != 0 && block.generation == generation.load(std::memory_order_relaxed))
        live_bytes.fetch_sub(block.size);
    std::free(raw);
}

std::size_t peak_growth(const std::function<void()>& fn) {
    live_bytes.store(0);
    peak_bytes.store(0);
    generation.fetch_add(1);
    counting.store(true);
    fn();
    counting.store(false);
    return peak_bytes.load();
}

}  // namespace qv::bench

// clang-format off
void* operator new(std::size_t n) { return qv::bench::counted_alloc(n); }
void* operator new[](std::size_t n) { return qv::bench::counted_alloc(n); }
void operator delete(void* p) noexcept { qv::bench::counted_free(p); }
void operator delete[](void* p) noexcept { qv::bench::counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { qv::bench::counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { qv::bench::counted_free(p); }
// clang-format on
