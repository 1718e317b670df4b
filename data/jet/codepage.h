// Text conversion between a Jet 3 file's code page and UTF-8, and Jet 4's
// UCS-2 (plain or compressed) to UTF-8.
//
// Code-page text is decoded through tables built once from glibc iconv, so
// the mapping is exactly iconv's ("CP932" for Japanese, never "SHIFT_JIS",
// which loses ①, 髙, ～ and －) while a field costs no iconv call.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/jet/bytes.h"

namespace porutomu::data::jet {

class CodePageCodec {
public:
    // Shared, immutable once built. Fails when iconv knows no such code page.
    static Result<std::shared_ptr<const CodePageCodec>> forCodePage(int codePage);

    int codePage() const { return m_codePage; }

    // Appends the UTF-8 form of `in`. Bytes the code page does not define
    // become U+FFFD; decoding itself never fails.
    void decodeAppend(Bytes in, std::string& out) const;
    // The most bytes decodeInto() may touch for `n` input bytes: no byte
    // yields more than four bytes of UTF-8, and characters are stored four
    // bytes at a time, so one more word of slack.
    static constexpr std::size_t decodedRoom(std::size_t n) { return 4 * n + 4; }
    // Decodes `in` to `dest`, which has decodedRoom(in.size()) bytes, and
    // returns the end of what it wrote: for writers that own their buffer.
    char* decodeInto(Bytes in, char* dest) const
    {
        std::size_t i = 0;
        return decodeRange(in.data(), i, in.size(), in.size(), dest);
    }
    // True when an ASCII character appears in decoded text only where its
    // own byte was: a search of the bytes is then a search of the text.
    bool asciiOnlyFromItsByte() const { return m_asciiOnlyFromItsByte; }
    std::string decode(Bytes in) const
    {
        std::string s;
        decodeAppend(in, s);
        return s;
    }

    // UTF-8 to code-page bytes; an error names the first character that has no mapping.
    Result<std::string> encode(std::string_view utf8) const;

private:
    CodePageCodec() = default;
    Status build();
    // Decodes p[i, stop), reading one byte past `stop` (below `n`) to end a
    // two-byte character; advances i.
    char* decodeRange(const std::uint8_t* p, std::size_t& i, std::size_t stop, std::size_t n, char* o) const;

    int m_codePage = 0;
    std::string m_iconvName;
    // For each first byte: its code point when it is a character by itself,
    // kLead when it starts a two-byte character, kInvalid otherwise.
    std::array<std::uint32_t, 256> m_single{};
    // Two-byte characters: m_double[m_leadIndex[lead] * 256 + trail].
    std::array<std::int16_t, 256> m_leadIndex{};
    std::vector<std::uint32_t> m_double;
    // The same, already encoded: UTF-8 bytes in the low three bytes, their
    // count in the high byte; 0 where the code point needs four bytes (the
    // decoder then encodes it from the tables above).
    std::array<std::uint32_t, 256> m_singleUtf8{};
    std::vector<std::uint32_t> m_doubleUtf8;
    bool m_asciiIsAscii = false;  // bytes below 0x80 decode to themselves
    bool m_asciiOnlyFromItsByte = false;
};

// Iconv name for a Windows code page number.
std::string iconvNameForCodePage(int codePage);

// The most bytes utf16leInto() and jet4TextInto() write for `n` input
// bytes: a character of two or four bytes gives at most three or four bytes
// of UTF-8, one compressed byte at most two.
constexpr std::size_t utf16Room(std::size_t n) { return 2 * n; }

// UTF-16LE to UTF-8; an unpaired surrogate becomes U+FFFD. The Into form
// writes to `dest`, which has utf16Room(in.size()) bytes, and returns the
// end of what it wrote.
char* utf16leInto(Bytes in, char* dest);
void utf16leAppend(Bytes in, std::string& out);

// Jet 4 text: "FF FE" followed by alternating one-byte and two-byte runs
// (a zero byte switches), or plain UTF-16LE. The leading marker alone says
// which, whatever the column's compression flag.
char* jet4TextInto(Bytes in, char* dest);
void jet4TextAppend(Bytes in, std::string& out);

}  // namespace porutomu::data::jet
