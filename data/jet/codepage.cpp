#include "data/jet/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "data/utf8.h"

namespace porutomu::data::jet {
namespace {

constexpr std::uint32_t kInvalid = 0xFFFFFFFFu;
constexpr std::uint32_t kLead = 0xFFFFFFFEu;
constexpr std::uint32_t kReplacement = 0xFFFD;

// Owns one iconv descriptor.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (valid())
            iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }  // NOLINT: iconv's own sentinel

    // Converts the whole input. Returns errno on failure (EILSEQ, EINVAL), 0 on success.
    int convert(std::string_view in, std::string& out)
    {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);  // reset shift state
        out.clear();
        char* inPtr = const_cast<char*>(in.data());  // iconv's signature is not const-correct
        std::size_t inLeft = in.size();
        char buf[256];
        while (inLeft > 0) {
            char* outPtr = buf;
            std::size_t outLeft = sizeof buf;
            std::size_t rc = iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
            out.append(buf, static_cast<std::size_t>(outPtr - buf));
            if (rc == static_cast<std::size_t>(-1) && errno != E2BIG)
                return errno;
        }
        return 0;
    }

private:
    iconv_t m_cd;
};

// The first character of iconv's output (always well formed).
std::uint32_t firstCodePoint(const std::string& s)
{
    const Utf8Char c = s.empty() ? Utf8Char{} : decodeUtf8(s, 0);
    return c.length != 0 ? static_cast<std::uint32_t>(c.codePoint) : kInvalid;
}

// A code point's UTF-8 bytes packed with their count (see m_singleUtf8);
// 0 for code points that need four bytes.
std::uint32_t packedUtf8(std::uint32_t cp)
{
    char bytes[4];
    const auto count = static_cast<std::uint32_t>(writeUtf8(cp, bytes) - bytes);
    if (count == 4)
        return 0;
    std::uint32_t packed = count << 24;
    for (std::uint32_t k = 0; k < count; ++k)
        packed |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k])) << (8 * k);
    return packed;
}

// UTF-16 code units to UTF-8 at `o`: a surrogate pair joins, a surrogate
// without its partner becomes U+FFFD.
class Utf16Writer {
public:
    explicit Utf16Writer(char* o) : m_o(o) {}
    void unit(std::uint32_t u)
    {
        if (m_high != 0) {
            const std::uint32_t high = m_high;
            m_high = 0;
            if (u >= 0xDC00 && u <= 0xDFFF) {
                m_o = writeUtf8(static_cast<char32_t>(0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00)), m_o);
                return;
            }
            m_o = writeUtf8(kReplacement, m_o);
        }
        if (u >= 0xD800 && u <= 0xDBFF)
            m_high = u;
        else
            m_o = writeUtf8(u >= 0xDC00 && u <= 0xDFFF ? kReplacement : static_cast<char32_t>(u), m_o);
    }
    char* finish()
    {
        if (m_high != 0)
            m_o = writeUtf8(kReplacement, m_o);
        m_high = 0;
        return m_o;
    }

private:
    char* m_o;
    std::uint32_t m_high = 0;  // a high surrogate waiting for its low half
};

// Appends what writeInto(dest) writes, given at most `room` bytes.
template <typename WriteInto>
void appendWritten(std::size_t room, std::string& out, WriteInto&& writeInto)
{
    const std::size_t at = out.size();
    out.resize(at + room);
    char* const start = out.data() + at;
    out.resize(at + static_cast<std::size_t>(writeInto(start) - start));
}

}  // namespace

std::string iconvNameForCodePage(int codePage) { return "CP" + std::to_string(codePage); }

Result<std::shared_ptr<const CodePageCodec>> CodePageCodec::forCodePage(int codePage)
{
    static std::mutex mutex;
    static std::map<int, std::shared_ptr<const CodePageCodec>> cache;
    std::lock_guard lock(mutex);
    if (auto it = cache.find(codePage); it != cache.end())
        return it->second;
    std::shared_ptr<CodePageCodec> codec(new CodePageCodec());
    codec->m_codePage = codePage;
    codec->m_iconvName = iconvNameForCodePage(codePage);
    if (Status st = codec->build(); !st)
        return st.error();
    cache.emplace(codePage, codec);
    return std::shared_ptr<const CodePageCodec>(codec);
}

