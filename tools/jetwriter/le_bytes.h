// Little-endian stores into byte buffers, kept in one place so the layout
// code reads as a list of fields.
#pragma once

#include <cstdint>
#include <cstring>

namespace porutomu::tools::jetwriter {

inline void put8(std::uint8_t* p, unsigned v) { p[0] = static_cast<std::uint8_t>(v); }
inline void put16(std::uint8_t* p, unsigned v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void put64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void putF64(std::uint8_t* p, double d)
{
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    put64(p, bits);
}
inline void putF32(std::uint8_t* p, float f)
{
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    put32(p, bits);
}

// A row pointer: page in the high 24 bits, row index in the low 8.
inline std::uint32_t pgRow(std::uint32_t page, std::uint32_t row) { return (page << 8) | row; }

}  // namespace porutomu::tools::jetwriter
