/*
 * Supplies random numbers from an installed source or, without one, from a single generator
 * created on first use. Randomize and RandSeed reach only that generator, so an installed source
 * keeps its own sequence.
 */
#include "platform/Random.h"

#include <chrono>

namespace kivo {

namespace {

TRandomGenerator& ProgramGenerator() {
    static TRandomGenerator generator;
    return generator;
}

IRandom* gSource = nullptr;

} // namespace

void TRandomGenerator::Seed(uint64_t seed) { FState = seed ^ 0x9E3779B97F4A7C15ull; }

uint64_t TRandomGenerator::Next() {
    // splitmix64: every seed gives a full-period sequence.
    FState += 0x9E3779B97F4A7C15ull;
    uint64_t z = FState;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

int32_t TRandomGenerator::Random(int32_t n) {
    if (n <= 1) return 0;
    // The high 32 bits scaled to 0..n-1.
    const uint64_t high = Next() >> 32;
    // Multiplying and shifting keeps the result below n without a division: for n = 6, a high of
    // 0x80000000 gives 3 and the largest, 0xFFFFFFFF, gives 5.
    return static_cast<int32_t>((high * static_cast<uint64_t>(n)) >> 32);
}

IRandom& GetRandom() { return gSource ? *gSource : ProgramGenerator(); }

void SetRandom(IRandom* source) { gSource = source; }

void Randomize() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    ProgramGenerator().Seed(static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

void RandSeed(uint64_t seed) { ProgramGenerator().Seed(seed); }

int32_t Random(int32_t n) { return GetRandom().Random(n); }

} // namespace kivo
