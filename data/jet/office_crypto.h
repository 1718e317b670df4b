// Office encryption of Access 2007 and later files ("Encrypt with Password").
// Such a file is an .accdb whose header page stays plain: a non-zero
// encoding key at kHeaderPageKeyOffset says that every other page is
// encrypted, and an EncryptionInfo structure after it (at
// kAceEncryptionInfoOffset: a u16 length, then the structure) says how and
// holds what checks the password. Page N is encrypted with the block key
// (encoding key XOR N), as four little-endian bytes.
//
// Agile encryption (EncryptionInfo version 4.4: an XML descriptor, AES in
// CBC mode, the key derived from the password by a salted, iterated SHA-1,
// SHA-256, SHA-384 or SHA-512) is read. The older CryptoAPI forms (versions
// 2.2 to 4.2: RC4 or AES with SHA-1) are refused with their name.
// The ciphers and hashes are OpenSSL's.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/jet/bytes.h"

namespace porutomu::data::jet {

// Where the EncryptionInfo structure of an encrypted Access 2007+ file
// lies on its header page.
inline constexpr std::uint32_t kAceEncryptionInfoOffset = 0x299;  // u16 length, then the structure

// The hardest key derivation a file may ask for: the format's own limit.
// More is refused as damaged, so that no file can keep the reader hashing.
inline constexpr std::uint32_t kMaxSpinCount = 10'000'000;

class OfficePageCipher {
public:
    // Reads the EncryptionInfo on `page0` (the header page) and checks
    // `password` (UTF-8) with it. `encodingKey` is the header's non-zero
    // page key. Errors: WrongPassword, Unsupported (another kind of
    // encryption), Damaged (the structure does not hold together).
    static Result<OfficePageCipher> unlock(Bytes page0, std::uint32_t encodingKey, std::string_view password);

    OfficePageCipher(OfficePageCipher&&) noexcept;
    OfficePageCipher& operator=(OfficePageCipher&&) noexcept;
    ~OfficePageCipher();

    // Decrypts page `page` from `in` to `out` (the same size, a whole number
    // of cipher blocks). Page 0 is never encrypted and is copied as it is.
    Status decryptPage(std::uint32_t page, Bytes in, std::span<std::uint8_t> out) const;

private:
    struct Key;
    explicit OfficePageCipher(std::unique_ptr<Key> key);
    std::unique_ptr<Key> m_key;
};

}  // namespace porutomu::data::jet
