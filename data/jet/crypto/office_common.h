// What the two Office forms (office_crypto.h) share, inside this library
// only: the hashes through OpenSSL, the password as UTF-16LE, bytes that are
// wiped when they go, and the wording of a damaged descriptor.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"
#include "data/jet/bytes.h"

namespace porutomu::data::jet::office {

using ByteVector = std::vector<std::uint8_t>;

// Wipes `v` and leaves it empty.
void wipe(ByteVector& v);

// Bytes that hold a key or something a key is made from: wiped when they
// go, and when they are moved from or assigned over.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : m_bytes(size) {}
    explicit SecretBytes(ByteVector bytes) : m_bytes(std::move(bytes)) {}
    SecretBytes(SecretBytes&& other) noexcept : m_bytes(std::move(other.m_bytes)) { other.m_bytes.clear(); }
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes() { wipe(m_bytes); }

    std::uint8_t* data() { return m_bytes.data(); }
    const std::uint8_t* data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    Bytes bytes() const { return m_bytes; }
    std::span<std::uint8_t> span() { return m_bytes; }
    // Cuts to `size`, or pads with `pad` up to it.
    void resize(std::size_t size, std::uint8_t pad = 0) { m_bytes.resize(size, pad); }

private:
    ByteVector m_bytes;
};

// The hash of the concatenated `parts` into `out`, the hash's size; false,
// with `out` wiped, when OpenSSL fails.
bool digestInto(const EVP_MD* md, std::initializer_list<Bytes> parts, std::span<std::uint8_t> out);
// The hash of the concatenated `parts`; empty when OpenSSL fails.
SecretBytes digest(const EVP_MD* md, std::initializer_list<Bytes> parts);

std::array<std::uint8_t, 4> le32(std::uint32_t v);

// The password's UTF-16LE bytes; none when it is not valid UTF-8 (such
// bytes name no characters, so they cannot be the password).
std::optional<SecretBytes> utf16le(std::string_view password);

// "the file's encryption descriptor is damaged: " + what, as Damaged.
Error damaged(const std::string& what);
Error wrongPassword();
Error hashingFailed();

}  // namespace porutomu::data::jet::office
