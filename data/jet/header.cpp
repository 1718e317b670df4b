#include "data/jet/header.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "data/jet/codepage.h"
#include "data/jet/crypto/rc4.h"
#include "data/utf8.h"

namespace porutomu::data::jet {
namespace {

void secureWipe(std::string& s)
{
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

}  // namespace

bool JetHeader::hasPassword() const
{
    return std::any_of(storedPassword.begin(), storedPassword.end(), [](char c) { return c != 0; });
}

void JetHeader::forgetPassword() { secureWipe(storedPassword); }

Result<JetHeader> parseHeader(Bytes page0)
{
    if (page0.size() < kHeaderMaskStart + kJet4.headerMaskLength)
        return makeError(ErrorCode::NotJet, "file is too short to be a Jet database");
    if (page0[0] != kPageHeader)
        return makeError(ErrorCode::NotJet, "not a Jet database (bad first page)");
    const char* magic = reinterpret_cast<const char*>(page0.data() + kHeaderSignatureOffset);
    if (std::memcmp(magic, kJetSignature, kHeaderSignatureLength) != 0 &&
        std::memcmp(magic, kAceSignature, kHeaderSignatureLength) != 0)
        return makeError(ErrorCode::NotJet, "not a Jet database (no Jet signature)");

    // The version byte, not the signature, says how the file is laid out,
    // as every other reader of the format decides.
    JetHeader h;
    h.versionByte = page0[kHeaderVersionOffset];
    if (h.versionByte == static_cast<std::uint8_t>(JetVersion::Jet3))
        h.format = &kJet3;
    else if (h.versionByte <= kAce17)
        h.format = &kJet4;
    else
        return makeError(ErrorCode::Unsupported,
                         "database format version " + std::to_string(h.versionByte) +
                             " (newer than Access 2019) is not supported");
    const JetFormat& f = *h.format;
    h.pageSize = f.pageSize;

    // De-obfuscate the header block on a copy.
    std::vector<std::uint8_t> block(page0.begin(), page0.begin() + kHeaderMaskStart + f.headerMaskLength);
    rc4Apply(kHeaderKey, std::span<std::uint8_t>(block.data() + kHeaderMaskStart, f.headerMaskLength));

    h.codePage = u16le(block.data() + kHeaderCodePageOffset);
    h.sortOrder = u16le(block.data() + f.sortOrderOffset);
    h.pageKey = u32le(block.data() + kHeaderPageKeyOffset);

    h.storedPassword.assign(reinterpret_cast<const char*>(block.data() + kHeaderPasswordOffset), f.passwordLength);
    if (f.version == JetVersion::Jet4) {
        // Jet 4 masks the password a second time with the integer part of
        // the creation date, as four little-endian bytes repeated.
        const double created = f64le(block.data() + kJet4CreationDateOffset);
        std::int32_t mask = 0;
        if (std::isfinite(created) && created > -2147483648.0 && created < 2147483648.0)
            mask = static_cast<std::int32_t>(created);
        std::uint8_t m[4];
        const auto um = static_cast<std::uint32_t>(mask);
        for (int i = 0; i < 4; ++i)
            m[i] = static_cast<std::uint8_t>(um >> (8 * i));
        for (std::size_t i = 0; i < h.storedPassword.size(); ++i)
            h.storedPassword[i] = static_cast<char>(static_cast<std::uint8_t>(h.storedPassword[i]) ^ m[i % 4]);
    }
    std::fill(block.begin(), block.end(), std::uint8_t{0});
    return h;
}

Status checkPassword(const JetHeader& header, std::string_view password)
{
    if (!header.hasPassword())
        return {};
    const Error wrong = makeError(ErrorCode::WrongPassword, "wrong database password");
    // Bytes that are not UTF-8 name no characters, so they cannot be the
    // password; checking here also keeps the conversions below exact.
    for (std::size_t i = 0; i < password.size();) {
        const Utf8Char c = decodeUtf8(password, i);
        if (c.length == 0 || c.codePoint == 0)
            return wrong;
        i += c.length;
    }
    std::string given;
    if (header.version() == JetVersion::Jet3) {
        int cp = header.codePage ? header.codePage : 1252;
        auto codec = CodePageCodec::forCodePage(cp);
        if (!codec)
            return codec.error();
        auto encoded = (*codec)->encode(password);
        if (!encoded)
            return wrong;
        given = std::move(encoded.value());
    } else {
        auto put16 = [&](char16_t u) {
            given.push_back(static_cast<char>(u & 0xFF));
            given.push_back(static_cast<char>(u >> 8));
        };
        for (std::size_t i = 0; i < password.size();) {
            const Utf8Char c = decodeUtf8(password, i);
            i += c.length;
            writeUtf16(c.codePoint, put16);
        }
    }
    // The stored field is the password followed by zeros up to its fixed
    // size. The given password must be exactly the part before the zeros:
    // it is never padded, so trailing NULs or a shorter prefix do not match.
    const std::size_t unit = header.version() == JetVersion::Jet3 ? 1 : 2;
    std::size_t storedLength = 0;
    while (storedLength + unit <= header.storedPassword.size() &&
           header.storedPassword.compare(storedLength, unit, std::string(unit, '\0')) != 0)
        storedLength += unit;
    const bool match = given.size() == storedLength && header.storedPassword.compare(0, storedLength, given) == 0;
    secureWipe(given);
    if (!match)
        return wrong;
    return {};
}

}  // namespace porutomu::data::jet
