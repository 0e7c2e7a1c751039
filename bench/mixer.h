#pragma once

#include <cstdint>

/// A small, fast generator of well-mixed 64-bit numbers (SplitMix64), for the pictures and
/// sets that the benchmarks draw: the same seed gives the same numbers everywhere.
class Mixer
{
public:
    explicit Mixer(std::uint64_t seed)
        : state_(seed)
    {}

    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    /// A number in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t state_;
};
