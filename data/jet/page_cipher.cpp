/*
 * Applies RC4 to a page in place, keyed by the file key XOR the page number as four little-endian
 * bytes. A zero file key or page 0 leaves the bytes unchanged.
 */
#include "data/jet/page_cipher.h"

#include <array>

#include "data/jet/rc4.h"

namespace porutomu::data::jet {

void PageCipher::apply(std::uint32_t page, std::span<std::uint8_t> bytes) const
{
    if (m_fileKey == 0 || page == 0)
        return;
    const std::uint32_t key = m_fileKey ^ page;
    const std::array<std::uint8_t, 4> keyBytes{static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(key >> 8),
                                               static_cast<std::uint8_t>(key >> 16),
                                               static_cast<std::uint8_t>(key >> 24)};
    rc4Apply(keyBytes, bytes);
}

}  // namespace porutomu::data::jet
