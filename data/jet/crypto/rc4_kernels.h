// The multi-stream RC4 kernels behind rc4ApplyBlocks (rc4.h): each XORs
// keys.size() blocks of `length` bytes, block q at data + q * length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace porutomu::data::jet::detail {

// Any number of blocks, four at a time. Portable.
void rc4BlocksPortable(std::span<const std::uint32_t> keys, std::uint8_t* data, std::size_t length);

// Exactly kRc4Avx512Lanes blocks. Only where rc4Avx512Supported() says so.
inline constexpr std::size_t kRc4Avx512Lanes = 16;
bool rc4Avx512Supported();
void rc4BlocksAvx512(std::span<const std::uint32_t> keys, std::uint8_t* data, std::size_t length);

}  // namespace porutomu::data::jet::detail
