// libFuzzer target for connection strings: parsing and reading the settings
// never fail badly, and what the program writes always reads back as written.
// The input is split at its first NUL: before it a connection string, or a
// password; after it a folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "data/connection_string.h"

using namespace porutomu::data;

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

bool isPasswordKey(std::string_view key)
{
    std::string lower(key);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower == "jet oledb:database password" || lower == "password" || lower == "pwd";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto cut = input.find('\0');
    const std::string_view first = input.substr(0, cut);
    const std::string_view second = cut == std::string_view::npos ? std::string_view() : input.substr(cut + 1);

    // Any text: a result or a reason.
    if (auto parsed = ConnectionString::parse(input)) {
        // Leaving the passwords out keeps every other pair, in order.
        const std::string shown = withoutSecrets(*parsed);
        auto again = ConnectionString::parse(shown);
        check(static_cast<bool>(again));
        std::size_t i = 0;
        for (const auto& p : parsed->pairs()) {
            if (isPasswordKey(p.key))
                continue;
            check(i < again->pairs().size() && again->pairs()[i].value == p.value);
            ++i;
        }
        check(i == again->pairs().size());
    } else {
        check(!parsed.error().reason.empty());
    }
    if (auto settings = readConnectionSettings(input); !settings)
        check(!settings.error().reason.empty());

    // A quoted value reads back unchanged, whatever it holds.
    auto quoted = ConnectionString::parse("Key=" + quoteConnectionValue(first) + ";Other=1");
    check(quoted && quoted->value("key") == std::string(first) && quoted->value("other") == "1");

    // The program's own string: the password stays the password and the file stays ZUMRA.mdb.
    auto runtime = readConnectionSettings(runtimeConnectionString(first, second));
    check(static_cast<bool>(runtime));
    check(runtime->provider == ProviderKind::Jet351);
    check(runtime->databasePassword == first);
    check(runtime->dataSource == std::string(second) + "/ZUMRA.mdb");
    check(!runtime->persistSecurityInfo);
    return 0;
}
