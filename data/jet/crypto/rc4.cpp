#include "data/jet/crypto/rc4.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <utility>
#include <vector>

#include "data/jet/crypto/rc4_kernels.h"

namespace porutomu::data::jet {

void rc4Apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data)
{
    if (key.empty())
        return;
    std::array<std::uint8_t, 256> s{};
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::uint8_t>(i);
    // The key repeats over the 256 steps; a wrapping index instead of a
    // division per step.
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

namespace detail {

namespace {

// N streams stepped side by side: one RC4 step depends on the one before
// through j and the swapped state, so a single stream waits on its own
// loads while independent streams keep the processor busy. 32-bit state
// entries avoid partial-register stalls on byte loads.
template <std::size_t N>
void stepStreams(const std::uint32_t* keys, std::uint8_t* data, std::size_t length)
{
    std::array<std::array<std::uint32_t, 256>, N> s;
    for (auto& state : s)
        for (std::uint32_t i = 0; i < 256; ++i)
            state[i] = i;
    std::array<std::uint32_t, N> j{};
    for (std::uint32_t i = 0; i < 256; ++i)
        for (std::size_t q = 0; q < N; ++q) {
            j[q] = (j[q] + s[q][i] + ((keys[q] >> (8 * (i & 3))) & 0xFF)) & 0xFF;
            std::swap(s[q][i], s[q][j[q]]);
        }
    std::uint32_t a = 1;
    std::array<std::uint32_t, N> b{};
    std::array<std::uint32_t, N> x;  // s[q][a] as the step about to run sees it
    for (std::size_t q = 0; q < N; ++q)
        x[q] = s[q][1];
    for (std::size_t k = 0; k < length; ++k) {
        const std::uint32_t nextA = (a + 1) & 0xFF;
        for (std::size_t q = 0; q < N; ++q) {
            b[q] = (b[q] + x[q]) & 0xFF;
            const std::uint32_t y = s[q][b[q]];
            // The next step's entry, read before this step's stores: a load
            // after them would have the processor guess whether they touch
            // it, and undo its work each time the guess is wrong.
            const std::uint32_t next = s[q][nextA];
            s[q][b[q]] = x[q];
            s[q][a] = y;
            data[q * length + k] ^= static_cast<std::uint8_t>(s[q][(x[q] + y) & 0xFF]);
            x[q] = b[q] == nextA ? x[q] : next;  // the swap moved x there
        }
        a = nextA;
    }
}

}  // namespace

void rc4BlocksPortable(std::span<const std::uint32_t> keys, std::uint8_t* data, std::size_t length)
{
    std::size_t done = 0;
    for (; keys.size() - done >= 4; done += 4)
        stepStreams<4>(keys.data() + done, data + done * length, length);
    switch (keys.size() - done) {
    case 3: stepStreams<3>(keys.data() + done, data + done * length, length); break;
    case 2: stepStreams<2>(keys.data() + done, data + done * length, length); break;
    case 1: stepStreams<1>(keys.data() + done, data + done * length, length); break;
    default: break;
    }
}

}  // namespace detail

bool rc4KernelAvailable(Rc4Kernel kernel)
{
    switch (kernel) {
    case Rc4Kernel::Portable: return true;
    case Rc4Kernel::Avx512: return detail::rc4Avx512Supported();
    }
    return false;
}

Rc4Kernel fastestRc4Kernel()
{
    static const Rc4Kernel fastest = rc4KernelAvailable(Rc4Kernel::Avx512) ? Rc4Kernel::Avx512 : Rc4Kernel::Portable;
    return fastest;
}

void rc4ApplyBlocks(std::span<const std::uint32_t> keys, std::uint8_t* data, std::size_t length)
{
    rc4ApplyBlocks(keys, data, length, fastestRc4Kernel());
}

void rc4ApplyBlocks(std::span<const std::uint32_t> keys, std::uint8_t* data, std::size_t length, Rc4Kernel kernel)
{
    assert(rc4KernelAvailable(kernel));
    constexpr std::size_t lanes = detail::kRc4Avx512Lanes;
    std::size_t done = 0;
    if (kernel == Rc4Kernel::Avx512) {
        for (; keys.size() - done >= lanes; done += lanes)
            detail::rc4BlocksAvx512(keys.subspan(done, lanes), data + done * length, length);
        // A few blocks short of a full set: the spare lanes cost less than
        // the portable kernel would take over six or more blocks.
        if (const std::size_t left = keys.size() - done; left >= 6) {
            std::array<std::uint32_t, lanes> padded{};
            std::copy(keys.begin() + static_cast<std::ptrdiff_t>(done), keys.end(), padded.begin());
            std::vector<std::uint8_t> blocks(lanes * length);
            std::copy_n(data + done * length, left * length, blocks.begin());
            detail::rc4BlocksAvx512(padded, blocks.data(), length);
            std::copy_n(blocks.begin(), left * length, data + done * length);
            return;
        }
    }
    detail::rc4BlocksPortable(keys.subspan(done), data + done * length, length);
}

}  // namespace porutomu::data::jet
