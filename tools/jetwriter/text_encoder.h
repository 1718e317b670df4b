// UTF-8 to code-page bytes for Jet 3 text, names and the password.
//
// The mapping is glibc iconv's for "CP<n>" ("CP932" for Japanese, never
// "SHIFT_JIS", which has no ① or 髙). Each character is converted through
// iconv once and remembered, so a large file costs one table look-up per
// character instead of one iconv call per field.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"

namespace porutomu::tools::jetwriter {

class TextEncoder {
public:
    // Fails when iconv knows no such code page.
    static data::Result<std::unique_ptr<TextEncoder>> forCodePage(int codePage);
    ~TextEncoder();
    TextEncoder(const TextEncoder&) = delete;
    TextEncoder& operator=(const TextEncoder&) = delete;

    int codePage() const { return m_codePage; }

    // Appends the code-page bytes of `utf8`. An error names the first
    // character the code page cannot represent, or malformed UTF-8.
    data::Status encodeAppend(std::string_view utf8, std::string& out);
    data::Result<std::string> encode(std::string_view utf8);

private:
    TextEncoder(int codePage, void* cd);
    // Bytes of one code point: up to two, or kUnmappable.
    std::uint32_t lookup(std::uint32_t cp);

    int m_codePage;
    void* m_cd;  // iconv_t, kept open for characters not yet seen
    // Per BMP code point: 0 = not yet converted, else (byte count << 16) | bytes.
    std::vector<std::uint32_t> m_table;
};

}  // namespace porutomu::tools::jetwriter
