/*
 * Measures heap use between two points of a test program, through counters that the whole process
 * shares. Allocations and releases arrive from the sanitizer's malloc hooks or, in other builds,
 * from the replaced operator new and delete, where direct malloc calls go uncounted. Both routes
 * count only while a meter is alive. A meter stores the counters' values at its start and reports
 * differences from them; the peak is a single shared value, so restarting one meter resets it for
 * every other.
 */
#include "support/AllocationMeter.h"

#include <atomic>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define KIVO_METER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test for the feature is nested because a preprocessor without __has_feature could not parse
// the call, even behind a defined() check on the same line.
#define KIVO_METER_SANITIZER 1
#endif
#endif

#if defined(KIVO_METER_SANITIZER)
// The sanitizer runtime's allocator interface (its header ships with clang
// only).
extern "C" {
size_t __sanitizer_get_allocated_size(const volatile void* p);
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                              void (*free_hook)(const volatile void*));
}
#else
#include <malloc.h>
#endif

namespace kivo::test {

namespace {

// Signed, because a block allocated before metering and freed during it is only subtracted, which
// can take the count below zero.
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};
std::atomic<int64_t> gAllocated{0};
std::atomic<int64_t> gCalls{0};
// Meters alive: outside them nothing is counted, so code timed in a
// benchmark pays for the allocator and nothing more.
std::atomic<int> gMeters{0};

bool Metering() { return gMeters.load(std::memory_order_relaxed) > 0; }

void NoteAllocation(size_t size) {
    const int64_t bytes = static_cast<int64_t>(size);
    gAllocated.fetch_add(bytes, std::memory_order_relaxed);
    gCalls.fetch_add(1, std::memory_order_relaxed);
    // fetch_add returns the old value, so bytes is added again to get the level just after this
    // allocation.
    const int64_t live = gLive.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t peak = gPeak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has stored a higher
    // one: with live 300 and peak 200, a rival store of 350 stops it.
    while (live > peak && !gPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}

void NoteRelease(size_t size) {
    gLive.fetch_sub(static_cast<int64_t>(size), std::memory_order_relaxed);
}

#if defined(KIVO_METER_SANITIZER)

extern "C" void MeterMallocHook(const volatile void*, size_t size) {
    if (Metering()) NoteAllocation(size);
}

extern "C" void MeterFreeHook(const volatile void* ptr) {
    // The hook is given no size, so the runtime is asked for it while it still knows the block.
    if (ptr && Metering()) NoteRelease(__sanitizer_get_allocated_size(ptr));
}

// The hooks are installed once, when the first meter starts; allocations
// made before are not known, so the live count is relative from then on.
void InstallHooks() {
    // The static's initialiser runs once even with several threads, so later meters don't install
    // the hooks again and count twice.
    static const bool installed = [] {
        __sanitizer_install_malloc_and_free_hooks(&MeterMallocHook, &MeterFreeHook);
        return true;
    }();
    (void)installed;
}

#else

// Nothing to install here: the operators at the end of the file are linked in and check Metering
// themselves.
void InstallHooks() {}

#endif

} // namespace

TAllocationMeter::TAllocationMeter() {
    InstallHooks();
    gMeters.fetch_add(1);
    Restart();
}

TAllocationMeter::~TAllocationMeter() { gMeters.fetch_sub(1); }

void TAllocationMeter::Restart() {
    FStartLive = gLive.load();
    FStartAllocated = gAllocated.load();
    FStartCalls = gCalls.load();
    // The peak restarts from the current level, not zero. If live is 500 here, climbs to 800 and
    // falls to 600, PeakBytes gives 300 and LiveBytes 100.
    gPeak.store(FStartLive);
}

int64_t TAllocationMeter::PeakBytes() const {
    return gPeak.load() - FStartLive;
}
int64_t TAllocationMeter::LiveBytes() const {
    return gLive.load() - FStartLive;
}
int64_t TAllocationMeter::AllocatedBytes() const {
    return gAllocated.load() - FStartAllocated;
}
int64_t TAllocationMeter::Allocations() const {
    return gCalls.load() - FStartCalls;
}

} // namespace kivo::test

#if !defined(KIVO_METER_SANITIZER)

// Without the sanitizer the global operator new and delete of the test
// programs count; the block's usable size is what is counted both ways.

namespace {

void* CountedAlloc(size_t size) {
    // malloc(0) may return null, which would be taken for a failure, while operator new must
    // return a real pointer for size 0.
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    if (kivo::test::Metering()) kivo::test::NoteAllocation(malloc_usable_size(p));
    return p;
}

void* CountedAllocAligned(size_t size, std::align_val_t align) {
    const size_t alignment = static_cast<size_t>(align);
    size = size ? size : 1;
    // The size is rounded up to a multiple of the alignment, as aligned_alloc expects: 100 bytes
    // at 64 become 163 / 64 * 64 = 128.
    void* p = std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (!p) throw std::bad_alloc();
    if (kivo::test::Metering()) kivo::test::NoteAllocation(malloc_usable_size(p));
    return p;
}

void CountedFree(void* p) {
    if (!p) return;
    // The size has to be read before free, after which the pointer is no longer valid.
    if (kivo::test::Metering()) kivo::test::NoteRelease(malloc_usable_size(p));
    std::free(p);
}

} // namespace

void* operator new(size_t size) {
    return CountedAlloc(size);
}
void* operator new[](size_t size) {
    return CountedAlloc(size);
}
// The nothrow forms report failure as null, so the bad_alloc from CountedAlloc is caught here.
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return CountedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return CountedAlloc(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(size_t size, std::align_val_t align) {
    return CountedAllocAligned(size, align);
}
void* operator new[](size_t size, std::align_val_t align) {
    return CountedAllocAligned(size, align);
}
void operator delete(void* p) noexcept {
    CountedFree(p);
}
void operator delete[](void* p) noexcept {
    CountedFree(p);
}
// The size passed in is ignored: NoteRelease must subtract the usable size that was added, which
// can be larger.
void operator delete(void* p, size_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, size_t) noexcept {
    CountedFree(p);
}
// Memory from aligned_alloc is released with plain free, so the aligned forms share CountedFree.
void operator delete(void* p, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete(void* p, size_t, std::align_val_t) noexcept {
    CountedFree(p);
}
void operator delete[](void* p, size_t, std::align_val_t) noexcept {
    CountedFree(p);
}

#endif
