// Deterministic pseudo-random choices for the benchmarks' generated records,
// so that runs compare.
#pragma once

#include <cstddef>
#include <cstdint>

namespace porutomu::bench {

// xorshift64: fast, and the same sequence on every machine.
struct Rng {
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::uint32_t next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return static_cast<std::uint32_t>(s >> 11);
    }
    template <std::size_t N>
    const char* pick(const char* const (&a)[N])
    {
        return a[next() % N];
    }
};

}  // namespace porutomu::bench
