/*
 * Parses connection strings into ordered key/value pairs, reads the provider settings from them,
 * and builds them back. parse() scans the text left to right and keeps every pair. value() looks a
 * key up from the end, and readConnectionSettings() uses it to check Provider, Data Provider, Data
 * Source, password and Persist Security Info. quoteConnectionValue() inverts parse()'s value rule,
 * so the strings built by connectionStringForFile() and withoutSecrets() parse back to the same
 * values.
 */
#include "data/connection_string.h"

#include "data/ascii.h"

#include <cctype>

namespace porutomu::data {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// 1-based character (not byte) position of byte offset `at`, for messages.
std::size_t characterPosition(std::string_view text, std::size_t at)
{
    // Counts the bytes before `at` that are not UTF-8 continuation bytes (10xxxxxx): in "キー=x",
    // where each kana is three bytes, byte offset 6 gives character 3.
    std::size_t n = 1;
    for (std::size_t i = 0; i < at && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++n;
    return n;
}

Error syntaxAt(std::string_view text, std::size_t at, const std::string& what)
{
    return makeError(ErrorCode::Syntax,
                     "connection string, character " + std::to_string(characterPosition(text, at)) + ": " + what);
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// An unknown name gives nullopt, which readConnectionSettings() turns into an Unsupported error.
std::optional<ProviderKind> providerNamed(std::string_view name)
{
    if (equalsIgnoreAsciiCase(name, "Microsoft.Jet.OLEDB.3.51"))
        return ProviderKind::Jet351;
    if (equalsIgnoreAsciiCase(name, "Microsoft.Jet.OLEDB.4.0"))
        return ProviderKind::Jet40;
    if (equalsIgnoreAsciiCase(name, "MSDataShape"))
        return ProviderKind::DataShape;
    return std::nullopt;
}

bool isPasswordKey(std::string_view key)
{
    return equalsIgnoreAsciiCase(key, "Jet OLEDB:Database Password") || equalsIgnoreAsciiCase(key, "Password") ||
        equalsIgnoreAsciiCase(key, "Pwd");
}

}  // namespace

Result<ConnectionString> ConnectionString::parse(std::string_view text)
{
    ConnectionString result;
    std::size_t i = 0;
    while (i < text.size()) {
        // Key: up to "=". A ";" first means a pair without a value.
        std::size_t keyStart = i;
        while (i < text.size() && isBlank(text[i]))
            ++i;
        // A ";" after only blanks is an empty pair and is skipped, so "a=1;;b=2" yields two pairs.
        if (i < text.size() && text[i] == ';') {  // empty pair, as in a trailing ";"
            ++i;
            continue;
        }
        // Only blanks were left, so the text ends cleanly.
        if (i >= text.size())
            break;
        const std::size_t keyFirst = i;
        while (i < text.size() && text[i] != '=' && text[i] != ';')
            ++i;
        // Reaching the end or a ";" before any "=" is an error, as for "Provider" alone.
        if (i >= text.size() || text[i] == ';')
            return syntaxAt(text, keyFirst,
                            "\"" + std::string(trim(text.substr(keyFirst, i - keyFirst))) +
                                "\" has no \"=\" and no value");
        std::string_view key = trim(text.substr(keyStart, i - keyStart));
        // Text such as "=x" or "  =x" leaves an empty key.
        if (key.empty())
            return syntaxAt(text, keyFirst, "a value without a key");
        ++i;  // "="

        // Value: quoted, or up to the next ";".
        while (i < text.size() && isBlank(text[i]) && text[i] != ';')
            ++i;
        std::string value;
        if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
            const char quote = text[i];
            const std::size_t open = i++;
            bool closed = false;
            while (i < text.size()) {
                if (text[i] == quote) {
                    // A doubled quote inside stands for one: 'it''s' gives it's.
                    if (i + 1 < text.size() && text[i + 1] == quote) {
                        value.push_back(quote);
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value.push_back(text[i++]);
            }
            if (!closed)
                return syntaxAt(text, open, "the quoted value of \"" + std::string(key) + "\" has no closing quote");
            while (i < text.size() && isBlank(text[i]))
                ++i;
            // After the closing quote only blanks may come before the ";".
            if (i < text.size() && text[i] != ';')
                return syntaxAt(text, i, "text after the closing quote of \"" + std::string(key) + "\"");
        } else {
            const std::size_t start = i;
            while (i < text.size() && text[i] != ';')
                ++i;
            // An unquoted value may be empty, as in "a=;", and is still kept as a pair.
            value = std::string(trim(text.substr(start, i - start)));
        }
        if (i < text.size())
            ++i;  // ";"
        // Repeated keys are all kept in written order; value() picks the last one.
        result.m_pairs.push_back({std::string(key), std::move(value)});
    }
    return result;
}

std::optional<std::string> ConnectionString::value(std::string_view key) const
{
    // Scanning from the end is what makes the last occurrence of a key win.
    for (auto it = m_pairs.rbegin(); it != m_pairs.rend(); ++it)
        if (equalsIgnoreAsciiCase(it->key, key))
            return it->value;
    return std::nullopt;
}

std::string quoteConnectionValue(std::string_view value)
{
    // A value is quoted if parse() would change it: edge blanks would be trimmed, a leading quote
    // would start a quoted value, and ";", a quote or a control character would cut it. An empty
    // value stays plain, since "key=" parses back to "".
    bool plain = true;
    if (!value.empty() &&
        (isBlank(value.front()) || isBlank(value.back()) || value.front() == '"' || value.front() == '\''))
        plain = false;
    for (char c : value)
        if (c == ';' || c == '"' || c == '\'' || static_cast<unsigned char>(c) < 0x20)
            plain = false;
    if (plain)
        return std::string(value);
    std::string quoted = "\"";
    // Only double quotes are doubled because the value is enclosed in double quotes; single quotes
    // pass through unchanged.
    for (char c : value) {
        if (c == '"')
            quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

Result<ConnectionSettings> readConnectionSettings(std::string_view text)
{
    auto parsed = ConnectionString::parse(text);
    if (!parsed)
        return parsed.error();
    ConnectionSettings s;
    auto provider = parsed->value("Provider");
    // An empty Provider counts as missing.
    if (!provider || provider->empty())
        return makeError(ErrorCode::Semantic, "the connection string names no Provider");
    auto kind = providerNamed(*provider);
    if (!kind)
        return makeError(ErrorCode::Unsupported, "provider \"" + *provider + "\" is not available");
    s.provider = *kind;
    if (*kind == ProviderKind::DataShape) {
        auto under = parsed->value("Data Provider");
        if (!under || under->empty())
            return makeError(ErrorCode::Semantic, "MSDataShape needs a Data Provider");
        auto underKind = providerNamed(*under);
        // MSDataShape cannot name itself as its own data provider.
        if (!underKind || *underKind == ProviderKind::DataShape)
            return makeError(ErrorCode::Unsupported, "data provider \"" + *under + "\" is not available");
        s.dataProvider = *underKind;
    }
    auto source = parsed->value("Data Source");
    if (!source || source->empty())
        return makeError(ErrorCode::Semantic, "the connection string names no Data Source");
    s.dataSource = *source;
    // Only this key sets the password; "Password" and "Pwd" are not read here.
    if (auto pw = parsed->value("Jet OLEDB:Database Password"))
        s.databasePassword = *pw;
    // When absent, the default false stays. True/Yes and False/No are matched ignoring ASCII case.
    if (auto psi = parsed->value("Persist Security Info")) {
        const std::string_view v = *psi;
        if (equalsIgnoreAsciiCase(v, "True") || equalsIgnoreAsciiCase(v, "Yes"))
            s.persistSecurityInfo = true;
        else if (equalsIgnoreAsciiCase(v, "False") || equalsIgnoreAsciiCase(v, "No"))
            s.persistSecurityInfo = false;
        else
            return makeError(ErrorCode::Semantic, "Persist Security Info must be True or False, not \"" + *psi + "\"");
    }
    return s;
}

std::string runtimeConnectionString(std::string_view password, std::string_view programDirectory)
{
    return connectionStringForFile(password, std::string(programDirectory) + "/ZUMRA.mdb");
}

std::string connectionStringForFile(std::string_view password, std::string_view databasePath)
{
    // Both values go through quoteConnectionValue(), so a ";" in a path or password cannot add a
    // pair.
    return "Provider=Microsoft.Jet.OLEDB.3.51;Persist Security Info=False;Jet OLEDB:Database Password=" +
        quoteConnectionValue(password) + ";Data Source=" + quoteConnectionValue(databasePath);
}

std::string withoutSecrets(const ConnectionString& parsed)
{
    std::string out;
    for (const auto& p : parsed.pairs()) {
        // Password keys are dropped; the remaining values are requoted and the pairs are joined
        // with ";" and no trailing separator.
        if (isPasswordKey(p.key))
            continue;
        if (!out.empty())
            out.push_back(';');
        out += p.key + "=" + quoteConnectionValue(p.value);
    }
    return out;
}

}  // namespace porutomu::data
