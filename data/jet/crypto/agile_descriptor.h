// The XML descriptor of agile encryption (the EncryptionInfo of version
// 4.4, [MS-OFFCRYPTO] 2.3.4.10), read through libexpat: the two elements a
// password opens a file with, keyData and the password key encryptor's
// encryptedKey, found by namespace and place, with their attributes as XML
// gives them (character references and the predefined entities resolved,
// CDATA sections taken as text).
//
// Office never writes a document type declaration, and one is the way to
// make a parser expand entities of the file's choosing or load others from
// outside: a descriptor with one is refused, and no entity is ever loaded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/error.h"

namespace porutomu::data::jet::office {

inline constexpr std::string_view kEncryptionNamespace = "http://schemas.microsoft.com/office/2006/encryption";
inline constexpr std::string_view kPasswordEncryptorNamespace =
    "http://schemas.microsoft.com/office/2006/keyEncryptor/password";

// One element and its unqualified attributes (the schema qualifies none).
struct XmlElement {
    std::string localName;  // for messages
    std::vector<std::pair<std::string, std::string>> attributes;

    std::optional<std::string_view> attribute(std::string_view name) const;
};

struct AgileDescriptor {
    // encryption/keyData: how the pages are encrypted.
    XmlElement keyData;
    // encryption/keyEncryptors/keyEncryptor (the one whose uri is
    // kPasswordEncryptorNamespace)/encryptedKey in that namespace: how the
    // password opens the key.
    XmlElement passwordKey;
};

// Errors: Damaged (XML that is not well-formed or does not end, a document
// type declaration, no keyData), Unsupported (no password key encryptor: a
// file for a certificate), Io (the parser could not be made).
Result<AgileDescriptor> parseAgileDescriptor(std::string_view xml);

}  // namespace porutomu::data::jet::office