Status CodePageCodec::build()
{
    Iconv cd("UTF-8", m_iconvName.c_str());
    if (!cd.valid())
        return makeError(ErrorCode::Unsupported, "code page " + std::to_string(m_codePage) + " is not known to iconv");
    m_leadIndex.fill(-1);
    std::string out;
    std::vector<int> leads;
    for (int b = 0; b < 256; ++b) {
        const char in[1] = {static_cast<char>(b)};
        int err = cd.convert(std::string_view(in, 1), out);
        if (err == 0 && !out.empty())
            m_single[static_cast<std::size_t>(b)] = firstCodePoint(out);
        else if (err == EINVAL)
            m_single[static_cast<std::size_t>(b)] = kLead, leads.push_back(b);
        else
            m_single[static_cast<std::size_t>(b)] = kInvalid;
    }
    m_double.assign(leads.size() * 256, kInvalid);
    for (std::size_t li = 0; li < leads.size(); ++li) {
        m_leadIndex[static_cast<std::size_t>(leads[li])] = static_cast<std::int16_t>(li);
        for (int t = 0; t < 256; ++t) {
            const char in[2] = {static_cast<char>(leads[li]), static_cast<char>(t)};
            if (cd.convert(std::string_view(in, 2), out) == 0 && !out.empty())
                m_double[li * 256 + static_cast<std::size_t>(t)] = firstCodePoint(out);
        }
    }
    // The decoder's tables: each entry already UTF-8, invalid ones as U+FFFD.
    auto packed = [](std::uint32_t cp) { return packedUtf8(cp == kInvalid || cp == kLead ? kReplacement : cp); };
    m_asciiIsAscii = true;
    for (std::size_t b = 0; b < 256; ++b) {
        m_singleUtf8[b] = packed(m_single[b]);
        if (b < 0x80 && m_single[b] != b)
            m_asciiIsAscii = false;
    }
    m_doubleUtf8.resize(m_double.size());
    for (std::size_t i = 0; i < m_double.size(); ++i)
        m_doubleUtf8[i] = m_double[i] == kInvalid ? 0xFFFFFFFFu : packedUtf8(m_double[i]);
    m_asciiOnlyFromItsByte = std::all_of(m_single.begin(), m_single.end(),
                                         [b = 0u](std::uint32_t cp) mutable { return cp >= 0x80 || cp == b++; }) &&
        std::all_of(m_double.begin(), m_double.end(), [](std::uint32_t cp) { return cp >= 0x80; });
    return {};
}

