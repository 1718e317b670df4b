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

}  // namespace porutomu::data::jet
