/*
 * Encrypts a plain file image in place, in one of two ways. encryptFileImage writes a page key
 * into the RC4-masked header block and hands the image to PageCipher. encryptFileImageOfficeRc4
 * first derives keys from password, salt and key size. It then builds an EncryptionInfo blob of
 * version, flags, CryptoAPI header and sealed verifier, and stores it with a length prefix on the
 * header page. Finally it sets the encoding key in the header the same way and encrypts each whole
 * page from 1 on. Both refuse a zero key and a header whose page key is already non-zero, before
 * changing the file.
 */
#include "tools/jetwriter/encrypt.h"

#include <algorithm>
#include <span>
#include <string_view>

#include "data/jet/crypto/office_crypto.h"
#include "data/jet/crypto/page_cipher.h"
#include "data/jet/crypto/rc4.h"
#include "data/jet/format.h"
#include "data/jet/header.h"
#include "tools/jetwriter/le_bytes.h"

namespace porutomu::tools::jetwriter {

using data::ErrorCode;
using data::makeError;
using data::Status;

namespace {

// The header with its page key set to `pageKey`. The key lies inside the
// obfuscated block: undo it, set the key, redo it.
void setPageKey(std::vector<std::uint8_t>& file, const data::jet::JetHeader& header, std::uint32_t pageKey)
{
    using namespace data::jet;
    // The masked block spans headerMaskLength bytes from kHeaderMaskStart and holds the page-key
    // field. RC4 XORs a fixed keystream, so applying it twice restores the bytes. The first call
    // unmasks, the key is written in the clear, and the second call masks the block again.
    const std::span<std::uint8_t> block(file.data() + kHeaderMaskStart, header.format->headerMaskLength);
    rc4Apply(kHeaderKey, block);
    put32(file.data() + kHeaderPageKeyOffset, pageKey);
    rc4Apply(kHeaderKey, block);
}

// The provider an EncryptionHeader names: the Enhanced one, whose name's
// length some readers (npm mdb-reader) take for granted.
constexpr std::u16string_view kProviderName = u"Microsoft Enhanced Cryptographic Provider v1.0";

}  // namespace

Status encryptFileImage(std::vector<std::uint8_t>& file, std::uint32_t pageKey)
{
    using namespace data::jet;
    // A zero page key is what marks a plain file, and the pageKey check below relies on that, so
    // zero cannot be an encryption key.
    if (pageKey == 0)
        return makeError(ErrorCode::Semantic, "a page key of 0 means no encryption");
    auto header = parseHeader(file);
    if (!header)
        return header.error();
    if (header->pageKey != 0)
        return makeError(ErrorCode::State, "the file is encrypted already");
    setPageKey(file, *header, pageKey);
    PageCipher(pageKey).applyPages(0, file, header->pageSize);
    return {};
}

Status encryptFileImageOfficeRc4(std::vector<std::uint8_t>& file, const OfficeRc4Options& options)
{
    using namespace data::jet;
    using namespace data::jet::cryptoapi;
    if (options.encodingKey == 0)
        return makeError(ErrorCode::Semantic, "an encoding key of 0 means no encryption");
    auto header = parseHeader(file);
    if (!header)
        return header.error();
    // Only Access 2007+ headers get an EncryptionInfo on the header page; Jet 3 and Jet 4 images
    // take encryptFileImage instead.
    if (!header->isAce())
        return makeError(ErrorCode::Semantic, "Office encryption is for Access 2007 and later files");
    if (header->pageKey != 0)
        return makeError(ErrorCode::State, "the file is encrypted already");
    // Keys are derived before anything is built, so a key size RC4 CryptoAPI does not have, or a
    // password that is not UTF-8, fails with the file untouched.
    auto keys = Keys::derive(options.salt, options.password, options.keyBits);
    if (!keys)
        return keys.error();

    // The header covers its fixed fields plus the provider name as UTF-16 with a terminating zero.
    // The 46-character name takes 2 × 47 = 94 bytes.
    const std::uint32_t headerSize = kHeaderFixedBytes + static_cast<std::uint32_t>(2 * (kProviderName.size() + 1));
    // info starts zero-filled, so the name's terminating zero and every field not set below stay
    // 0. It holds version and flags, then the header at kHeaderOffset, then the verifier struct.
    std::vector<std::uint8_t> info(kHeaderOffset + headerSize + kVerifierStructBytes);
    put16(info.data() + kVersionMajorOffset, 4);
    put16(info.data() + kVersionMinorOffset, kVersionMinor);
    put32(info.data() + kFlagsOffset, kFlagCryptoApi);
    put32(info.data() + kHeaderSizeOffset, headerSize);
    std::uint8_t* h = info.data() + kHeaderOffset;
    put32(h + kHeaderFlagsOffset, kFlagCryptoApi);
    put32(h + kAlgIdOffset, kAlgIdRc4);
    put32(h + kAlgIdHashOffset, kAlgIdHashSha1);
    put32(h + kKeySizeOffset, options.keyBits);
    put32(h + kProviderTypeOffset, kProviderTypeRc4);
    for (std::size_t i = 0; i < kProviderName.size(); ++i)
        put16(h + kProviderNameOffset + 2 * i, kProviderName[i]);
    std::uint8_t* v = h + headerSize;
    put32(v + kSaltSizeOffset, kSaltBytes);
    std::copy(options.salt.begin(), options.salt.end(), v + kSaltOffset);
    put32(v + kVerifierHashSizeOffset, kSha1Bytes);
    // sealVerifier writes the sealed options.verifier into the struct at v, whose salt and size
    // fields are already set.
    if (Status st = keys->sealVerifier(options.verifier, std::span<std::uint8_t>(v, kVerifierStructBytes)); !st)
        return st;

    // The blob is stored as a 2-byte length followed by its bytes, so it ends 2 + info.size() past
    // kAceEncryptionInfoOffset. Both that end and the file itself must reach at least one whole
    // header page.
    const std::size_t end = kAceEncryptionInfoOffset + 2 + info.size();
    if (file.size() < header->pageSize || end > header->pageSize)
        return makeError(ErrorCode::Semantic, "the header page has no room for the EncryptionInfo");
    // Only an all-zero span counts as free, so nothing already on the header page is overwritten.
    if (!std::all_of(file.begin() + kAceEncryptionInfoOffset, file.begin() + static_cast<std::ptrdiff_t>(end),
                     [](std::uint8_t b) { return b == 0; }))
        return makeError(ErrorCode::State, "the header page holds something where the EncryptionInfo goes");
    put16(file.data() + kAceEncryptionInfoOffset, static_cast<unsigned>(info.size()));
    std::copy(info.begin(), info.end(), file.begin() + kAceEncryptionInfoOffset + 2);
    setPageKey(file, *header, options.encodingKey);

    // Page 0 stays plain. The loop runs while page n ends inside the file: with 4096-byte pages
    // and a 10000-byte file, only page 1 is encrypted and bytes 8192 to 9999 are left as they are.
    for (std::uint32_t page = 1; (static_cast<std::size_t>(page) + 1) * header->pageSize <= file.size(); ++page) {
        const std::span<std::uint8_t> bytes(file.data() + static_cast<std::size_t>(page) * header->pageSize,
                                            header->pageSize);
        if (Status st = keys->applyToPage(options.encodingKey, page, bytes); !st)
            return st;
    }
    return {};
}

}  // namespace porutomu::tools::jetwriter
