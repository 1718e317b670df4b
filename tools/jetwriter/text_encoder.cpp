/*
 * Converts UTF-8 text into the bytes of one Windows code page through iconv, caching the result
 * per BMP code point. forCodePage opens an iconv descriptor from UTF-8 to CP<n> and builds the
 * encoder around it. encodeAppend walks the input, decodes each UTF-8 sequence and asks lookup for
 * its one or two output bytes. lookup calls iconv only the first time a code point is asked for
 * and serves it from m_table afterwards. The descriptor stays open for the encoder's lifetime and
 * is closed by the destructor.
 */
#include "tools/jetwriter/text_encoder.h"

#include <iconv.h>

#include <cstdio>

namespace porutomu::tools::jetwriter {
namespace {

// All bits set, which no real entry can equal, because a stored byte count is only 1 or 2 and so
// an entry is at most 0x2FFFF.
constexpr std::uint32_t kUnmappable = 0xFFFFFFFFu;
constexpr std::uint32_t kBmpSize = 0x10000;

iconv_t toIconv(void* cd) { return static_cast<iconv_t>(cd); }

std::string hexCodePoint(std::uint32_t cp)
{
    char buf[16];
    // Gives at least four upper-case hex digits: 0x3042 becomes U+3042 and 0x1F600 becomes
    // U+1F600.
    std::snprintf(buf, sizeof buf, "U+%04X", cp);
    return buf;
}

// Decodes one UTF-8 sequence at `s[i]`; returns its length, 0 when malformed.
std::size_t decodeUtf8(std::string_view s, std::size_t i, std::uint32_t& cp)
{
    const auto c = static_cast<unsigned char>(s[i]);
    // The length comes from the lead byte's high bits. A continuation byte (10xxxxxx) or a byte of
    // 0xF8 and above in lead position gives 0.
    std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size())
        return 0;
    cp = len == 1 ? c : len == 2 ? (c & 0x1Fu) : len == 3 ? (c & 0x0Fu) : (c & 0x07u);
    for (std::size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 starts at 0x03, then (0x03 << 6) | 0x29 =
        // 0xE9.
        cp = (cp << 6) | (cc & 0x3Fu);
    }
    return len;
}

}  // namespace

data::Result<std::unique_ptr<TextEncoder>> TextEncoder::forCodePage(int codePage)
{
    // iconv_open takes the target first, so text goes from UTF-8 to CP<codePage>, for example
    // CP932.
    const std::string name = "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open(name.c_str(), "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))  // NOLINT: iconv's own sentinel
        return data::makeError(data::ErrorCode::Unsupported,
                               "code page " + std::to_string(codePage) + " is not known to iconv");
    return std::unique_ptr<TextEncoder>(new TextEncoder(codePage, cd));
}

TextEncoder::TextEncoder(int codePage, void* cd) : m_codePage(codePage), m_cd(cd), m_table(kBmpSize, 0) {}

TextEncoder::~TextEncoder() { iconv_close(toIconv(m_cd)); }

std::uint32_t TextEncoder::lookup(std::uint32_t cp)
{
    if (cp >= kBmpSize)
        return kUnmappable;  // no Windows double-byte code page reaches past the BMP
    // A reference into the cache, so whatever is computed below is stored as it is returned.
    std::uint32_t& slot = m_table[cp];
    if (slot != 0)
        return slot;
    char in[4];
    std::size_t inLen = 0;
    // Re-encodes the code point as UTF-8 for iconv; below 0x10000 at most three bytes are needed.
    if (cp < 0x80) {
        in[inLen++] = static_cast<char>(cp);
    } else if (cp < 0x800) {
        in[inLen++] = static_cast<char>(0xC0 | (cp >> 6));
        in[inLen++] = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        in[inLen++] = static_cast<char>(0xE0 | (cp >> 12));
        in[inLen++] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        in[inLen++] = static_cast<char>(0x80 | (cp & 0x3F));
    }
    char out[8];
    char* inPtr = in;
    char* outPtr = out;
    std::size_t inLeft = inLen, outLeft = sizeof out;
    // Resets the conversion state before each character, so an earlier failed call leaves nothing
    // behind.
    iconv(toIconv(m_cd), nullptr, nullptr, nullptr, nullptr);
    const std::size_t rc = iconv(toIconv(m_cd), &inPtr, &inLeft, &outPtr, &outLeft);
    const auto produced = static_cast<std::size_t>(outPtr - out);
    // Anything but a complete conversion to one or two bytes is cached as unmappable, so the same
    // character is never sent to iconv again.
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0 || produced == 0 || produced > 2) {
        slot = kUnmappable;
    } else {
        std::uint32_t bytes = static_cast<unsigned char>(out[0]);
        if (produced == 2)
            bytes |= static_cast<std::uint32_t>(static_cast<unsigned char>(out[1])) << 8;
        // Two bytes X then Y are kept as 0x2YYXX: the count sits in bits 16 and up, and the first
        // byte is lowest.
        slot = (static_cast<std::uint32_t>(produced) << 16) | bytes;
    }
    return slot;
}

data::Status TextEncoder::encodeAppend(std::string_view utf8, std::string& out)
{
    out.reserve(out.size() + utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            // ASCII maps to itself in every code page Jet 3 uses for Japanese,
            // but ask iconv once all the same: it is the authority.
            const std::uint32_t e = lookup(c);
            // Matches only when iconv gave exactly the single byte c; otherwise the character goes
            // through the general path below.
            if (e == (0x10000u | c)) {
                out.push_back(static_cast<char>(c));
                ++i;
                continue;
            }
        }
        std::uint32_t cp = 0;
        const std::size_t len = decodeUtf8(utf8, i, cp);
        if (len == 0)
            return data::makeError(data::ErrorCode::Encoding, "text is not valid UTF-8");
        const std::uint32_t e = lookup(cp);
        if (e == kUnmappable)
            return data::makeError(data::ErrorCode::Encoding,
                                   "character " + hexCodePoint(cp) + " has no code page " + std::to_string(m_codePage) +
                                       " form");
        // The first byte comes from the low eight bits, and the second, if any, from bits 8 to 15.
        out.push_back(static_cast<char>(e & 0xFF));
        if ((e >> 16) == 2)
            out.push_back(static_cast<char>((e >> 8) & 0xFF));
        i += len;
    }
    return {};
}

data::Result<std::string> TextEncoder::encode(std::string_view utf8)
{
    std::string out;
    // An error from encodeAppend is passed on, and any partial output is dropped.
    if (data::Status st = encodeAppend(utf8, out); !st)
        return st.error();
    return out;
}

}  // namespace porutomu::tools::jetwriter
