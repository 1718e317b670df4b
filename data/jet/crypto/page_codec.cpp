/*
 * Concrete codecs behind PageCodec and the factory that picks one. A zero page key gives the
 * identity codec, a Jet 3 or Jet 4 key gives a codec wrapping PageCipher, and an Office-format key
 * goes to unlockOfficeCodec, which checks the password. The base decodePages loops over decodePage
 * for any codec without a faster batch path.
 */
#include "data/jet/crypto/page_codec.h"

#include "data/jet/crypto/office_crypto.h"
#include "data/jet/crypto/page_cipher.h"

namespace porutomu::data::jet {
namespace {

class IdentityCodec final : public PageCodec {
public:
    bool encrypted() const override { return false; }
    bool checkedPassword() const override { return false; }
    Status decodePage(std::uint32_t, std::span<std::uint8_t>) const override { return {}; }
    Status decodePages(std::uint32_t, std::span<std::uint8_t>, std::size_t) const override { return {}; }
};

// Jet 3 and Jet 4 page encryption: several pages at once through the
// multi-stream RC4 kernels (PageCipher::applyPages).
class JetRc4Codec final : public PageCodec {
public:
    explicit JetRc4Codec(std::uint32_t pageKey) : m_cipher(pageKey) {}
    bool encrypted() const override { return true; }
    // The key comes from the header alone, so no password was checked, and the header's own
    // password field is still checked.
    bool checkedPassword() const override { return false; }
    Status decodePage(std::uint32_t page, std::span<std::uint8_t> bytes) const override
    {
        m_cipher.apply(page, bytes);
        return {};
    }
    // Tells callers to batch 16 pages so that decodePages reaches the multi-stream kernels.
    std::size_t pagesAtOnce() const override { return PageCipher::kPagesAtOnce; }
    Status decodePages(std::uint32_t firstPage, std::span<std::uint8_t> bytes, std::size_t pageSize) const override
    {
        m_cipher.applyPages(firstPage, bytes, pageSize);
        return {};
    }

private:
    PageCipher m_cipher;
};

}  // namespace

Status PageCodec::decodePages(std::uint32_t firstPage, std::span<std::uint8_t> bytes, std::size_t pageSize) const
{
    // A zero page size decodes nothing; it also avoids a division by zero.
    if (pageSize == 0)
        return {};
    const std::size_t pages = bytes.size() / pageSize;
    // Stops at the first failing page, leaving earlier pages decoded and later ones still as
    // stored.
    for (std::size_t i = 0; i < pages; ++i)
        if (Status st = decodePage(firstPage + static_cast<std::uint32_t>(i), bytes.subspan(i * pageSize, pageSize));
            !st)
            return st;
    return {};
}

std::unique_ptr<const PageCodec> makeIdentityCodec() { return std::make_unique<IdentityCodec>(); }

std::unique_ptr<const PageCodec> makeJetRc4Codec(std::uint32_t pageKey)
{
    // A zero key means the file is not encrypted, so the identity codec is returned and
    // encrypted() reports false.
    if (pageKey == 0)
        return makeIdentityCodec();
    return std::make_unique<JetRc4Codec>(pageKey);
}

Result<std::unique_ptr<const PageCodec>> makePageCodec(const PageCodecSource& source, std::string_view password)
{
    // The key is tested before the format, so an Office file without a key never needs a password.
    if (source.pageKey == 0)
        return makeIdentityCodec();
    // This is the only branch that reads the password or can fail.
    if (source.officeFormat)
        return unlockOfficeCodec(source.headerPage, source.pageKey, password);
    return makeJetRc4Codec(source.pageKey);
}

}  // namespace porutomu::data::jet
