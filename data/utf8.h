// UTF-8 one character at a time: reading and writing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace porutomu::data {

struct Utf8Char {
    char32_t codePoint = 0;
    std::size_t length = 0;  // bytes; 0 when the bytes at the position are not valid UTF-8
};

// The character starting at byte `i` of `s` (i < s.size()). Overlong forms,
// surrogates and values past U+10FFFF are not valid.
constexpr Utf8Char decodeUtf8(std::string_view s, std::size_t i)
{
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return {b, 1};
    std::size_t len = 0;
    char32_t cp = 0;
    if ((b & 0xE0) == 0xC0) {
        len = 2;
        cp = b & 0x1Fu;
    } else if ((b & 0xF0) == 0xE0) {
        len = 3;
        cp = b & 0x0Fu;
    } else if ((b & 0xF8) == 0xF0) {
        len = 4;
        cp = b & 0x07u;
    } else {
        return {};
    }
    if (i + len > s.size())
        return {};
    for (std::size_t k = 1; k < len; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80)
            return {};
        cp = (cp << 6) | (c & 0x3Fu);
    }
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return {};
    return {cp, len};
}

// Writes one code point (at most U+10FFFF) as UTF-8 to `out`, which has
// room for four bytes, and returns the end of what it wrote. The one
// encoder: every other writer of UTF-8 goes through it.
constexpr char* writeUtf8(char32_t cp, char* out)
{
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// Appends one code point (at most U+10FFFF) as UTF-8.
inline void appendUtf8(char32_t cp, std::string& out)
{
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(writeUtf8(cp, bytes) - bytes));
}

// Hands the UTF-16 code units of one code point (at most U+10FFFF) to
// `put`: one unit, or a surrogate pair for a code point past U+FFFF.
template <typename PutUnit>
constexpr void writeUtf16(char32_t cp, PutUnit put)
{
    if (cp >= 0x10000) {
        cp -= 0x10000;
        put(static_cast<char16_t>(0xD800 + (cp >> 10)));
        put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        put(static_cast<char16_t>(cp));
    }
}

}  // namespace porutomu::data
