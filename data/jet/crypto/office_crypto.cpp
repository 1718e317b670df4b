#include "data/jet/crypto/office_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "data/jet/crypto/rc4.h"
#include "data/utf8.h"

namespace porutomu::data::jet {
namespace {

using ByteVector = std::vector<std::uint8_t>;

// The salts and encrypted values of a descriptor are short; anything much
// longer is not a descriptor we wrote the checks for.
constexpr std::size_t kMaxSaltBytes = 256;
constexpr std::size_t kMaxEncryptedValueBytes = 1024;
constexpr std::size_t kAesBlockBytes = 16;
// EncryptionInfo starts with its version (u16 major, u16 minor) and flags (u32).
constexpr std::size_t kInfoPreambleBytes = 8;
constexpr std::uint32_t kAgileReservedFlags = 0x40;
constexpr std::string_view kPasswordEncryptorUri = "http://schemas.microsoft.com/office/2006/keyEncryptor/password";

// The block keys that turn the password hash into the three keys of the
// password key encryptor.
constexpr std::array<std::uint8_t, 8> kVerifierInputBlock{0xFE, 0xA7, 0xD2, 0x76, 0x3B, 0x4B, 0x9E, 0x79};
constexpr std::array<std::uint8_t, 8> kVerifierHashBlock{0xD7, 0xAA, 0x0F, 0x6D, 0x30, 0x61, 0x34, 0x4E};
constexpr std::array<std::uint8_t, 8> kKeyValueBlock{0x14, 0x6E, 0x0B, 0xE7, 0xAB, 0xAC, 0xD0, 0xD6};
// Keys and IVs shorter than the cipher wants are padded with this byte.
constexpr std::uint8_t kPadByte = 0x36;

Error damaged(const std::string& what)
{
    return makeError(ErrorCode::Damaged, "the file's encryption descriptor is damaged: " + what);
}

void wipe(ByteVector& v)
{
    if (!v.empty())
        OPENSSL_cleanse(v.data(), v.size());
    v.clear();
}

// ---------------------------------------------------------------- the XML descriptor

struct Attribute {
    std::string_view name;
    std::string_view value;
};

struct Tag {
    std::string_view localName;  // without its namespace prefix
    bool closing = false;
    std::vector<Attribute> attributes;

