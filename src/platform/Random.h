// The one random source of the player. Random(n) yields 0..n-1; the program
// seeds it from the clock (Randomize) when the main form is shown, and tests
// install a source of their own that replays scripted values.
#pragma once

#include <cstdint>

namespace kivo {

class IRandom {
public:
    virtual ~IRandom() = default;
    // A value in 0..n-1; 0 when n <= 1.
    virtual int32_t Random(int32_t n) = 0;
};

// A seeded pseudo-random generator (64-bit state, xorshift-multiply output).
class TRandomGenerator : public IRandom {
public:
    explicit TRandomGenerator(uint64_t seed = 0) { Seed(seed); }
    void Seed(uint64_t seed);
    int32_t Random(int32_t n) override;

private:
    uint64_t Next();
    uint64_t FState = 0;
};

// The source in use: the program's generator unless a test installed another.
IRandom& GetRandom();
// Installs a source (nullptr restores the program's generator). The caller
// keeps it alive.
void SetRandom(IRandom* source);
// Seeds the program's generator from the clock.
void Randomize();
// Seeds the program's generator with a fixed value.
void RandSeed(uint64_t seed);
// GetRandom().Random(n).
int32_t Random(int32_t n);

} // namespace kivo
