#include "data/jet/crypto/agile_descriptor.h"

#include <expat.h>

#include <climits>
#include <memory>

#include "data/jet/crypto/office_common.h"

namespace porutomu::data::jet::office {
namespace {

// Between an element's namespace and its local name in what expat reports.
// U+0001 cannot occur in an XML 1.0 document, so no namespace holds it.
constexpr XML_Char kSeparator = '\x01';

// Where an open element stands in the descriptor's structure.
enum class Place {
    Other,                 // anywhere else: its contents are not looked at
    Encryption,            // the root
    KeyEncryptors,         // encryption/keyEncryptors
    PasswordKeyEncryptor,  // .../keyEncryptor whose uri is the password encryptor's
};

std::string qualified(std::string_view ns, std::string_view localName)
{
    std::string name(ns);
    name += kSeparator;
    name += localName;
    return name;
}

struct Parse {
    XML_Parser parser = nullptr;
    std::vector<Place> open;  // the elements open, innermost last
    std::optional<XmlElement> keyData;
    std::optional<XmlElement> passwordKey;
    std::optional<Error> refusal;  // why a handler stopped the parser

    const std::string encryption = qualified(kEncryptionNamespace, "encryption");
    const std::string keyDataName = qualified(kEncryptionNamespace, "keyData");
    const std::string keyEncryptors = qualified(kEncryptionNamespace, "keyEncryptors");
    const std::string keyEncryptor = qualified(kEncryptionNamespace, "keyEncryptor");
    const std::string encryptedKey = qualified(kPasswordEncryptorNamespace, "encryptedKey");
};

XmlElement elementOf(std::string_view localName, const XML_Char** attributes)
{
    XmlElement element;
    element.localName = localName;
    // Pairs of name and value; a qualified attribute's name holds kSeparator
    // and matches none the descriptor has.
    for (const XML_Char** a = attributes; a[0] && a[1]; a += 2)
        element.attributes.emplace_back(a[0], a[1]);
    return element;
}

// Where an element opening inside `parent` stands, noting keyData and the
// password's encryptedKey the first time each is met in its place.
Place placeOf(Parse& p, Place parent, std::string_view name, const XML_Char** attributes)
{
    if (p.open.empty())
        return name == p.encryption ? Place::Encryption : Place::Other;
    if (parent == Place::Encryption && name == p.keyDataName) {
        if (!p.keyData)
            p.keyData = elementOf("keyData", attributes);
        return Place::Other;
    }
    if (parent == Place::Encryption && name == p.keyEncryptors)
        return Place::KeyEncryptors;
    if (parent == Place::KeyEncryptors && name == p.keyEncryptor) {
        const XmlElement e = elementOf("keyEncryptor", attributes);
        return e.attribute("uri") == kPasswordEncryptorNamespace ? Place::PasswordKeyEncryptor : Place::Other;
    }
    if (parent == Place::PasswordKeyEncryptor && name == p.encryptedKey && !p.passwordKey)
        p.passwordKey = elementOf("encryptedKey", attributes);
    return Place::Other;
}

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes)
{
    Parse& p = *static_cast<Parse*>(data);
    const Place parent = p.open.empty() ? Place::Other : p.open.back();
    p.open.push_back(placeOf(p, parent, name, attributes));
}

void XMLCALL onEnd(void* data, const XML_Char*)
{
    Parse& p = *static_cast<Parse*>(data);
    if (!p.open.empty())
        p.open.pop_back();
}

void refuseDeclarations(Parse& p)
{
    if (!p.refusal)
        p.refusal = damaged("its XML declares a document type, which Office never writes");
    XML_StopParser(p.parser, XML_FALSE);
}

void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    refuseDeclarations(*static_cast<Parse*>(data));
}

void XMLCALL onEntityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                                 const XML_Char*, const XML_Char*, const XML_Char*)
{
    refuseDeclarations(*static_cast<Parse*>(data));
}

// Why expat stopped, in the words of the other refusals.
Error notWellFormed(XML_Parser parser, std::string_view xml)
{
    const XML_Error code = XML_GetErrorCode(parser);
    switch (code) {
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_NO_ELEMENTS:
    case XML_ERROR_PARTIAL_CHAR:
    case XML_ERROR_UNCLOSED_CDATA_SECTION: return damaged("its XML does not end");
    default: break;
    }
    const XML_Index at = XML_GetCurrentByteIndex(parser);
    std::string what = std::string("its XML is not well-formed (") + XML_ErrorString(code) + ")";
    if (at >= 0 && static_cast<std::size_t>(at) <= xml.size()) {
        // expat names the byte it stopped at; the commonest damage is a
        // value written without its quotes.
        std::size_t before = static_cast<std::size_t>(at);
        while (before > 0 && (xml[before - 1] == ' ' || xml[before - 1] == '\t'))
            --before;
        if (code == XML_ERROR_INVALID_TOKEN && before > 0 && xml[before - 1] == '=')
            what = "its XML has an attribute value that is not quoted";
        what += " at byte " + std::to_string(at);
    }
    return damaged(what);
}

}  // namespace

std::optional<std::string_view> XmlElement::attribute(std::string_view name) const
{
    for (const auto& [key, value] : attributes)
        if (key == name)
            return value;
    return std::nullopt;
}

Result<AgileDescriptor> parseAgileDescriptor(std::string_view xml)
{
    // NULs cannot be part of an XML document: after it, they are padding.
    while (!xml.empty() && xml.back() == '\0')
        xml.remove_suffix(1);
    if (xml.size() > INT_MAX)
        return damaged("its XML is too long");
    const std::unique_ptr<XML_ParserStruct, decltype(&XML_ParserFree)> parser(XML_ParserCreateNS(nullptr, kSeparator),
                                                                              &XML_ParserFree);
    if (!parser)
        return makeError(ErrorCode::Io, "the XML parser could not be made");
    Parse p;
    p.parser = parser.get();
    XML_SetUserData(p.parser, &p);
    XML_SetElementHandler(p.parser, onStart, onEnd);
    XML_SetStartDoctypeDeclHandler(p.parser, onDoctype);
    XML_SetEntityDeclHandler(p.parser, onEntityDeclaration);
    XML_SetParamEntityParsing(p.parser, XML_PARAM_ENTITY_PARSING_NEVER);
    if (XML_Parse(p.parser, xml.data(), static_cast<int>(xml.size()), XML_TRUE) != XML_STATUS_OK)
        return p.refusal ? *p.refusal : notWellFormed(p.parser, xml);
    if (!p.keyData)
        return damaged("it has no keyData");
    if (!p.passwordKey)
        return makeError(ErrorCode::Unsupported, "the file is not encrypted with a password (a certificate, perhaps)");
    return AgileDescriptor{std::move(*p.keyData), std::move(*p.passwordKey)};
}

}  // namespace porutomu::data::jet::office
