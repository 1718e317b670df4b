/*
 * Implements PageCipher over rc4.h. apply decrypts one page with the single-stream rc4Apply, and
 * applyPages hands up to kPagesAtOnce consecutive pages at a time to rc4ApplyBlocks. Both key a
 * page with the file key XOR the page number, and both leave page 0 and a zero file key alone.
 */
#include "data/jet/crypto/page_cipher.h"

#include <algorithm>
#include <array>

#include "data/jet/crypto/rc4.h"

namespace porutomu::data::jet {

namespace {

// The RC4 key of one page: the file's key XOR the page number, little-endian.
std::array<std::uint8_t, 4> pageKey(std::uint32_t fileKey, std::uint32_t page)
{
    // For example, fileKey 0x12345678 and page 3 give 0x1234567B, so the key bytes are 7B 56 34
    // 12.
    const std::uint32_t key = fileKey ^ page;
    return {static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(key >> 8), static_cast<std::uint8_t>(key >> 16),
            static_cast<std::uint8_t>(key >> 24)};
}

}  // namespace

void PageCipher::apply(std::uint32_t page, std::span<std::uint8_t> bytes) const
{
    if (m_fileKey == 0 || page == 0)
        return;
    rc4Apply(pageKey(m_fileKey, page), bytes);
}

void PageCipher::applyPages(std::uint32_t firstPage, std::span<std::uint8_t> bytes, std::size_t pageSize) const
{
    if (m_fileKey == 0 || pageSize == 0)
        return;
    // Integer division drops a trailing partial page, so it stays untouched.
    const std::size_t pages = bytes.size() / pageSize;
    std::size_t done = 0;
    if (firstPage == 0 && pages > 0)
        done = 1;  // the header page is never encrypted
    std::array<std::uint32_t, kPagesAtOnce> keys;
    // With firstPage 0 and 20 pages, page 0 is skipped, then pages 1 to 16 form one batch and
    // pages 17 to 19 a second.
    while (done < pages) {
        const std::size_t count = std::min(kPagesAtOnce, pages - done);
        for (std::size_t q = 0; q < count; ++q)
            keys[q] = m_fileKey ^ (firstPage + static_cast<std::uint32_t>(done + q));
        rc4ApplyBlocks(std::span<const std::uint32_t>(keys.data(), count), bytes.data() + done * pageSize, pageSize);
        done += count;
    }
}

}  // namespace porutomu::data::jet
