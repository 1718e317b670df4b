#include "data/jet/rc4.h"

#include <array>
#include <utility>

namespace porutomu::data::jet {

void rc4Apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data)
{
    if (key.empty())
        return;
    std::array<std::uint8_t, 256> s{};
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::uint8_t>(i);
    // The key repeats over the 256 steps; a wrapping index instead of a
    // division per step, as every encrypted page pays for this schedule.
    std::uint8_t j = 0;
    std::size_t k = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        j = static_cast<std::uint8_t>(j + s[i] + key[k]);
        std::swap(s[i], s[j]);
        if (++k == key.size())
            k = 0;
    }
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    for (auto& byte : data) {
        a = static_cast<std::uint8_t>(a + 1);
        b = static_cast<std::uint8_t>(b + s[a]);
        std::swap(s[a], s[b]);
        byte ^= s[static_cast<std::uint8_t>(s[a] + s[b])];
    }
}

void rc4Apply4(const std::array<std::array<std::uint8_t, 4>, kRc4Streams>& keys,
               const std::array<std::uint8_t*, kRc4Streams>& data, std::size_t length)
{
    // One RC4 step depends on the one before through j and the swapped
    // state, so a single stream waits on its own loads; four independent
    // streams stepped side by side keep the processor busy meanwhile.
    // 32-bit state entries avoid partial-register stalls on byte loads.
    std::array<std::array<std::uint32_t, 256>, kRc4Streams> s{};
    for (auto& state : s)
        for (std::uint32_t i = 0; i < 256; ++i)
            state[i] = i;
    std::array<std::uint32_t, kRc4Streams> j{};
    for (std::uint32_t i = 0; i < 256; ++i)
        for (std::size_t q = 0; q < kRc4Streams; ++q) {
            j[q] = (j[q] + s[q][i] + keys[q][i & 3]) & 0xFF;
            std::swap(s[q][i], s[q][j[q]]);
        }
    std::uint32_t a = 0;
    std::array<std::uint32_t, kRc4Streams> b{};
    for (std::size_t k = 0; k < length; ++k) {
        a = (a + 1) & 0xFF;
        for (std::size_t q = 0; q < kRc4Streams; ++q) {
            const std::uint32_t x = s[q][a];
            b[q] = (b[q] + x) & 0xFF;
            const std::uint32_t y = s[q][b[q]];
            s[q][a] = y;
            s[q][b[q]] = x;
            data[q][k] ^= static_cast<std::uint8_t>(s[q][(x + y) & 0xFF]);
        }
    }
}

}  // namespace porutomu::data::jet
