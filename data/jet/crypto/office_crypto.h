// Office encryption of Access 2007 and later files ("Encrypt with Password").
// Such a file is an .accdb whose header page stays plain: a non-zero
// encoding key at kHeaderPageKeyOffset says that every other page is
// encrypted, and an EncryptionInfo structure after it (at
// kAceEncryptionInfoOffset: a u16 length, then the structure) says how and
// holds what checks the password. Page N is encrypted with the block number
// (encoding key XOR N), as four little-endian bytes.
//
// Two forms are read:
// - Agile encryption (EncryptionInfo version 4.4: an XML descriptor, AES in
//   CBC mode, the key derived from the password by a salted, iterated SHA-1,
//   SHA-256, SHA-384 or SHA-512).
// - RC4 CryptoAPI encryption (versions 2.2, 3.2 and 4.2 with the CryptoAPI
//   flag and RC4: binary EncryptionHeader and EncryptionVerifier, a key of
//   40 to 128 bits made from SHA-1 of the salted password and the block
//   number). Access 2007 writes it as its "legacy" encryption; each page is
//   RC4 with its own key from the page's first byte.
// The standard (AES) CryptoAPI form and extensible encryption are refused
// with their name. The hashes and AES are OpenSSL's; RC4 is rc4.h's; the
// agile descriptor is read by agile_descriptor.h, through libexpat.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/jet/bytes.h"
#include "data/jet/crypto/page_codec.h"

namespace porutomu::data::jet {

// Where the EncryptionInfo structure of an encrypted Access 2007+ file
// lies on its header page.
inline constexpr std::uint32_t kAceEncryptionInfoOffset = 0x299;  // u16 length, then the structure

// The hardest key derivation a file may ask for: the format's own limit.
// More is refused as damaged, so that no file can keep the reader hashing.
inline constexpr std::uint32_t kMaxSpinCount = 10'000'000;

// ---------------------------------------------------------------- RC4 CryptoAPI

// The RC4 CryptoAPI EncryptionInfo, described once for the reader and the
// test-file writer (tools/jetwriter). Offsets count from the start of the
// structure, after its u16 length on the header page; all fields are
// little-endian.
namespace cryptoapi {

inline constexpr std::uint32_t kVersionMajorOffset = 0;  // u16: 2, 3 or 4
inline constexpr std::uint32_t kVersionMinorOffset = 2;  // u16: 2
inline constexpr std::uint16_t kVersionMinor = 2;
inline constexpr std::uint32_t kFlagsOffset = 4;       // u32: a copy of the EncryptionHeader's flags
inline constexpr std::uint32_t kHeaderSizeOffset = 8;  // u32: the EncryptionHeader's size
inline constexpr std::uint32_t kHeaderOffset = 12;     // the EncryptionHeader, then the EncryptionVerifier

// EncryptionHeader: u32 fields, then the provider's name (UTF-16LE, NUL).
inline constexpr std::uint32_t kHeaderFlagsOffset = 0;
inline constexpr std::uint32_t kSizeExtraOffset = 4;
inline constexpr std::uint32_t kAlgIdOffset = 8;
inline constexpr std::uint32_t kAlgIdHashOffset = 12;
inline constexpr std::uint32_t kKeySizeOffset = 16;  // in bits
inline constexpr std::uint32_t kProviderTypeOffset = 20;
inline constexpr std::uint32_t kProviderNameOffset = 32;
inline constexpr std::uint32_t kHeaderFixedBytes = kProviderNameOffset;

// EncryptionVerifier, right after the header.
inline constexpr std::uint32_t kSaltSizeOffset = 0;
inline constexpr std::uint32_t kSaltOffset = 4;
inline constexpr std::uint32_t kSaltBytes = 16;  // the only size the format has
inline constexpr std::uint32_t kEncryptedVerifierOffset = kSaltOffset + kSaltBytes;
inline constexpr std::uint32_t kVerifierBytes = 16;
inline constexpr std::uint32_t kVerifierHashSizeOffset = kEncryptedVerifierOffset + kVerifierBytes;
inline constexpr std::uint32_t kEncryptedVerifierHashOffset = kVerifierHashSizeOffset + 4;
inline constexpr std::uint32_t kSha1Bytes = 20;  // RC4's verifier hash is SHA-1's, unpadded
inline constexpr std::uint32_t kVerifierStructBytes = kEncryptedVerifierHashOffset + kSha1Bytes;

// Flags (in both copies).
inline constexpr std::uint32_t kFlagCryptoApi = 0x04;
inline constexpr std::uint32_t kFlagDocProps = 0x08;
inline constexpr std::uint32_t kFlagExternal = 0x10;
inline constexpr std::uint32_t kFlagAes = 0x20;

// Algorithm ids; 0 leaves the choice to the flags (RC4 and SHA-1 here).
inline constexpr std::uint32_t kAlgIdByFlags = 0;
inline constexpr std::uint32_t kAlgIdRc4 = 0x6801;
inline constexpr std::uint32_t kAlgIdAes128 = 0x660E;
inline constexpr std::uint32_t kAlgIdAes192 = 0x660F;
inline constexpr std::uint32_t kAlgIdAes256 = 0x6610;
inline constexpr std::uint32_t kAlgIdHashSha1 = 0x8004;
inline constexpr std::uint32_t kProviderTypeRc4 = 1;

// RC4 keys: 40 to 128 bits in steps of 8; a key size of 0 means 40 bits.
inline constexpr std::uint32_t kMinKeyBits = 40;
inline constexpr std::uint32_t kMaxKeyBits = 128;
inline constexpr std::uint32_t kKeyBitsStep = 8;
inline constexpr std::uint32_t kDefaultKeyBits = 40;

// The RC4 key of one block: at most 16 bytes.
struct BlockKey {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t size = 0;  // 0: the hash failed
    std::span<const std::uint8_t> span() const { return {bytes.data(), size}; }
    ~BlockKey();  // wipes the key
};

// The keys of a password: H0 = SHA-1(salt + the password in UTF-16LE); the
// key of block b is SHA-1(H0 + b as a little-endian u32), cut to
// keyBits / 8 bytes. A 40-bit key is padded with zeros to 16 bytes, as
// CryptoAPI pads its 40-bit RC4 keys.
class Keys {
public:
    // Errors: WrongPassword (a password that is not UTF-8 names no
    // characters, so it is nobody's), Semantic (a key size the format does
    // not have), Io (the hashing library failed).
    static Result<Keys> derive(Bytes salt, std::string_view password, std::uint32_t keyBits);

