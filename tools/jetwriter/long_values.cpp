#include "tools/jetwriter/long_values.h"

#include "tools/jetwriter/le_bytes.h"

namespace porutomu::tools::jetwriter {
namespace {

constexpr std::uint8_t kInline = 0x80;
constexpr std::uint8_t kSingleRow = 0x40;
constexpr std::uint8_t kChain = 0x00;

void appendHeader(std::size_t length, std::uint8_t kind, std::uint32_t pointer, std::string& out)
{
    std::uint8_t h[kLongValueHeaderSize] = {};
    put32(h, static_cast<std::uint32_t>(length) | (static_cast<std::uint32_t>(kind) << 24));
    put32(h + 4, pointer);
    out.append(reinterpret_cast<const char*>(h), sizeof h);
}

std::span<const std::uint8_t> asBytes(std::string_view s)
{
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

void appendInlineLongValue(std::string_view bytes, std::string& out)
{
    appendHeader(bytes.size(), kInline, 0, out);
    out.append(bytes);
}

std::uint32_t LongValueStore::addRow(std::span<const std::uint8_t> row)
{
    if (m_current == 0 || !dataPageFits(m_pages.page(m_current), row.size())) {
        m_current = m_pages.allocate();
        initDataPage(m_pages.page(m_current), kLvalOwner);
    }
    const std::uint32_t index = dataPageAddRow(m_pages.page(m_current), row);
    return pgRow(m_current, index);
}

void LongValueStore::store(std::string_view bytes, std::string& reference)
{
    if (bytes.size() <= kMaxSingleRowLongValue) {
        appendHeader(bytes.size(), kSingleRow, addRow(asBytes(bytes)), reference);
        return;
    }
    // Chain: write the last chunk first so each row knows where the next one is.
    std::uint32_t next = 0;
    const std::size_t chunks = (bytes.size() + kChainChunk - 1) / kChainChunk;
    for (std::size_t k = chunks; k-- > 0;) {
        const std::size_t start = k * kChainChunk;
        const std::string_view chunk = bytes.substr(start, std::min(kChainChunk, bytes.size() - start));
        m_chunk.assign(4, '\0');
        put32(reinterpret_cast<std::uint8_t*>(m_chunk.data()), next);
        m_chunk.append(chunk);
        next = addRow(asBytes(m_chunk));
    }
    appendHeader(bytes.size(), kChain, next, reference);
}

}  // namespace porutomu::tools::jetwriter
