// Long values (Memo, OLE): the 12-byte reference a row holds, and the
// long-value pages behind it.
//
// Policy, as Access and Jackcess do it: up to 64 bytes inline in the row
// (while the row fits), up to 2032 bytes as one long-value row, longer as a
// chain of rows of at most 2028 bytes, each led by the pointer to the next.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tools/jetwriter/pages.h"

namespace porutomu::tools::jetwriter {

inline constexpr std::size_t kLongValueHeaderSize = data::jet::kLongValueReferenceSize;
inline constexpr std::size_t kMaxInlineLongValue = 64;
inline constexpr std::size_t kMaxSingleRowLongValue = kFormat.lvalRowMax;
inline constexpr std::size_t kChainChunk = kMaxSingleRowLongValue - 4;  // each row leads with the next one's pointer
inline constexpr std::size_t kMaxLongValue = 0xFFFFFF;                  // the length field has 24 bits

// Appends the reference to a value stored inline: header, then the bytes.
void appendInlineLongValue(std::string_view bytes, std::string& out);

// Writes long values onto long-value pages, shared by all tables.
class LongValueStore {
public:
    explicit LongValueStore(PageStore& pages) : m_pages(pages) {}
    // Stores `bytes` (more than fit inline) and appends the row's reference.
    void store(std::string_view bytes, std::string& reference);
    // Pages a value of `size` bytes may take at most.
    static std::uint32_t pagesNeeded(std::size_t size) { return static_cast<std::uint32_t>(size / kChainChunk + 2); }

private:
    std::uint32_t addRow(std::span<const std::uint8_t> row);

    PageStore& m_pages;
    std::uint32_t m_current = 0;  // 0: no long-value page yet
    std::string m_chunk;
};

}  // namespace porutomu::tools::jetwriter
