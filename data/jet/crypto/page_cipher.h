// Page encryption of Jet 3 and Jet 4 files (the desktop program's "Encrypt
// Database"). A non-zero key at kHeaderPageKeyOffset of the header page
// means every other page is XORed with the RC4 keystream of (key XOR page
// number), as four little-endian bytes. The header page itself is never
// encrypted, so its password check needs no key. The reader decrypts with
// this and the test-file writer encrypts with it: XOR is its own inverse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace porutomu::data::jet {

class PageCipher {
public:
    // No encryption: apply() leaves every page as it is.
    PageCipher() = default;
    // `fileKey` as stored in the header; 0 means the file is not encrypted.
    explicit PageCipher(std::uint32_t fileKey) : m_fileKey(fileKey) {}

    bool encrypts() const { return m_fileKey != 0; }
    std::uint32_t fileKey() const { return m_fileKey; }

    // Encrypts or decrypts page `page` in place. Page 0 and a file
    // without a key are left unchanged.
    void apply(std::uint32_t page, std::span<std::uint8_t> bytes) const;
    // The same for the consecutive pages from `firstPage` on that `bytes`
    // holds, `pageSize` bytes each (a partial last one is left alone): up
    // to kPagesAtOnce side by side, several times faster than one at a time.
    static constexpr std::size_t kPagesAtOnce = 16;
    void applyPages(std::uint32_t firstPage, std::span<std::uint8_t> bytes, std::size_t pageSize) const;

private:
    std::uint32_t m_fileKey = 0;
};

}  // namespace porutomu::data::jet
