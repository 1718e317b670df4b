/*
 * Unlocks a file under agile encryption. unlockAgile parses the XML descriptor, reads keyData's
 * cipher, hash, sizes and salt into CipherParams and the password key encryptor's values into
 * PasswordKey, hashes the password with that salt and spin count, checks the hash against the
 * encrypted verifier pair, and only then decrypts the pages' key. Each step returns a Result, and
 * the first error ends the chain, so no codec exists unless the password checked out. The hash and
 * key travel as SecretBytes, and the AgileCodec that comes out owns keyData's parameters and the
 * pages' key and decrypts each page but page 0 in place.
 */
#include "data/jet/crypto/office_agile.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <array>
#include <charconv>
#include <utility>

#include "data/jet/crypto/agile_descriptor.h"
#include "data/jet/crypto/office_common.h"
#include "data/jet/crypto/office_crypto.h"

namespace porutomu::data::jet::office {
namespace {

// The salts and encrypted values of a descriptor are short; anything much
// longer is not a descriptor we wrote the checks for.
constexpr std::size_t kMaxSaltBytes = 256;
// Bound for the three encrypted values of the password key encryptor, checked by base64Attribute
// after decoding.
constexpr std::size_t kMaxEncryptedValueBytes = 1024;
// The only blockSize cipherParams accepts, and so the unit that every encrypted value and every
// page must be a whole number of.
constexpr std::size_t kAesBlockBytes = 16;

// The block keys that turn the password hash into the three keys of the
// password key encryptor.
constexpr std::array<std::uint8_t, 8> kVerifierInputBlock{0xFE, 0xA7, 0xD2, 0x76, 0x3B, 0x4B, 0x9E, 0x79};
// decryptValue hashes the password hash followed by one of these blocks. verifyPassword uses this
// one for encryptedVerifierHashValue, and pagesKey uses kKeyValueBlock for encryptedKeyValue.
constexpr std::array<std::uint8_t, 8> kVerifierHashBlock{0xD7, 0xAA, 0x0F, 0x6D, 0x30, 0x61, 0x34, 0x4E};
constexpr std::array<std::uint8_t, 8> kKeyValueBlock{0x14, 0x6E, 0x0B, 0xE7, 0xAB, 0xAC, 0xD0, 0xD6};
// Keys and IVs shorter than the cipher wants are padded with this byte.
constexpr std::uint8_t kPadByte = 0x36;

// ---------------------------------------------------------------- the descriptor's values

// The cipher and hash of a keyData or encryptedKey element.
struct CipherParams {
    // One of the three AES CBC ciphers, chosen by keyBits.
    const EVP_CIPHER* cipher = nullptr;
    // The OpenSSL digest picked by hashAlgorithm from cipherAndHash's table.
    const EVP_MD* hash = nullptr;
    // keyBits / 8, so 256 bits gives 32 bytes.
    std::size_t keyBytes = 0;
    // Always kAesBlockBytes once cipherParams has succeeded.
    std::size_t blockBytes = 0;
    // EVP_MD_get_size of the hash, so 20 for SHA1 and 64 for SHA512. The element's hashSize must
    // equal it.
    std::size_t hashBytes = 0;
    // The decoded saltValue: never empty, exactly saltSize bytes and at most kMaxSaltBytes. It
    // also starts every IV this file makes.
    ByteVector salt;
};

// What the password key encryptor holds.
struct PasswordKey {
    CipherParams params;
    // At most kMaxSpinCount, which bounds the rounds of hashPassword's loop.
    std::uint32_t spinCount = 0;
    // Once decrypted, only its first salt-size bytes are hashed by verifyPassword.
    ByteVector verifierInput;  // encryptedVerifierHashInput
    ByteVector verifierHash;   // encryptedVerifierHashValue
    // Once decrypted, it is cut to keyData's keyBytes by pagesKey.
    ByteVector keyValue;       // encryptedKeyValue: the pages' key
};

// Reads a decimal attribute into 32 bits. from_chars takes no leading whitespace or plus sign, and
// a value above 4294967295 sets ec. So "128" gives 128, while "128x", "" and "4294967296" are all
// reported as damaged.
Result<std::uint32_t> numberAttribute(const XmlElement& element, std::string_view name)
{
    const auto value = element.attribute(name);
    if (!value)
        return damaged(element.localName + " has no " + std::string(name));
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(value->data(), value->data() + value->size(), n);
    if (ec != std::errc() || end != value->data() + value->size() || value->empty())
        return damaged(element.localName + " has a " + std::string(name) + " that is not a number");
    return n;
}

// Decodes a padded base64 attribute of at most maxBytes decoded bytes. A 16-byte salt is 24
// characters ending in "==": EVP_DecodeBlock writes 24 / 4 * 3 = 18 bytes, and the two padding
// bytes are then cut to leave 16.
Result<ByteVector> base64Attribute(const XmlElement& element, std::string_view name, std::size_t maxBytes)
{
    const auto value = element.attribute(name);
    if (!value)
        return damaged(element.localName + " has no " + std::string(name));
    const Error bad = damaged(element.localName + " has a " + std::string(name) + " that is not base64");
    // Checks the length before decoding. The +2 allows for up to two bytes that padding will
    // remove, so with maxBytes 256 a 344-character value (258 bytes) passes here and is judged at
    // the final size check.
    if (value->empty() || value->size() % 4 != 0 || value->size() / 4 * 3 > maxBytes + 2)
        return bad;
    // Counts 0, 1 or 2 trailing '=' characters. EVP_DecodeBlock counts padding as zero bytes, so
    // these are cut from its output.
    const std::size_t padding = (value->back() == '=') + (value->size() >= 2 && (*value)[value->size() - 2] == '=');
    ByteVector out(value->size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(value->data()),
                                  static_cast<int>(value->size()));
    // EVP_DecodeBlock returns -1 on a character outside base64; any other result must be the full
    // size reserved for it.
    if (n < 0 || static_cast<std::size_t>(n) != out.size())
        return bad;
    out.resize(out.size() - padding);
    if (out.size() > maxBytes)
        return bad;
    return out;
}

// The cipher, its chaining and the hash, by their names.
Result<CipherParams> cipherAndHash(const XmlElement& element)
{
    // All three names are required and are compared exactly, so case matters.
    const auto cipherName = element.attribute("cipherAlgorithm");
    const auto chaining = element.attribute("cipherChaining");
    const auto hashName = element.attribute("hashAlgorithm");
    if (!cipherName || !chaining || !hashName)
        return damaged(element.localName + " does not name its cipher and hash");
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
    CipherParams p;
    // A name outside the table leaves p.hash null, which is reported as an unsupported hash rather
    // than a damaged descriptor.
    for (const NamedHash& h : kHashes)
        if (h.name == *hashName)
            p.hash = h.md();
    if (!p.hash)
        return makeError(ErrorCode::Unsupported,
                         "the file's key is derived with the hash " + std::string(*hashName) +
                             ", which is not supported");
    p.hashBytes = static_cast<std::size_t>(EVP_MD_get_size(p.hash));
    return p;
}

// The cipher and hash of a keyData or encryptedKey element, with its sizes and salt.
Result<CipherParams> cipherParams(const XmlElement& element)
{
    // Cipher, chaining and hash are settled first, so an unsupported algorithm is reported before
    // any size or salt is read.
    auto p = cipherAndHash(element);
    if (!p)
        return p.error();
    const std::string& where = element.localName;
    std::uint32_t sizes[4] = {};  // keyBits, blockSize, hashSize, saltSize
    const char* names[4] = {"keyBits", "blockSize", "hashSize", "saltSize"};
    // Reads the four sizes in the order of names; the first one that is missing or not a number
    // ends the parse.
    for (int i = 0; i < 4; ++i) {
        auto n = numberAttribute(element, names[i]);
        if (!n)
            return n.error();
        sizes[i] = *n;
    }
    const auto [keyBits, blockSize, hashSize, saltSize] = sizes;
    switch (keyBits) {
    case 128: p->cipher = EVP_aes_128_cbc(); break;
    case 192: p->cipher = EVP_aes_192_cbc(); break;
    case 256: p->cipher = EVP_aes_256_cbc(); break;
    default: return damaged(where + " gives AES a key of " + std::to_string(keyBits) + " bits");
    }
    // keyBytes follows the cipher chosen above, so 192 bits gives 24 bytes.
    p->keyBytes = keyBits / 8;
    if (blockSize != kAesBlockBytes)
        return damaged(where + " gives AES a block of " + std::to_string(blockSize) + " bytes");
    p->blockBytes = kAesBlockBytes;
    // Checks that the size the descriptor gives agrees with the named hash, so SHA512 with a
    // hashSize other than 64 is damaged.
    if (hashSize != p->hashBytes)
        return damaged(where + " gives its hash the wrong size");
    auto salt = base64Attribute(element, "saltValue", kMaxSaltBytes);
    if (!salt)
        return salt.error();
    // Both the decoded length and the saltSize attribute must agree, and an empty salt is refused
    // even if saltSize says 0.
    if (salt->empty() || salt->size() != saltSize)
        return damaged(where + " has a salt of the wrong size");
    p->salt = std::move(salt.value());
    return p;
}

// The password key encryptor's values, each long enough for what it holds
// and a whole number of cipher blocks; `keyBytes` is the pages' key size.
Result<PasswordKey> passwordKeyOf(const XmlElement& element, std::size_t keyBytes)
{
    PasswordKey k;
    // The encryptedKey element carries its own cipher, hash and salt, separate from keyData's.
    auto params = cipherParams(element);
    if (!params)
        return params.error();
    k.params = std::move(params.value());
    auto spinCount = numberAttribute(element, "spinCount");
    if (!spinCount)
        return spinCount.error();
    if (*spinCount > kMaxSpinCount)
        return damaged("its spin count " + std::to_string(*spinCount) + " is over the limit of " +
                       std::to_string(kMaxSpinCount));
    k.spinCount = *spinCount;
    // Pairs each attribute with the field it fills, so one loop decodes all three and the block
    // check below walks the same list.
    const std::pair<const char*, ByteVector*> values[] = {
        {"encryptedVerifierHashInput", &k.verifierInput},
        {"encryptedVerifierHashValue", &k.verifierHash},
        {"encryptedKeyValue", &k.keyValue},
    };
    for (const auto& [name, into] : values) {
        auto value = base64Attribute(element, name, kMaxEncryptedValueBytes);
        if (!value)
            return value.error();
        *into = std::move(value.value());
    }
    // Each value must hold what is later read from it: with a 16-byte salt, SHA512 and AES-256
    // pages, verifierInput needs 16 bytes, verifierHash 64 and keyValue 32. verifyPassword and
    // pagesKey rely on these lengths.
    if (k.verifierInput.size() < k.params.salt.size() || k.verifierHash.size() < k.params.hashBytes ||
        k.keyValue.size() < keyBytes)
        return damaged("an encrypted value is too short for what it holds");
    // aesCbcDecrypt turns padding off, so a partial last block would fail there; it is refused
    // here as damage instead.
    for (const auto& [name, value] : values)
        if (value->size() % k.params.blockBytes != 0)
            return damaged("an encrypted value is not a whole number of cipher blocks");
    return k;
}

// ---------------------------------------------------------------- the password, its check, the key

bool aesCbcDecrypt(const EVP_CIPHER* cipher, Bytes key, Bytes iv, Bytes in, std::uint8_t* out)
{
    // Decrypts without padding, so `out` must hold in.size() bytes and receives exactly that many.
    // key and iv must already be the cipher's key and block sizes, which callers ensure by
    // padding. Any failed step makes the chain false, and the context is freed either way.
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

// The password hash: H(salt + password), then spinCount rounds of
// H(round number + previous hash).
Result<SecretBytes> hashPassword(const PasswordKey& k, std::string_view password)
{
    // Bytes that are not valid UTF-8 cannot be any password, so they are reported as a wrong
    // password and not as damage.
    const auto unicode = utf16le(password);
    if (!unicode)
        return wrongPassword();
    // H0 = H(salt + UTF-16LE password); an empty result means the digest failed, and that stops
    // the loop below.
    SecretBytes h = digest(k.params.hash, {k.params.salt, unicode->bytes()});
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && !h.empty();
    unsigned int length = 0;
    // Round i hashes le32(i) and then the previous hash, writing the result back over h. Rounds
    // run from 0 to spinCount - 1, so a spinCount of 0 leaves H0 as the result.
    for (std::uint32_t round = 0; ok && round < k.spinCount; ++round) {
        const auto counter = le32(round);
        ok = EVP_DigestInit_ex(ctx, k.params.hash, nullptr) == 1 &&
            EVP_DigestUpdate(ctx, counter.data(), counter.size()) == 1 &&
            EVP_DigestUpdate(ctx, h.data(), h.size()) == 1 && EVP_DigestFinal_ex(ctx, h.data(), &length) == 1 &&
            length == h.size();
    }
    EVP_MD_CTX_free(ctx);
    if (!ok)
        return hashingFailed();
    return h;
}

// One of the password key encryptor's values, decrypted with the key the
// password hash makes with `block`.
Result<SecretBytes> decryptValue(const PasswordKey& k, const SecretBytes& hash, Bytes block, const ByteVector& value)
{
    const CipherParams& p = k.params;
    // Key = H(password hash + block), cut or padded with kPadByte to keyBytes. SHA1's 20 bytes get
    // 12 pad bytes for AES-256, while SHA512's 64 bytes are cut to 32.
    SecretBytes key = digest(p.hash, {hash.bytes(), block});
    if (key.empty())
        return hashingFailed();
    key.resize(p.keyBytes, kPadByte);
    // The IV is this encryptor's salt, cut or padded to one block.
    ByteVector iv = p.salt;
    iv.resize(p.blockBytes, kPadByte);
    SecretBytes out(value.size());
    if (!aesCbcDecrypt(p.cipher, key.bytes(), iv, value, out.data()))
        return makeError(ErrorCode::Io, "the decryption library failed");
    return out;
}

// Whether `hash` is the right password's: the verifier's hash decrypts to
// the hash of the decrypted verifier.
Status verifyPassword(const PasswordKey& k, const SecretBytes& hash)
{
    // Both values are decrypted with keys from the same password hash but different blocks. A
    // wrong password gives garbage rather than an error, and that shows up only in the comparison
    // below.
    auto input = decryptValue(k, hash, kVerifierInputBlock, k.verifierInput);
    if (!input)
        return input.error();
    auto expected = decryptValue(k, hash, kVerifierHashBlock, k.verifierHash);
    if (!expected)
        return expected.error();
    // Only the first salt-size bytes of the decrypted input are the verifier; the rest fills out
    // the cipher block.
    const SecretBytes actual = digest(k.params.hash, {Bytes(input->data(), k.params.salt.size())});
    if (actual.size() != k.params.hashBytes)
        return hashingFailed();
    // A constant-time comparison over hashBytes; passwordKeyOf guaranteed that expected is at
    // least that long.
    if (CRYPTO_memcmp(actual.data(), expected->data(), k.params.hashBytes) != 0)
        return wrongPassword();
    return {};
}

// The pages' key, `keyBytes` long, as the right password's hash opens it.
Result<SecretBytes> pagesKey(const PasswordKey& k, const SecretBytes& hash, std::size_t keyBytes)
{
    auto secret = decryptValue(k, hash, kKeyValueBlock, k.keyValue);
    if (!secret)
        return secret.error();
    // The decryption is whole blocks, so it is cut to keyData's key size, which passwordKeyOf
    // checked it can supply.
    secret->resize(keyBytes);
    return secret;
}

// ---------------------------------------------------------------- the pages

// Page N is AES-CBC with the pages' key and the IV H(keyData's salt +
// block number), the block number being (encoding key XOR N).
class AgileCodec final : public PageCodec {
public:
    AgileCodec(CipherParams data, SecretBytes key, std::uint32_t encodingKey)
        : m_data(std::move(data)), m_key(std::move(key)), m_encodingKey(encodingKey)
    {}
    bool encrypted() const override { return true; }
    bool checkedPassword() const override { return true; }
    Status decodePage(std::uint32_t page, std::span<std::uint8_t> bytes) const override
    {
        // Page 0 is left as it is: unlockOfficeCodec reads the EncryptionInfo from it before any
        // codec exists.
        if (page == 0)
            return {};
        if (bytes.size() % m_data.blockBytes != 0)
            return makeError(ErrorCode::Damaged, "the page size is not a whole number of cipher blocks");
        // IV = H(keyData's salt + le32(encoding key XOR page)); with an encoding key of 0, page 5
        // uses block 5.
        SecretBytes iv = digest(m_data.hash, {m_data.salt, le32(m_encodingKey ^ page)});
        // Tested before the resize, because padding would make an empty (failed) digest look like
        // a full IV.
        const bool hashed = !iv.empty();
        iv.resize(m_data.blockBytes, kPadByte);
        // In place: OpenSSL decrypts a buffer onto itself.
        if (!hashed || !aesCbcDecrypt(m_data.cipher, m_key.bytes(), iv.bytes(), bytes, bytes.data()))
            return makeError(ErrorCode::Io, "the decryption library failed on page " + std::to_string(page));
        return {};
    }

private:
    // keyData's parameters, not the password key encryptor's.
    CipherParams m_data;
    SecretBytes m_key;
    std::uint32_t m_encodingKey;
};

}  // namespace

Result<std::unique_ptr<const PageCodec>> unlockAgile(std::string_view xml, std::uint32_t encodingKey,
                                                     std::string_view password)
{
    auto descriptor = parseAgileDescriptor(xml);
    if (!descriptor)
        return descriptor.error();
    auto data = cipherParams(descriptor->keyData);
    if (!data)
        return data.error();
    // Gets keyData's key size so that encryptedKeyValue is checked to be long enough for the
    // pages' key.
    auto key = passwordKeyOf(descriptor->passwordKey, data->keyBytes);
    if (!key)
        return key.error();
    auto hash = hashPassword(*key, password);
    if (!hash)
        return hash.error();
    // The verifier is checked before the key is decrypted, so a wrong password ends as
    // WrongPassword and never as a codec with a garbage key.
    if (Status st = verifyPassword(*key, *hash); !st)
        return st.error();
    auto secret = pagesKey(*key, *hash, data->keyBytes);
    if (!secret)
        return secret.error();
    return std::unique_ptr<const PageCodec>(
        std::make_unique<AgileCodec>(std::move(data.value()), std::move(secret.value()), encodingKey));
}

}  // namespace porutomu::data::jet::office
