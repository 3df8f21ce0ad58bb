// Replaces every global operator new/delete with one that keeps the bytes
// requested in a header, so current and peak use are exact.
#include "heap_counter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Counts the heap bytes requested through operator new by storing each block's size in a header
// just before it. The new forms go through Allocate, which raises the count and the peak; the
// delete forms go through Release, which reads the size back and lowers the count. ResetHeapPeak
// marks a starting level, and HeapPeakSinceReset reports how far the peak rose above it. Headers
// and padding are not counted.
std::atomic<std::size_t> inUse{0};
std::atomic<std::size_t> peak{0};
std::atomic<std::size_t> baseline{0};

// Also has to hold a size_t, since the size is stored in the last bytes of the header.
constexpr std::size_t HeaderBytes = alignof(std::max_align_t);

void Count(std::size_t bytes) {
    // fetch_add returns the old value, so bytes is added again to get the new total.
    const std::size_t now = inUse.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::size_t seen = peak.load(std::memory_order_relaxed);
    // A failed exchange reloads seen. With now 150 and peak 120 it stores 150; if another thread
    // has set 180 meanwhile, the loop ends and keeps 180.
    while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

// The size sits just before the block; the header is as large as the
// alignment so the block stays aligned.
void* Allocate(std::size_t size, std::size_t align) {
    const std::size_t offset = std::max(align, HeaderBytes);
    // aligned_alloc wants a multiple of the alignment: 100 bytes aligned to 64 need 64 + 100,
    // rounded up to 192.
    const std::size_t total = (offset + size + offset - 1) / offset * offset;
    void* raw =
        align <= HeaderBytes ? std::malloc(offset + size) : std::aligned_alloc(offset, total);
    if (raw == nullptr) return nullptr;
    char* block = static_cast<char*>(raw) + offset;
    std::memcpy(block - sizeof size, &size, sizeof size);
    Count(size);
    return block;
}

// align must be the value given to Allocate, because the start of the raw block is recomputed from
// it.
void Release(void* pointer, std::size_t align) {
    if (pointer == nullptr) return;
    char* block = static_cast<char*>(pointer);
    std::size_t size = 0;
    std::memcpy(&size, block - sizeof size, sizeof size);
    inUse.fetch_sub(size, std::memory_order_relaxed);
    std::free(block - std::max(align, HeaderBytes));
}

void* AllocateOrThrow(std::size_t size, std::size_t align) {
    if (void* block = Allocate(size, align)) return block;
    throw std::bad_alloc();
}

}  // namespace

namespace bench {

// Takes the level in several separate steps, so the result is exact only while no other thread
// allocates or frees.
void ResetHeapPeak() {
    const std::size_t now = inUse.load();
    baseline.store(now);
    peak.store(now);
}

std::size_t HeapPeakSinceReset() { return peak.load() - baseline.load(); }

}  // namespace bench

using std::align_val_t;
using std::nothrow_t;
using std::size_t;

// An alignment of 0 selects the default header. Even a request for 0 bytes gets a real block, as
// the header is still allocated.
void* operator new(size_t n) { return AllocateOrThrow(n, 0); }
void* operator new[](size_t n) { return AllocateOrThrow(n, 0); }
void* operator new(size_t n, const nothrow_t&) noexcept { return Allocate(n, 0); }
void* operator new[](size_t n, const nothrow_t&) noexcept { return Allocate(n, 0); }
void* operator new(size_t n, align_val_t a) { return AllocateOrThrow(n, size_t(a)); }
void* operator new[](size_t n, align_val_t a) { return AllocateOrThrow(n, size_t(a)); }
void* operator new(size_t n, align_val_t a, const nothrow_t&) noexcept {
    return Allocate(n, size_t(a));
}
void* operator new[](size_t n, align_val_t a, const nothrow_t&) noexcept {
    return Allocate(n, size_t(a));
}

void operator delete(void* p) noexcept { Release(p, 0); }
void operator delete[](void* p) noexcept { Release(p, 0); }
// The size passed by the compiler is ignored; the header already holds it.
void operator delete(void* p, size_t) noexcept { Release(p, 0); }
void operator delete[](void* p, size_t) noexcept { Release(p, 0); }
void operator delete(void* p, const nothrow_t&) noexcept { Release(p, 0); }
void operator delete[](void* p, const nothrow_t&) noexcept { Release(p, 0); }
void operator delete(void* p, align_val_t a) noexcept { Release(p, size_t(a)); }
void operator delete[](void* p, align_val_t a) noexcept { Release(p, size_t(a)); }
void operator delete(void* p, size_t, align_val_t a) noexcept { Release(p, size_t(a)); }
void operator delete[](void* p, size_t, align_val_t a) noexcept { Release(p, size_t(a)); }
void operator delete(void* p, align_val_t a, const nothrow_t&) noexcept { Release(p, size_t(a)); }
void operator delete[](void* p, align_val_t a, const nothrow_t&) noexcept { Release(p, size_t(a)); }
