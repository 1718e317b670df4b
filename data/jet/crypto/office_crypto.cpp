/*
 * Works out which Office encryption form the EncryptionInfo on page 0 names and turns the password
 * into a PageCodec for it. unlockOfficeCodec reads the info's length, version and flags: the
 * CryptoAPI minor version with a major version of 2 to 4 goes to the RC4 path, and 4.4 with the
 * agile flags goes to unlockAgile. The RC4 path checks the EncryptionHeader, derives
 * cryptoapi::Keys (H0 = SHA-1 of salt and password), and opens the verifier with block 0's key.
 * Only then does it build OfficeRc4Codec, which rekeys RC4 for every page from SHA-1 of H0 and
 * (encoding key XOR page).
 */
#include "data/jet/crypto/office_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "data/jet/crypto/office_agile.h"
#include "data/jet/crypto/office_common.h"
#include "data/jet/crypto/rc4.h"

namespace porutomu::data::jet {

using office::damaged;
using office::le32;
using office::wrongPassword;

namespace {

// EncryptionInfo starts with its version (u16 major, u16 minor) and flags (u32).
constexpr std::size_t kInfoPreambleBytes = 8;
// The only flags value unlockOfficeCodec accepts with version 4.4.
constexpr std::uint32_t kAgileReservedFlags = 0x40;

// SHA-1 of the concatenated `parts` into `out`; false when OpenSSL fails.
bool sha1Into(std::initializer_list<Bytes> parts, std::array<std::uint8_t, cryptoapi::kSha1Bytes>& out)
{
    // `out` is SHA-1's 20 bytes, so digestInto's length check holds.
    return office::digestInto(EVP_sha1(), parts, out);
}

}  // namespace

// ---------------------------------------------------------------- RC4 CryptoAPI keys

namespace cryptoapi {

// Cleanses the block key's whole array, whatever its size, when the key goes.
BlockKey::~BlockKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

// The defaulted moves copy m_h0, so the moved-from Keys keeps a copy until its destructor cleanses
// it.
Keys::Keys(Keys&&) noexcept = default;
Keys& Keys::operator=(Keys&&) noexcept = default;
Keys::~Keys() { OPENSSL_cleanse(m_h0.data(), m_h0.size()); }

Result<Keys> Keys::derive(Bytes salt, std::string_view password, std::uint32_t keyBits)
{
    // Checked here because callers pass the size in; an out-of-range size is a caller error
    // (Semantic), not damage.
    if (keyBits < kMinKeyBits || keyBits > kMaxKeyBits || keyBits % kKeyBitsStep != 0)
        return makeError(ErrorCode::Semantic, "RC4 CryptoAPI has no key of " + std::to_string(keyBits) + " bits");
    const auto unicode = office::utf16le(password);
    if (!unicode)
        return wrongPassword();
    Keys keys;
    // 40 bits gives 5 bytes and 128 bits gives 16.
    keys.m_keyBytes = keyBits / 8;
    if (!sha1Into({salt, unicode->bytes()}, keys.m_h0))
        return office::hashingFailed();
    return keys;
}

BlockKey Keys::blockKey(std::uint32_t block) const
{
    BlockKey key;
    std::array<std::uint8_t, kSha1Bytes> hash{};
    // On failure the key is returned as it was made; every caller treats key.size 0 as a hashing
    // failure.
    if (!sha1Into({m_h0, le32(block)}, hash))
        return key;
    std::copy_n(hash.begin(), m_keyBytes, key.bytes.begin());
    OPENSSL_cleanse(hash.data(), hash.size());
    // CryptoAPI's 40-bit RC4 key is 128 bits whose last 88 are zero.
    key.size = m_keyBytes * 8 == 40 ? key.bytes.size() : m_keyBytes;
    return key;
}

namespace {

// The verifier and its hash, as one RC4 stream runs over them; they lie
// apart in the EncryptionVerifier, around the hash's size.
using SealedVerifier = std::array<std::uint8_t, kVerifierBytes + kSha1Bytes>;

}  // namespace

// Seals verifier + SHA-1(verifier) with block 0's key, undoing what opensVerifier does. It then
// scatters the two parts into their separate offsets in the structure.
Status Keys::sealVerifier(Bytes verifier, std::span<std::uint8_t> verifierStruct) const
{
    if (verifier.size() != kVerifierBytes || verifierStruct.size() != kVerifierStructBytes)
        return makeError(ErrorCode::State, "a verifier or its structure has the wrong size");
    SealedVerifier sealed{};
    std::copy(verifier.begin(), verifier.end(), sealed.begin());
    std::array<std::uint8_t, kSha1Bytes> hash{};
    const BlockKey key = blockKey(0);
    if (!sha1Into({verifier}, hash) || key.size == 0)
        return makeError(ErrorCode::Io, "the hashing library failed");
    std::copy(hash.begin(), hash.end(), sealed.begin() + kVerifierBytes);
    // One RC4 stream runs over both parts, so the hash is encrypted with the keystream that
    // follows the verifier's. opensVerifier must rejoin the parts in the same order.
    rc4Apply(key.span(), sealed);
    std::copy_n(sealed.begin(), kVerifierBytes, verifierStruct.begin() + kEncryptedVerifierOffset);
    std::copy_n(sealed.begin() + kVerifierBytes, kSha1Bytes, verifierStruct.begin() + kEncryptedVerifierHashOffset);
    return {};
}

// Gives false for a wrong password and an error only when hashing fails. It gathers both encrypted
// parts into one buffer, decrypts them as one stream, and compares the verifier's SHA-1 in
// constant time.
Result<bool> Keys::opensVerifier(Bytes verifierStruct) const
{
    if (verifierStruct.size() != kVerifierStructBytes)
        return makeError(ErrorCode::State, "a verifier structure has the wrong size");
    SealedVerifier plain{};
    std::copy_n(verifierStruct.begin() + kEncryptedVerifierOffset, kVerifierBytes, plain.begin());
    std::copy_n(verifierStruct.begin() + kEncryptedVerifierHashOffset, kSha1Bytes, plain.begin() + kVerifierBytes);
    std::array<std::uint8_t, kSha1Bytes> hash{};
    const BlockKey key = blockKey(0);
    bool ok = key.size != 0;
    if (ok) {
        rc4Apply(key.span(), plain);
        ok = sha1Into({Bytes(plain.data(), kVerifierBytes)}, hash);
    }
    const bool match = ok && CRYPTO_memcmp(hash.data(), plain.data() + kVerifierBytes, kSha1Bytes) == 0;
    // Cleansed before either return, whether or not the check passed.
    OPENSSL_cleanse(plain.data(), plain.size());
    OPENSSL_cleanse(hash.data(), hash.size());
    if (!ok)
        return makeError(ErrorCode::Io, "the hashing library failed");
    return match;
}

Status Keys::applyToPage(std::uint32_t encodingKey, std::uint32_t page, std::span<std::uint8_t> bytes) const
{
    // RC4 is its own inverse, so this one call both encrypts and decrypts a page.
    const BlockKey key = blockKey(encodingKey ^ page);
    if (key.size == 0)
        return makeError(ErrorCode::Io, "the hashing library failed on page " + std::to_string(page));
    rc4Apply(key.span(), bytes);
    return {};
}

}  // namespace cryptoapi

// ---------------------------------------------------------------- RC4 CryptoAPI unlocked

namespace {

std::string hexId(std::uint32_t id)
{
    // At least four hex digits, so 1 gives "0x0001" and 0x12345 gives "0x12345".
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", id);
    return buf;
}

Error unsupportedStandardAes()
{
    return makeError(ErrorCode::Unsupported,
                     "the file is encrypted with Office standard (AES) encryption, which is not supported");
}

// What an RC4 CryptoAPI EncryptionInfo gives the password check.
struct CryptoApiInfo {
    std::uint32_t keyBits = 0;
    // A view into the EncryptionInfo, so it is valid only while that buffer lives.
    Bytes verifier;  // the EncryptionVerifier, kVerifierStructBytes
    // A fixed span, safe because parseCryptoApiInfo has checked saltSize and that the structure
    // fits.
    Bytes salt() const { return verifier.subspan(cryptoapi::kSaltOffset, cryptoapi::kSaltBytes); }
};

// The EncryptionInfo's flags name RC4 CryptoAPI.
Status checkCryptoApiFlags(std::uint32_t flags)
{
    using namespace cryptoapi;
    // AES and extensible encryption are reported as unsupported before the missing CryptoAPI flag
    // is reported as damage.
    if (flags & kFlagAes)
        return unsupportedStandardAes();
    if (flags & kFlagExternal)
        return makeError(ErrorCode::Unsupported,
                         "the file is encrypted with Office extensible encryption, which is not supported");
    if (!(flags & kFlagCryptoApi))
        return damaged("its flags name no kind of encryption");
    return {};
}

// The RC4 key size an EncryptionHeader gives, once it names RC4 (by its id,
// or by the header's flags when the id is 0) and SHA-1.
Result<std::uint32_t> cryptoApiKeyBits(const std::uint8_t* header)
{
    using namespace cryptoapi;
    const std::uint32_t headerFlags = u32le(header + kHeaderFlagsOffset);
    const std::uint32_t algId = u32le(header + kAlgIdOffset);
    // An algorithm id of kAlgIdByFlags leaves the choice to the header's own flags, which may name
    // AES.
    if (algId == kAlgIdAes128 || algId == kAlgIdAes192 || algId == kAlgIdAes256 ||
        (algId == kAlgIdByFlags && (headerFlags & kFlagAes)))
        return unsupportedStandardAes();
    if (algId != kAlgIdRc4 && algId != kAlgIdByFlags)
        return makeError(ErrorCode::Unsupported,
                         "the file is encrypted with the cipher " + hexId(algId) + ", which is not supported");
    // With the id left to the flags, the flags must name CryptoAPI, or nothing names the cipher at
    // all.
    if (algId == kAlgIdByFlags && !(headerFlags & kFlagCryptoApi))
        return damaged("its EncryptionHeader names no cipher");
    const std::uint32_t hashId = u32le(header + kAlgIdHashOffset);
    if (hashId != kAlgIdHashSha1 && hashId != kAlgIdByFlags)
        return makeError(ErrorCode::Unsupported,
                         "the file's key is derived with the hash " + hexId(hashId) + ", which is not supported");
    std::uint32_t keyBits = u32le(header + kKeySizeOffset);
    // A key size of 0 means the default size.
    if (keyBits == 0)
        keyBits = kDefaultKeyBits;
    if (keyBits < kMinKeyBits || keyBits > kMaxKeyBits || keyBits % kKeyBitsStep != 0)
        return damaged("it gives RC4 a key of " + std::to_string(keyBits) + " bits");
    return keyBits;
}

// Reads an RC4 CryptoAPI EncryptionInfo (`info`: the whole structure).
Result<CryptoApiInfo> parseCryptoApiInfo(Bytes info)
{
    using namespace cryptoapi;
    // unlockOfficeCodec has checked that info holds its 8-byte preamble, so the flags can be read
    // before any fits check.
    if (Status st = checkCryptoApiFlags(u32le(info.data() + kFlagsOffset)); !st)
        return st.error();
    if (!fits(info, kHeaderSizeOffset, 4))
        return damaged("it ends before its EncryptionHeader");
    const std::uint32_t headerSize = u32le(info.data() + kHeaderSizeOffset);
    // The header must be at least its fixed part, and its whole stated size must fit inside info.
    if (headerSize < kHeaderFixedBytes || !fits(info, kHeaderOffset, headerSize))
        return damaged("its EncryptionHeader size " + std::to_string(headerSize) + " does not fit it");
    auto keyBits = cryptoApiKeyBits(info.data() + kHeaderOffset);
    if (!keyBits)
        return keyBits.error();
    // The EncryptionVerifier follows the header at once, whatever the header's stated size.
    const std::size_t verifierAt = kHeaderOffset + headerSize;
    if (!fits(info, verifierAt, kVerifierStructBytes))
        return damaged("its EncryptionVerifier does not fit it");
    const Bytes verifier = info.subspan(verifierAt, kVerifierStructBytes);
    const std::uint32_t saltSize = u32le(verifier.data() + kSaltSizeOffset);
    // salt() takes a fixed-size span, so any other size is refused.
    if (saltSize != kSaltBytes)
        return damaged("it has a salt of " + std::to_string(saltSize) + " bytes");
    // Fewer bytes compared would weaken the check, and none would pass any password.
    const std::uint32_t hashSize = u32le(verifier.data() + kVerifierHashSizeOffset);
    if (hashSize != kSha1Bytes)
        return damaged("it has a verifier hash of " + std::to_string(hashSize) + " bytes");
    return CryptoApiInfo{*keyBits, verifier};
}

// Each page is RC4 from its first byte with the key of block (encoding key
// XOR page number). The key is a hash for each page, so that there is no
// run of pages to step at once through rc4ApplyBlocks (whose keys are
// Jet's four bytes): one page after another, as decodePages does.
class OfficeRc4Codec final : public PageCodec {
public:
    OfficeRc4Codec(cryptoapi::Keys keys, std::uint32_t encodingKey)
        : m_keys(std::move(keys)), m_encodingKey(encodingKey)
    {}
    bool encrypted() const override { return true; }
    bool checkedPassword() const override { return true; }
    Status decodePage(std::uint32_t page, std::span<std::uint8_t> bytes) const override
    {
        // Page 0 holds the EncryptionInfo and stays as it is.
        if (page == 0)
            return {};
        return m_keys.applyToPage(m_encodingKey, page, bytes);
    }

private:
    cryptoapi::Keys m_keys;
    std::uint32_t m_encodingKey;
};

// The descriptor parsed, the password hashed (Keys::derive), checked with
// the verifier, and the page keys made from it.
Result<std::unique_ptr<const PageCodec>> unlockCryptoApi(Bytes info, std::uint32_t encodingKey,
                                                         std::string_view password)
{
    auto parsed = parseCryptoApiInfo(info);
    if (!parsed)
        return parsed.error();
    // The salt is a view into page 0's bytes; derive keeps only H0 and the key size.
    auto keys = cryptoapi::Keys::derive(parsed->salt(), password, parsed->keyBits);
    if (!keys)
        return keys.error();
    auto opens = keys->opensVerifier(parsed->verifier);
    if (!opens)
        return opens.error();
    // A verifier that does not open is a wrong password, not a damaged file.
    if (!*opens)
        return wrongPassword();
    return std::unique_ptr<const PageCodec>(std::make_unique<OfficeRc4Codec>(std::move(keys.value()), encodingKey));
}

}  // namespace

// ---------------------------------------------------------------- either form

Result<std::unique_ptr<const PageCodec>> unlockOfficeCodec(Bytes page0, std::uint32_t encodingKey,
                                                           std::string_view password)
{
    // The EncryptionInfo is a 16-bit little-endian length at kAceEncryptionInfoOffset, followed by
    // that many bytes.
    if (!fits(page0, kAceEncryptionInfoOffset, 2))
        return damaged("the header page is too short to hold it");
    const std::size_t infoLength = u16le(page0.data() + kAceEncryptionInfoOffset);
    // At least the preamble, so the version and flags below can be read.
    if (infoLength < kInfoPreambleBytes || !fits(page0, kAceEncryptionInfoOffset + 2, infoLength))
        return damaged("its length does not fit the header page");
    const Bytes info = page0.subspan(kAceEncryptionInfoOffset + 2, infoLength);
    const std::uint16_t major = u16le(info.data() + cryptoapi::kVersionMajorOffset);
    const std::uint16_t minor = u16le(info.data() + cryptoapi::kVersionMinorOffset);
    const std::uint32_t flags = u32le(info.data() + cryptoapi::kFlagsOffset);
    // The RC4 CryptoAPI versions are tested first; only 4.4 continues to agile encryption.
    if (minor == cryptoapi::kVersionMinor && major >= 2 && major <= 4)
        return unlockCryptoApi(info, encodingKey, password);
    if (major != 4 || minor != 4)
        return makeError(ErrorCode::Unsupported,
                         "the file is encrypted with Office encryption version " + std::to_string(major) + "." +
                             std::to_string(minor) + ", which is not supported");
    // Agile encryption needs exactly these flags; any other value is damage.
    if (flags != kAgileReservedFlags)
        return damaged("its flags are not those of agile encryption");
    // The descriptor is everything in info after the version and flags.
    const std::string_view xml(reinterpret_cast<const char*>(info.data() + kInfoPreambleBytes),
                               info.size() - kInfoPreambleBytes);
    return office::unlockAgile(xml, encodingKey, password);
}

}  // namespace porutomu::data::jet