    Keys(Keys&&) noexcept;
    Keys& operator=(Keys&&) noexcept;
    ~Keys();  // wipes H0

    BlockKey blockKey(std::uint32_t block) const;

    // Writes the 16-byte `verifier` and its SHA-1 hash, encrypted in one RC4
    // stream with the key of block 0, into their fields of `verifierStruct`
    // (an EncryptionVerifier of kVerifierStructBytes).
    Status sealVerifier(Bytes verifier, std::span<std::uint8_t> verifierStruct) const;
    // Whether the EncryptionVerifier `verifierStruct` (kVerifierStructBytes)
    // holds a verifier and its hash under these keys: false for a wrong
    // password.
    Result<bool> opensVerifier(Bytes verifierStruct) const;

    // Encrypts or decrypts (RC4 is its own inverse) page `page` of a file
    // whose header holds `encodingKey`: RC4 from the page's first byte with
    // the key of block (encodingKey XOR page).
    Status applyToPage(std::uint32_t encodingKey, std::uint32_t page, std::span<std::uint8_t> bytes) const;

private:
    Keys() = default;
    std::array<std::uint8_t, kSha1Bytes> m_h0{};
    std::size_t m_keyBytes = 0;
};

}  // namespace cryptoapi

// Reads the EncryptionInfo on `page0` (the header page), checks `password`
// (UTF-8) with it and gives the codec of the file's pages: RC4 CryptoAPI or
// agile (page_codec.h). `encodingKey` is the header's non-zero page key.
// Errors: WrongPassword, Unsupported (another kind of encryption), Damaged
// (the structure does not hold together), Io (the hashing library failed).
Result<std::unique_ptr<const PageCodec>> unlockOfficeCodec(Bytes page0, std::uint32_t encodingKey,
                                                           std::string_view password);

}  // namespace porutomu::data::jet
