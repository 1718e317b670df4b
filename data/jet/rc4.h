// RC4 keystream, used by Jet to obfuscate part of the header page and to
// encrypt the pages of an encrypted file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace porutomu::data::jet {

// XORs `data` in place with the RC4 keystream of `key`. Its own inverse.
void rc4Apply(std::span<const std::uint8_t> key, std::span<std::uint8_t> data);

// The same for four streams at once, each with its own 4-byte key over
// `length` bytes at its own `data`: the four keystreams' steps interleave,
// which makes this about twice as fast as four calls of rc4Apply. Gives
// exactly what those four calls give.
inline constexpr std::size_t kRc4Streams = 4;
void rc4Apply4(const std::array<std::array<std::uint8_t, 4>, kRc4Streams>& keys,
               const std::array<std::uint8_t*, kRc4Streams>& data, std::size_t length);

}  // namespace porutomu::data::jet
