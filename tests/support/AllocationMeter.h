// Measures the heap use of a piece of code: the bytes and the number of
// allocations made while a meter lives, and the peak of the live bytes above
// what was live when it started.
//
// Under AddressSanitizer the counts come from the sanitizer's allocation
// hooks, so every allocation of the process (C libraries included) counts;
// in other builds from a replacement of the global operator new and delete
// (allocations made with malloc by C libraries are not seen there).
//
// One meter at a time; allocations of every thread count. While no meter
// lives nothing is counted (a benchmark times the allocator alone).
#pragma once

#include <cstdint>

namespace kivo::test {

class TAllocationMeter {
public:
    TAllocationMeter();
    ~TAllocationMeter();
    TAllocationMeter(const TAllocationMeter&) = delete;
    TAllocationMeter& operator=(const TAllocationMeter&) = delete;

    // The highest live heap bytes above the start value since the start.
    int64_t PeakBytes() const;
    // Live heap bytes now, above the start value (negative when the code
    // freed more than it kept).
    int64_t LiveBytes() const;
    // Bytes and calls of every allocation since the start.
    int64_t AllocatedBytes() const;
    int64_t Allocations() const;
    // Starts again from now.
    void Restart();

private:
    int64_t FStartLive = 0;
    int64_t FStartAllocated = 0;
    int64_t FStartCalls = 0;
};

} // namespace kivo::test
