// How a file's pages turn from stored to plain, one interface for every
// kind of file, as the two most used readers of the format have it
// (Jackcess's CodecHandler, npm mdb-reader's page decrypter): one decode
// step per page, the page number and its bytes in place, and one factory
// that picks the codec from the header page and the password:
// - none (identity): the file is not encrypted;
// - Jet RC4 (page_cipher.h): a Jet 3 or Jet 4 file with a page key;
// - Office RC4 CryptoAPI or Office agile (AES) (office_crypto.h): an Access
//   2007+ file with a page key, unlocked with the password.
// Whoever reads pages (PageFile) holds one codec and asks it; nothing above
// it knows which kind it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "data/error.h"
#include "data/jet/bytes.h"

namespace porutomu::data::jet {

class PageCodec {
public:
    virtual ~PageCodec() = default;

    // Whether the stored pages differ from the plain ones: false only for
    // the identity, whose pages need no decoding.
    virtual bool encrypted() const = 0;
    // Whether making the codec checked the password (Office encryption), so
    // that the header's own password field, which is none then, is not.
    virtual bool checkedPassword() const = 0;

    // Decodes page `page` in place; `bytes` is the whole page as stored.
    // Page 0, the header, is never encoded and is left as it is. On failure
    // the bytes may be part-decoded: read them again before another try.
    virtual Status decodePage(std::uint32_t page, std::span<std::uint8_t> bytes) const = 0;

    // How many consecutive pages decodePages decodes at once faster than one
    // after another; 1 when it has no faster way.
    virtual std::size_t pagesAtOnce() const { return 1; }
    // Decodes in place the consecutive pages from `firstPage` on that
    // `bytes` holds, `pageSize` bytes each; a partial last page is left
    // alone. What decodePage gives page by page, which it does unless the
    // codec has a faster way. On failure, as decodePage.
    virtual Status decodePages(std::uint32_t firstPage, std::span<std::uint8_t> bytes, std::size_t pageSize) const;
};

// What the codec is picked by, from the header page (header.h).
struct PageCodecSource {
    // The header page as stored (Office encryption keeps its descriptor there).
    Bytes headerPage;
    // Access 2007 and later: a page key means Office encryption.
    bool officeFormat = false;
    // The header's page key; 0: the pages are not encrypted.
    std::uint32_t pageKey = 0;
};

// The codec of a file: identity, Jet RC4, Office RC4 CryptoAPI or Office
// agile. `password` (UTF-8) unlocks only Office encryption; the others
// never fail. Errors as office_crypto.h's unlockOfficeCodec.
Result<std::unique_ptr<const PageCodec>> makePageCodec(const PageCodecSource& source, std::string_view password);

// The codecs the factory picks from, for whoever knows the kind already.
std::unique_ptr<const PageCodec> makeIdentityCodec();
// Jet RC4 with the header's non-zero `pageKey`.
std::unique_ptr<const PageCodec> makeJetRc4Codec(std::uint32_t pageKey);

}  // namespace porutomu::data::jet
