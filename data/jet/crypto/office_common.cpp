/*
 * Provides the byte handling both Office forms share. Buffers that may carry key material are
 * cleansed with OPENSSL_cleanse before they are dropped or replaced, each hash call makes and
 * frees its own EVP context, and the password goes straight into a ByteVector that becomes
 * SecretBytes, so its UTF-16LE form is wiped when it goes.
 */
#include "data/jet/crypto/office_common.h"

#include <openssl/crypto.h>

#include "data/utf8.h"

namespace porutomu::data::jet::office {

// Cleanses before clearing, because clear keeps the storage and its contents.
void wipe(ByteVector& v)
{
    if (!v.empty())
        OPENSSL_cleanse(v.data(), v.size());
    v.clear();
}

// Wipes its own bytes before taking the other's. The self-check keeps self-assignment from wiping
// what it would then keep.
SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept
{
    if (this != &other) {
        wipe(m_bytes);
        m_bytes = std::move(other.m_bytes);
        other.m_bytes.clear();
    }
    return *this;
}

// `out` must be exactly the hash's size: a different length fails the check and leaves `out`
// cleansed.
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

SecretBytes digest(const EVP_MD* md, std::initializer_list<Bytes> parts)
{
    // Sized to the digest, so SHA1 gives 20 bytes.
    SecretBytes out(static_cast<std::size_t>(EVP_MD_get_size(md)));
    if (!digestInto(md, parts, out.span()))
        return SecretBytes();
    return out;
}

std::array<std::uint8_t, 4> le32(std::uint32_t v)
{
    // Least significant byte first, so 0x01020304 becomes 04 03 02 01.
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

std::optional<SecretBytes> utf16le(std::string_view password)
{
    ByteVector out;
    out.reserve(2 * password.size());  // enough: no reallocation leaves a copy behind
    auto put16 = [&](char16_t u) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    for (std::size_t i = 0; i < password.size();) {
        const Utf8Char c = decodeUtf8(password, i);
        // An undecodable sequence or a NUL ends the conversion, and the partial output is wiped
        // first.
        if (c.length == 0 || c.codePoint == 0) {
            wipe(out);
            return std::nullopt;
        }
        i += c.length;
        writeUtf16(c.codePoint, put16);
    }
    return SecretBytes(std::move(out));
}

Error damaged(const std::string& what)
{
    return makeError(ErrorCode::Damaged, "the file's encryption descriptor is damaged: " + what);
}

Error wrongPassword() { return makeError(ErrorCode::WrongPassword, "wrong database password"); }

Error hashingFailed() { return makeError(ErrorCode::Io, "the hashing library failed"); }

}  // namespace porutomu::data::jet::office