    std::optional<std::string_view> attribute(std::string_view name) const
    {
        for (const Attribute& a : attributes)
            if (a.name == name)
                return a.value;
        return std::nullopt;
    }
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view localPart(std::string_view qualified)
{
    const std::size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Every element tag of `xml` in order, with its attributes as written (the
// values the descriptor needs are names, numbers and base64, which hold no
// entities). Declarations and comments are skipped.
Result<std::vector<Tag>> scanTags(std::string_view xml)
{
    std::vector<Tag> tags;
    std::size_t i = 0;
    while ((i = xml.find('<', i)) != std::string_view::npos) {
        ++i;
        if (xml.substr(i, 3) == "!--") {
            const std::size_t end = xml.find("-->", i);
            if (end == std::string_view::npos)
                return damaged("an XML comment does not end");
            i = end + 3;
            continue;
        }
        if (i < xml.size() && (xml[i] == '?' || xml[i] == '!')) {
            const std::size_t end = xml.find('>', i);
            if (end == std::string_view::npos)
                return damaged("an XML declaration does not end");
            i = end + 1;
            continue;
        }
        Tag tag;
        if (i < xml.size() && xml[i] == '/') {
            tag.closing = true;
            ++i;
        }
        const std::size_t nameStart = i;
        while (i < xml.size() && !isSpace(xml[i]) && xml[i] != '/' && xml[i] != '>')
            ++i;
        if (i == nameStart)
            return damaged("an XML tag has no name");
        tag.localName = localPart(xml.substr(nameStart, i - nameStart));
        while (true) {
            while (i < xml.size() && isSpace(xml[i]))
                ++i;
            if (i >= xml.size())
                return damaged("an XML tag does not end");
            if (xml[i] == '>') {
                ++i;
                break;
            }
            if (xml[i] == '/') {
                if (i + 1 >= xml.size() || xml[i + 1] != '>')
                    return damaged("an XML tag is malformed");
                i += 2;
                break;
            }
            const std::size_t attrStart = i;
            while (i < xml.size() && !isSpace(xml[i]) && xml[i] != '=' && xml[i] != '>' && xml[i] != '/')
                ++i;
            const std::string_view name = xml.substr(attrStart, i - attrStart);
            while (i < xml.size() && isSpace(xml[i]))
                ++i;
            if (name.empty() || i >= xml.size() || xml[i] != '=')
                return damaged("an XML attribute has no value");
            ++i;
            while (i < xml.size() && isSpace(xml[i]))
                ++i;
            if (i >= xml.size() || (xml[i] != '"' && xml[i] != '\''))
                return damaged("an XML attribute value is not quoted");
            const char quote = xml[i++];
            const std::size_t end = xml.find(quote, i);
            if (end == std::string_view::npos)
                return damaged("an XML attribute value does not end");
            tag.attributes.push_back({name, xml.substr(i, end - i)});
            i = end + 1;
        }
        tags.push_back(std::move(tag));
    }
    return tags;
}

Result<std::uint32_t> numberAttribute(const Tag& tag, std::string_view name)
{
    const auto text = tag.attribute(name);
    if (!text)
        return damaged(std::string(tag.localName) + " has no " + std::string(name));
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), n);
    if (ec != std::errc() || end != text->data() + text->size() || text->empty())
        return damaged(std::string(tag.localName) + " has a " + std::string(name) + " that is not a number");
    return n;
}

Result<ByteVector> base64Attribute(const Tag& tag, std::string_view name, std::size_t maxBytes)
{
    const auto text = tag.attribute(name);
    if (!text)
        return damaged(std::string(tag.localName) + " has no " + std::string(name));
    const Error bad = damaged(std::string(tag.localName) + " has a " + std::string(name) + " that is not base64");
    if (text->empty() || text->size() % 4 != 0 || text->size() / 4 * 3 > maxBytes + 2)
        return bad;
    const std::size_t padding = (text->back() == '=') + (text->size() >= 2 && (*text)[text->size() - 2] == '=');
    ByteVector out(text->size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text->data()),
                                  static_cast<int>(text->size()));
    if (n < 0 || static_cast<std::size_t>(n) != out.size())
        return bad;
    out.resize(out.size() - padding);
    if (out.size() > maxBytes)
        return bad;
    return out;
}

// The cipher and hash of a keyData or encryptedKey element.
struct CipherParams {
    const EVP_MD* hash = nullptr;
    const EVP_CIPHER* cipher = nullptr;
    std::size_t keyBytes = 0;
    std::size_t blockBytes = 0;
    ByteVector salt;
};

Result<CipherParams> cipherParams(const Tag& tag)
{
    CipherParams p;
    const std::string where(tag.localName);
    const auto cipherName = tag.attribute("cipherAlgorithm");
    const auto chaining = tag.attribute("cipherChaining");
    const auto hashName = tag.attribute("hashAlgorithm");
    if (!cipherName || !chaining || !hashName)
        return damaged(where + " does not name its cipher and hash");
    if (*cipherName != "AES")
        return makeError(ErrorCode::Unsupported,
                         "the file is encrypted with the cipher " + std::string(*cipherName) +
                             ", which is not supported");
    if (*chaining != "ChainingModeCBC")
        return makeError(ErrorCode::Unsupported,
                         "the file is encrypted in the mode " + std::string(*chaining) + ", which is not supported");
    struct NamedHash {
        std::string_view name;
        const EVP_MD* (*md)();
    };
    static constexpr NamedHash kHashes[] = {
        {"SHA1", EVP_sha1}, {"SHA256", EVP_sha256}, {"SHA384", EVP_sha384}, {"SHA512", EVP_sha512}};
    for (const NamedHash& h : kHashes)
        if (h.name == *hashName)
            p.hash = h.md();
    if (!p.hash)
        return makeError(ErrorCode::Unsupported,
                         "the file's key is derived with the hash " + std::string(*hashName) +
                             ", which is not supported");

    auto keyBits = numberAttribute(tag, "keyBits");
    auto blockSize = numberAttribute(tag, "blockSize");
    auto hashSize = numberAttribute(tag, "hashSize");
    auto saltSize = numberAttribute(tag, "saltSize");
    if (!keyBits)
        return keyBits.error();
    if (!blockSize)
        return blockSize.error();
    if (!hashSize)
        return hashSize.error();
    if (!saltSize)
        return saltSize.error();
    switch (*keyBits) {
    case 128: p.cipher = EVP_aes_128_cbc(); break;
    case 192: p.cipher = EVP_aes_192_cbc(); break;
    case 256: p.cipher = EVP_aes_256_cbc(); break;
    default: return damaged(where + " gives AES a key of " + std::to_string(*keyBits) + " bits");
    }
    p.keyBytes = *keyBits / 8;
    if (*blockSize != kAesBlockBytes)
        return damaged(where + " gives AES a block of " + std::to_string(*blockSize) + " bytes");
    p.blockBytes = kAesBlockBytes;
    if (*hashSize != static_cast<std::uint32_t>(EVP_MD_get_size(p.hash)))
        return damaged(where + " gives its hash the wrong size");
    auto salt = base64Attribute(tag, "saltValue", kMaxSaltBytes);
    if (!salt)
        return salt.error();
    if (salt->empty() || salt->size() != *saltSize)
        return damaged(where + " has a salt of the wrong size");
    p.salt = std::move(salt.value());
    return p;
}

// ---------------------------------------------------------------- hashing and AES

// The hash of the concatenated `parts` into `out`, the hash's size; false,
// with `out` wiped, when OpenSSL fails.
bool digestInto(const EVP_MD* md, std::initializer_list<Bytes> parts, std::span<std::uint8_t> out)
{
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, md, nullptr) == 1;
    for (Bytes part : parts)
        ok = ok && EVP_DigestUpdate(ctx, part.data(), part.size()) == 1;
    unsigned int length = 0;
    ok = ok && EVP_DigestFinal_ex(ctx, out.data(), &length) == 1 && length == out.size();
    EVP_MD_CTX_free(ctx);
    if (!ok && !out.empty())
        OPENSSL_cleanse(out.data(), out.size());
    return ok;
}

// The hash of the concatenated `parts`; empty when OpenSSL fails.
ByteVector digest(const EVP_MD* md, std::initializer_list<Bytes> parts)
{
    ByteVector out(static_cast<std::size_t>(EVP_MD_get_size(md)));
    if (!digestInto(md, parts, out))
        out.clear();
    return out;
}

// SHA-1 of the concatenated `parts` into `out`; false when OpenSSL fails.
bool sha1Into(std::initializer_list<Bytes> parts, std::array<std::uint8_t, cryptoapi::kSha1Bytes>& out)
{
    return digestInto(EVP_sha1(), parts, out);
}

// `bytes` cut or padded with kPadByte to `size`; empty stays empty (a
// failed hash), which every user of a key or IV checks.
ByteVector fitted(ByteVector bytes, std::size_t size)
{
    if (!bytes.empty())
        bytes.resize(size, kPadByte);
    return bytes;
}

std::array<std::uint8_t, 4> le32(std::uint32_t v)
{
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

bool aesCbcDecrypt(const EVP_CIPHER* cipher, Bytes key, Bytes iv, Bytes in, std::uint8_t* out)
{
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    int last = 0;
    const bool ok = ctx && EVP_DecryptInit_ex(ctx, cipher, nullptr, key.data(), iv.data()) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
        EVP_DecryptUpdate(ctx, out, &written, in.data(), static_cast<int>(in.size())) == 1 &&
        EVP_DecryptFinal_ex(ctx, out + written, &last) == 1 && static_cast<std::size_t>(written + last) == in.size();
    EVP_CIPHER_CTX_free(ctx);
    return ok;
}

Result<ByteVector> decryptValue(const CipherParams& p, Bytes key, Bytes iv, const ByteVector& in)
{
    if (key.size() != p.keyBytes || iv.size() != p.blockBytes)
        return makeError(ErrorCode::Io, "the hashing library failed");
    if (in.empty() || in.size() % p.blockBytes != 0)
        return damaged("an encrypted value is not a whole number of cipher blocks");
    ByteVector out(in.size());
    if (!aesCbcDecrypt(p.cipher, key, iv, in, out.data()))
        return makeError(ErrorCode::Io, "the decryption library failed");
    return out;
}

// The password's UTF-16LE bytes; none when it is not valid UTF-8 (such
// bytes name no characters, so they cannot be the password).
std::optional<ByteVector> utf16le(std::string_view password)
{
    ByteVector out;
    auto put16 = [&](char16_t u) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    for (std::size_t i = 0; i < password.size();) {
        const Utf8Char c = decodeUtf8(password, i);
        if (c.length == 0 || c.codePoint == 0) {
            wipe(out);
            return std::nullopt;
        }
        i += c.length;
        writeUtf16(c.codePoint, put16);
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------- RC4 CryptoAPI keys

namespace cryptoapi {

BlockKey::~BlockKey() { OPENSSL_cleanse(bytes.data(), bytes.size()); }

Keys::Keys(Keys&&) noexcept = default;
Keys& Keys::operator=(Keys&&) noexcept = default;
Keys::~Keys() { OPENSSL_cleanse(m_h0.data(), m_h0.size()); }

Result<Keys> Keys::derive(Bytes salt, std::string_view password, std::uint32_t keyBits)
{
    if (keyBits < kMinKeyBits || keyBits > kMaxKeyBits || keyBits % kKeyBitsStep != 0)
        return makeError(ErrorCode::Semantic, "RC4 CryptoAPI has no key of " + std::to_string(keyBits) + " bits");
    auto unicode = utf16le(password);
    if (!unicode)
        return makeError(ErrorCode::WrongPassword, "wrong database password");
    Keys keys;
    keys.m_keyBytes = keyBits / 8;
    const bool ok = sha1Into({salt, *unicode}, keys.m_h0);
    wipe(*unicode);
    if (!ok)
        return makeError(ErrorCode::Io, "the hashing library failed");
    return keys;
}

BlockKey Keys::blockKey(std::uint32_t block) const
{
    BlockKey key;
    std::array<std::uint8_t, kSha1Bytes> hash{};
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
    rc4Apply(key.span(), sealed);
    std::copy_n(sealed.begin(), kVerifierBytes, verifierStruct.begin() + kEncryptedVerifierOffset);
    std::copy_n(sealed.begin() + kVerifierBytes, kSha1Bytes, verifierStruct.begin() + kEncryptedVerifierHashOffset);
    return {};
}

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
    OPENSSL_cleanse(plain.data(), plain.size());
    OPENSSL_cleanse(hash.data(), hash.size());
    if (!ok)
        return makeError(ErrorCode::Io, "the hashing library failed");
    return match;
}

Status Keys::applyToPage(std::uint32_t encodingKey, std::uint32_t page, std::span<std::uint8_t> bytes) const
{
    const BlockKey key = blockKey(encodingKey ^ page);
    if (key.size == 0)
        return makeError(ErrorCode::Io, "the hashing library failed on page " + std::to_string(page));
    rc4Apply(key.span(), bytes);
    return {};
}

}  // namespace cryptoapi

namespace {

std::string hexId(std::uint32_t id)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", id);
    return buf;
}

Error unsupportedStandardAes()
{
    return makeError(ErrorCode::Unsupported,
                     "the file is encrypted with Office standard (AES) encryption, which is not supported");
}

// Reads an RC4 CryptoAPI EncryptionInfo (`info`: the whole structure) and
// checks `password` with its verifier.
Result<cryptoapi::Keys> unlockCryptoApi(Bytes info, std::string_view password)
{
    using namespace cryptoapi;
    const std::uint32_t flags = u32le(info.data() + kFlagsOffset);
    if (flags & kFlagAes)
        return unsupportedStandardAes();
    if (flags & kFlagExternal)
        return makeError(ErrorCode::Unsupported,
                         "the file is encrypted with Office extensible encryption, which is not supported");
    if (!(flags & kFlagCryptoApi))
        return damaged("its flags name no kind of encryption");
    if (!fits(info, kHeaderSizeOffset, 4))
        return damaged("it ends before its EncryptionHeader");
    const std::uint32_t headerSize = u32le(info.data() + kHeaderSizeOffset);
    if (headerSize < kHeaderFixedBytes || !fits(info, kHeaderOffset, headerSize))
        return damaged("its EncryptionHeader size " + std::to_string(headerSize) + " does not fit it");
    const std::uint8_t* header = info.data() + kHeaderOffset;

    // The cipher: RC4 by its id, or by the header's flags when the id is 0.
    const std::uint32_t headerFlags = u32le(header + kHeaderFlagsOffset);
    const std::uint32_t algId = u32le(header + kAlgIdOffset);
    if (algId == kAlgIdAes128 || algId == kAlgIdAes192 || algId == kAlgIdAes256 ||
        (algId == kAlgIdByFlags && (headerFlags & kFlagAes)))
        return unsupportedStandardAes();
    if (algId != kAlgIdRc4 && algId != kAlgIdByFlags)
        return makeError(ErrorCode::Unsupported,
                         "the file is encrypted with the cipher " + hexId(algId) + ", which is not supported");
    if (algId == kAlgIdByFlags && !(headerFlags & kFlagCryptoApi))
        return damaged("its EncryptionHeader names no cipher");
    const std::uint32_t hashId = u32le(header + kAlgIdHashOffset);
    if (hashId != kAlgIdHashSha1 && hashId != kAlgIdByFlags)
        return makeError(ErrorCode::Unsupported,
                         "the file's key is derived with the hash " + hexId(hashId) + ", which is not supported");
    std::uint32_t keyBits = u32le(header + kKeySizeOffset);
    if (keyBits == 0)
        keyBits = kDefaultKeyBits;
    if (keyBits < kMinKeyBits || keyBits > kMaxKeyBits || keyBits % kKeyBitsStep != 0)
        return damaged("it gives RC4 a key of " + std::to_string(keyBits) + " bits");

    const std::size_t verifierAt = kHeaderOffset + headerSize;
    if (!fits(info, verifierAt, kVerifierStructBytes))
        return damaged("its EncryptionVerifier does not fit it");
    const std::uint8_t* verifier = info.data() + verifierAt;
    const std::uint32_t saltSize = u32le(verifier + kSaltSizeOffset);
    if (saltSize != kSaltBytes)
        return damaged("it has a salt of " + std::to_string(saltSize) + " bytes");
    // Fewer bytes compared would weaken the check, and none would pass any password.
    const std::uint32_t hashSize = u32le(verifier + kVerifierHashSizeOffset);
    if (hashSize != kSha1Bytes)
        return damaged("it has a verifier hash of " + std::to_string(hashSize) + " bytes");

    auto keys = Keys::derive(Bytes(verifier + kSaltOffset, kSaltBytes), password, keyBits);
    if (!keys)
        return keys.error();
    auto opens = keys->opensVerifier(Bytes(verifier, kVerifierStructBytes));
    if (!opens)
        return opens.error();
    if (!*opens)
        return makeError(ErrorCode::WrongPassword, "wrong database password");
    return std::move(keys.value());
}

}  // namespace

struct OfficePageCipher::Key {
    // Agile: keyData's cipher, hash and salt, and the secret key of the pages.
    CipherParams data;
    ByteVector secret;
    // RC4 CryptoAPI: the password's keys.
    std::optional<cryptoapi::Keys> rc4;
    std::uint32_t encodingKey = 0;

    ~Key() { wipe(secret); }
};

OfficePageCipher::OfficePageCipher(std::unique_ptr<Key> key) : m_key(std::move(key)) {}
OfficePageCipher::OfficePageCipher(OfficePageCipher&&) noexcept = default;
OfficePageCipher& OfficePageCipher::operator=(OfficePageCipher&&) noexcept = default;
OfficePageCipher::~OfficePageCipher() = default;

Result<OfficePageCipher> OfficePageCipher::unlock(Bytes page0, std::uint32_t encodingKey, std::string_view password)
{
    if (!fits(page0, kAceEncryptionInfoOffset, 2))
        return damaged("the header page is too short to hold it");
    const std::size_t infoLength = u16le(page0.data() + kAceEncryptionInfoOffset);
    if (infoLength < kInfoPreambleBytes || !fits(page0, kAceEncryptionInfoOffset + 2, infoLength))
        return damaged("its length does not fit the header page");
    const Bytes info = page0.subspan(kAceEncryptionInfoOffset + 2, infoLength);
    const std::uint16_t major = u16le(info.data() + cryptoapi::kVersionMajorOffset);
    const std::uint16_t minor = u16le(info.data() + cryptoapi::kVersionMinorOffset);
    const std::uint32_t flags = u32le(info.data() + cryptoapi::kFlagsOffset);
    if (minor == cryptoapi::kVersionMinor && major >= 2 && major <= 4) {
        auto keys = unlockCryptoApi(info, password);
        if (!keys)
            return keys.error();
        auto key = std::make_unique<Key>();
        key->rc4 = std::move(keys.value());
        key->encodingKey = encodingKey;
        return OfficePageCipher(std::move(key));
    }
    if (major != 4 || minor != 4)
        return makeError(ErrorCode::Unsupported,
                         "the file is encrypted with Office encryption version " + std::to_string(major) + "." +
                             std::to_string(minor) + ", which is not supported");
    if (flags != kAgileReservedFlags)
        return damaged("its flags are not those of agile encryption");

    const std::string_view xml(reinterpret_cast<const char*>(info.data() + kInfoPreambleBytes),
                               info.size() - kInfoPreambleBytes);
    auto tags = scanTags(xml);
    if (!tags)
        return tags.error();
    const Tag* keyData = nullptr;
    const Tag* passwordKey = nullptr;
    bool inPasswordEncryptor = false;
    for (const Tag& tag : *tags) {
        if (tag.localName == "keyEncryptor")
            inPasswordEncryptor = !tag.closing && tag.attribute("uri") == kPasswordEncryptorUri;
        else if (tag.localName == "keyData" && !tag.closing && !keyData)
            keyData = &tag;
        else if (tag.localName == "encryptedKey" && !tag.closing && inPasswordEncryptor && !passwordKey)
            passwordKey = &tag;
    }
    if (!keyData)
        return damaged("it has no keyData");
    if (!passwordKey)
        return makeError(ErrorCode::Unsupported, "the file is not encrypted with a password (a certificate, perhaps)");

    auto data = cipherParams(*keyData);
    if (!data)
        return data.error();
    auto p = cipherParams(*passwordKey);
    if (!p)
        return p.error();
    auto spinCount = numberAttribute(*passwordKey, "spinCount");
    if (!spinCount)
        return spinCount.error();
    if (*spinCount > kMaxSpinCount)
        return damaged("its spin count " + std::to_string(*spinCount) + " is over the limit of " +
                       std::to_string(kMaxSpinCount));
    auto verifierInput = base64Attribute(*passwordKey, "encryptedVerifierHashInput", kMaxEncryptedValueBytes);
    if (!verifierInput)
        return verifierInput.error();
    auto verifierHash = base64Attribute(*passwordKey, "encryptedVerifierHashValue", kMaxEncryptedValueBytes);
    if (!verifierHash)
        return verifierHash.error();
    auto keyValue = base64Attribute(*passwordKey, "encryptedKeyValue", kMaxEncryptedValueBytes);
    if (!keyValue)
        return keyValue.error();
    const std::size_t hashBytes = static_cast<std::size_t>(EVP_MD_get_size(p->hash));
    if (verifierInput->size() < p->salt.size() || verifierHash->size() < hashBytes || keyValue->size() < data->keyBytes)
        return damaged("an encrypted value is too short for what it holds");

    // The password hash: H(salt + password), then spinCount rounds of
    // H(round number + previous hash).
    auto unicode = utf16le(password);
    if (!unicode)
        return makeError(ErrorCode::WrongPassword, "wrong database password");
    ByteVector h = digest(p->hash, {p->salt, *unicode});
    wipe(*unicode);
    {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        bool ok = ctx && !h.empty();
        unsigned int length = 0;
        for (std::uint32_t round = 0; ok && round < *spinCount; ++round) {
            const auto counter = le32(round);
            ok = EVP_DigestInit_ex(ctx, p->hash, nullptr) == 1 &&
                EVP_DigestUpdate(ctx, counter.data(), counter.size()) == 1 &&
                EVP_DigestUpdate(ctx, h.data(), h.size()) == 1 && EVP_DigestFinal_ex(ctx, h.data(), &length) == 1 &&
                length == h.size();
        }
        EVP_MD_CTX_free(ctx);
        if (!ok) {
            wipe(h);
            return makeError(ErrorCode::Io, "the hashing library failed");
        }
    }
    auto keyFor = [&](Bytes block) { return fitted(digest(p->hash, {h, block}), p->keyBytes); };
    const ByteVector iv = fitted(p->salt, p->blockBytes);

    ByteVector inputKey = keyFor(kVerifierInputBlock);
    ByteVector hashKey = keyFor(kVerifierHashBlock);
    ByteVector valueKey = keyFor(kKeyValueBlock);
    wipe(h);
    auto input = decryptValue(*p, inputKey, iv, *verifierInput);
    auto expected = decryptValue(*p, hashKey, iv, *verifierHash);
    auto secret = decryptValue(*p, valueKey, iv, *keyValue);
    wipe(inputKey);
    wipe(hashKey);
    wipe(valueKey);
    if (!input)
        return input.error();
    if (!expected)
        return expected.error();
    if (!secret)
        return secret.error();
    const ByteVector actual = digest(p->hash, {Bytes(input->data(), p->salt.size())});
    const bool match = actual.size() == hashBytes && CRYPTO_memcmp(actual.data(), expected->data(), hashBytes) == 0;
    wipe(*input);
    wipe(*expected);
    if (!match) {
        wipe(*secret);
        return makeError(ErrorCode::WrongPassword, "wrong database password");
    }

    auto key = std::make_unique<Key>();
    key->data = std::move(data.value());
    key->secret = std::move(secret.value());
    key->secret.resize(key->data.keyBytes);
    key->encodingKey = encodingKey;
    return OfficePageCipher(std::move(key));
}

Status OfficePageCipher::decryptPage(std::uint32_t page, Bytes in, std::span<std::uint8_t> out) const
{
    if (in.size() != out.size())
        return makeError(ErrorCode::State, "a page and its buffer differ in size");
    if (page == 0) {
        std::copy(in.begin(), in.end(), out.begin());
        return {};
    }
    if (m_key->rc4) {
        std::copy(in.begin(), in.end(), out.begin());
        return m_key->rc4->applyToPage(m_key->encodingKey, page, out);
    }
    const CipherParams& p = m_key->data;
    if (in.size() % p.blockBytes != 0)
        return makeError(ErrorCode::Damaged, "the page size is not a whole number of cipher blocks");
    const auto blockKey = le32(m_key->encodingKey ^ page);
    const ByteVector iv = fitted(digest(p.hash, {p.salt, blockKey}), p.blockBytes);
    if (iv.empty() || !aesCbcDecrypt(p.cipher, m_key->secret, iv, in, out.data()))
        return makeError(ErrorCode::Io, "the decryption library failed on page " + std::to_string(page));
    return {};
}

}  // namespace porutomu::data::jet
