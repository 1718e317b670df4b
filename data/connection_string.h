// Connection strings of our provider: "key=value" pairs separated by ";".
//
// Keys are case-insensitive and the last occurrence of a key wins. A value may
// be enclosed in " or ' (a doubled quote inside stands for one); an enclosed
// value keeps its ";", "=" and blanks, so a quoted value can never start a new
// pair. Unquoted values lose their surrounding blanks.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"

namespace porutomu::data {

struct ConnectionPair {
    std::string key;    // as written, surrounding blanks removed
    std::string value;  // unquoted
};

class ConnectionString {
public:
    // Errors (Syntax, with the character position): a pair without "=", an
    // empty key, an unterminated quote, text after a closing quote.
    static Result<ConnectionString> parse(std::string_view text);

    // The value of the last pair whose key equals `key` ignoring ASCII case.
    std::optional<std::string> value(std::string_view key) const;
    // Every pair in written order, repeated keys included.
    const std::vector<ConnectionPair>& pairs() const { return m_pairs; }

private:
    std::vector<ConnectionPair> m_pairs;
};

// `value` as it must be written after "key=" so that parse() gives it back
// unchanged: as it is when that is safe, else enclosed in double quotes with
// inner double quotes doubled.
std::string quoteConnectionValue(std::string_view value);

enum class ProviderKind {
    Jet351,     // Microsoft.Jet.OLEDB.3.51
    Jet40,      // Microsoft.Jet.OLEDB.4.0
    DataShape,  // MSDataShape: the data-shape layer over "Data Provider"
};

// What our provider reads from a connection string.
struct ConnectionSettings {
    ProviderKind provider = ProviderKind::Jet351;
    std::optional<ProviderKind> dataProvider;  // under MSDataShape only
    std::string dataSource;
    std::string databasePassword;  // "Jet OLEDB:Database Password"
    bool persistSecurityInfo = false;
};

// Errors: Syntax (see parse), Unsupported (a provider we are not), Semantic
// (no Provider, no Data Source, a Persist Security Info that is not a truth).
// "User ID" and "Password" are accepted and ignored.
Result<ConnectionSettings> readConnectionSettings(std::string_view text);

// The connection string the program runs with:
// Provider=Microsoft.Jet.OLEDB.3.51;Persist Security Info=False;
// Jet OLEDB:Database Password=<password>;Data Source=<dir>/ZUMRA.mdb
// The password goes in through quoteConnectionValue(), so whatever it holds
// it stays the password and cannot name another provider or file.
std::string runtimeConnectionString(std::string_view password, std::string_view programDirectory);

// The same for a database file anywhere (the export tool's --db).
std::string connectionStringForFile(std::string_view password, std::string_view databasePath);

// The same string with every password pair left out, as a connection shows it
// after opening when Persist Security Info is false.
std::string withoutSecrets(const ConnectionString& parsed);

}  // namespace porutomu::data
