// Little-endian reads from a byte span. Callers check bounds first; these
// helpers assert nothing and exist only to keep the casts in one place.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

namespace porutomu::data::jet {

using Bytes = std::span<const std::uint8_t>;

inline std::uint16_t u16le(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t u32le(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
        (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t u64le(const std::uint8_t* p)
{
    return static_cast<std::uint64_t>(u32le(p)) | (static_cast<std::uint64_t>(u32le(p + 4)) << 32);
}
inline double f64le(const std::uint8_t* p)
{
    std::uint64_t bits = u64le(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
inline float f32le(const std::uint8_t* p)
{
    std::uint32_t bits = u32le(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// Bounds-checked variants over a span: false when [off, off+n) does not fit.
inline bool fits(Bytes b, std::size_t off, std::size_t n) { return off <= b.size() && n <= b.size() - off; }

}  // namespace porutomu::data::jet
