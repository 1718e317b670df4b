/*
 * Encodes long-value references and places long-value bytes on data pages owned by
 * kLongValueOwner. A value of up to kMaxSingleRowLongValue bytes takes one row. A longer one is
 * cut into kChainChunk pieces, and each piece's row starts with a 4-byte pointer to the next row.
 * LongValueStore keeps one current page and opens a new one when a row does not fit, so the store
 * can be shared by all tables and pages fill in the order they were allocated.
 */
#include "tools/jetwriter/long_values.h"

#include "tools/jetwriter/le_bytes.h"

namespace porutomu::tools::jetwriter {
namespace {

using data::jet::kLongValueChain;
using data::jet::kLongValueInline;
using data::jet::kLongValueSingleRow;

// `kind` is one of the data::jet::kLongValue... bits, above the 24-bit length.
void appendHeader(std::size_t length, std::uint32_t kind, std::uint32_t pointer, std::string& out)
{
    std::uint8_t h[kLongValueHeaderSize] = {};
    // The length takes the low 24 bits and `kind` is ORed above them, so the length must stay
    // below 2^24; row_builder checks it against kMaxLongValue before any store.
    put32(h, static_cast<std::uint32_t>(length) | kind);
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
    appendHeader(bytes.size(), kLongValueInline, 0, out);
    out.append(bytes);
}

std::uint32_t LongValueStore::addRow(std::span<const std::uint8_t> row)
{
    // Once a row does not fit, a fresh page becomes current and the old page is never written
    // again, even if later small rows would fit on it.
    if (m_current == 0 || !dataPageFits(m_pages.page(m_current), row.size())) {
        m_current = m_pages.allocate();
        initDataPage(m_pages.page(m_current), data::jet::kLongValueOwner);
    }
    const std::uint32_t index = dataPageAddRow(m_pages.page(m_current), row);
    return pgRow(m_current, index);
}

void LongValueStore::store(std::string_view bytes, std::string& reference)
{
    if (bytes.size() <= kMaxSingleRowLongValue) {
        appendHeader(bytes.size(), kLongValueSingleRow, addRow(asBytes(bytes)), reference);
        return;
    }
    // Chain: write the last chunk first so each row knows where the next one is.
    std::uint32_t next = 0;
    // Worked example with kChainChunk at 2028: a 5000-byte value makes 3 chunks; k=2 covers bytes
    // 4056..4999 (944 bytes), k=1 covers 2028..4055, and k=0 covers 0..2027.
    const std::size_t chunks = (bytes.size() + kChainChunk - 1) / kChainChunk;
    for (std::size_t k = chunks; k-- > 0;) {
        const std::size_t start = k * kChainChunk;
        const std::string_view chunk = bytes.substr(start, std::min(kChainChunk, bytes.size() - start));
        // m_chunk is reused scratch; the four placeholder bytes receive the next row's pointer,
        // which is 0 for the last chunk because it is written first, and that 0 ends the chain.
        m_chunk.assign(4, '\0');
        put32(reinterpret_cast<std::uint8_t*>(m_chunk.data()), next);
        m_chunk.append(chunk);
        next = addRow(asBytes(m_chunk));
    }
    // `next` now points at the row holding chunk 0, since that row was added last.
    appendHeader(bytes.size(), kLongValueChain, next, reference);
}

}  // namespace porutomu::tools::jetwriter