char* CodePageCodec::decodeRange(const std::uint8_t* p, std::size_t& i, std::size_t stop, std::size_t n, char* o) const
{
    static_assert(std::endian::native == std::endian::little, "packed UTF-8 is stored lowest byte first");
    // The tables in locals: stores through `o` may alias any member, which
    // would make every character reload them.
    const bool asciiIsAscii = m_asciiIsAscii;
    const std::uint32_t* const single = m_single.data();
    const std::uint32_t* const singleUtf8 = m_singleUtf8.data();
    const std::int16_t* const leadIndex = m_leadIndex.data();
    const std::uint32_t* const doubleCp = m_double.data();
    const std::uint32_t* const doubleUtf8 = m_doubleUtf8.data();
    // Stores the packed bytes whole; only their count advances the output.
    auto putPacked = [&o](std::uint32_t packed) {
        const std::uint32_t bytes = packed & 0x00FFFFFFu;
        std::memcpy(o, &bytes, 4);
        o += packed >> 24;
    };
    std::size_t k = i;
    while (k < stop) {
        const std::uint8_t b = p[k];
        if (b < 0x80 && asciiIsAscii) {
            // A run of ASCII goes eight bytes at a time.
            std::uint64_t word;
            while (k + 8 <= stop && (std::memcpy(&word, p + k, 8), (word & 0x8080808080808080u) == 0)) {
                std::memcpy(o, &word, 8);
                o += 8;
                k += 8;
            }
            if (k < stop && p[k] < 0x80) {
                *o++ = static_cast<char>(p[k]);
                ++k;
            }
            continue;
        }
        const std::uint32_t cp = single[b];
        // A two-byte character may end one byte past `stop`, never past `n`.
        if (cp == kLead && k + 1 < n) {
            const std::size_t at = static_cast<std::size_t>(leadIndex[b]) * 256 + p[k + 1];
            const std::uint32_t packed = doubleUtf8[at];
            // One test for the common case, a count of one to three bytes.
            if (packed - 0x01000000u < 0x03000000u) {
                putPacked(packed);
                k += 2;
                continue;
            }
            if (packed == 0) {
                o = writeUtf8(doubleCp[at], o);
                k += 2;
                continue;
            }
        }
        if (const std::uint32_t packed = singleUtf8[b]; packed != 0)
            putPacked(packed);
        else
            o = writeUtf8(cp, o);
        ++k;
    }
    i = k;
    return o;
}

void CodePageCodec::decodeAppend(Bytes in, std::string& out) const
{
    // Decoded a slice at a time into a buffer on the stack, then appended
    // whole: no per-character growth checks, and no zero-filling of room
    // the text may not need.
    constexpr std::size_t kSlice = 512;
    char buffer[decodedRoom(kSlice + 1)];
    std::size_t i = 0;
    while (i < in.size()) {
        const char* end = decodeRange(in.data(), i, std::min(in.size(), i + kSlice), in.size(), buffer);
        out.append(buffer, static_cast<std::size_t>(end - buffer));
    }
}

Result<std::string> CodePageCodec::encode(std::string_view utf8) const
{
    Iconv cd(m_iconvName.c_str(), "UTF-8");
    if (!cd.valid())
        return makeError(ErrorCode::Unsupported, "code page " + std::to_string(m_codePage) + " is not known to iconv");
    std::string out;
    if (int err = cd.convert(utf8, out); err != 0)
        return makeError(ErrorCode::Encoding,
                         "text has characters that code page " + std::to_string(m_codePage) + " cannot represent");
    return out;
}

char* utf16leInto(Bytes in, char* dest)
{
    Utf16Writer w(dest);
    const std::size_t n = in.size() & ~std::size_t{1};
    for (std::size_t i = 0; i < n; i += 2)
        w.unit(u16le(in.data() + i));
    return w.finish();
}

void utf16leAppend(Bytes in, std::string& out)
{
    appendWritten(utf16Room(in.size()), out, [in](char* dest) { return utf16leInto(in, dest); });
}

char* jet4TextInto(Bytes in, char* dest)
{
    // The marker in the value decides, not the column's flag: some writers
    // store compressed values in columns whose flag is clear.
    if (!(in.size() >= 2 && in[0] == 0xFF && in[1] == 0xFE))
        return utf16leInto(in, dest);
    // Runs of both kinds feed one writer, so a surrogate pair split across
    // runs still joins.
    Utf16Writer w(dest);
    bool compressed = true;
    std::size_t i = 2;
    while (i < in.size()) {
        const std::uint8_t b = in[i++];
        if (b == 0) {
            compressed = !compressed;
        } else if (compressed) {
            w.unit(b);
        } else if (i < in.size()) {
            w.unit(b | static_cast<std::uint32_t>(in[i++]) << 8);
        } else {
            break;  // a lone trailing byte in two-byte mode carries no character
        }
    }
    return w.finish();
}

void jet4TextAppend(Bytes in, std::string& out)
{
    appendWritten(utf16Room(in.size()), out, [in](char* dest) { return jet4TextInto(in, dest); });
}

}  // namespace porutomu::data::jet
