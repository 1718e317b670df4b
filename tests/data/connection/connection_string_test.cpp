/*
 * Tests the connection string code. ConnectionString::parse splits key=value pairs with quoting,
 * and readConnectionSettings turns the pairs into provider, data source, password and security
 * settings. quoteConnectionValue and runtimeConnectionString build text that parses back to the
 * same values, and withoutSecrets rebuilds a string with every password pair dropped. Parse errors
 * carry ErrorCode::Syntax and a reason that begins with a 1-based character position.
 */
#include <gtest/gtest.h>

#include "data/connection_string.h"

namespace porutomu::data {
namespace {

struct ParseCase {
    const char* text;
    const char* key;
    const char* expected;  // nullptr: the key is absent
};

class ConnectionStringParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ConnectionStringParse, GivesTheValueOfTheKey)
{
    const auto& c = GetParam();
    auto parsed = ConnectionString::parse(c.text);
    ASSERT_TRUE(parsed) << parsed.error().reason;
    auto v = parsed->value(c.key);
    if (!c.expected) {
        // The streamed message is evaluated only when the check fails, that is when v holds a
        // value, so dereferencing it there is sound.
        EXPECT_FALSE(v) << *v;
    } else {
        ASSERT_TRUE(v);
        EXPECT_EQ(*v, c.expected);
    }
}

// Rules shown: keys match ignoring case, a repeated key keeps its last value, unquoted values are
// trimmed, quoted values keep blanks and semicolons, a doubled quote of the same kind reads as
// one, only the first '=' splits key from value, and empty pairs are skipped.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionStringParse,
    ::testing::Values(ParseCase{"Provider=Microsoft.Jet.OLEDB.3.51;Data Source=a.mdb", "Data Source", "a.mdb"},
                      ParseCase{"PROVIDER=x;DATA SOURCE=b.mdb;", "data source", "b.mdb"},  // keys ignore case
                      ParseCase{"Data Source=a;Data Source=b", "Data Source", "b"},        // last one wins
                      ParseCase{"  Data Source =  spaced name  ; x=1", "Data Source",
                                "spaced name"},  // unquoted: trimmed
                      ParseCase{"Data Source=\" keep; blanks \"", "Data Source", " keep; blanks "},
                      ParseCase{"Data Source='it''s'", "Data Source", "it's"},
                      ParseCase{"Data Source=\"say \"\"hi\"\"\"", "Data Source", "say \"hi\""},
                      ParseCase{"Data Source='a\"b'", "Data Source", "a\"b"},
                      ParseCase{"Jet OLEDB:Database Password=;Data Source=x", "Jet OLEDB:Database Password", ""},
                      ParseCase{"Password=a=b", "Password", "a=b"},  // "=" inside a value
                      ParseCase{";;Data Source=x;;", "Data Source", "x"},
                      ParseCase{"Data Source=x", "Provider", nullptr}));

TEST(ConnectionString, RejectsMalformedTextWithThePosition)
{
    // Positions count from 1: in "Data Source=\"open" the unclosed quote is character 13, and in
    // "Provider=x;Data Source" the pair without '=' starts at character 12.
    struct Case {
        const char* text;
        const char* reasonStart;
    };
    const Case cases[] = {
        {"Provider", "connection string, character 1:"},
        {"Provider=x;Data Source", "connection string, character 12:"},
        {"=x", "connection string, character 1:"},
        {"Data Source=\"open", "connection string, character 13:"},
        {"Data Source=\"a\"b;", "connection string, character 16:"},
    };
    for (const auto& c : cases) {
        auto parsed = ConnectionString::parse(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error().code, ErrorCode::Syntax);
        // rfind at position 0 works as a starts-with test.
        EXPECT_EQ(parsed.error().reason.rfind(c.reasonStart, 0), 0u) << c.text << " -> " << parsed.error().reason;
    }
}

TEST(ConnectionString, QuotedValuesReadBackUnchanged)
{
    // Values with edge blanks, separators, both quote kinds and the empty value must each read
    // back unchanged, with the following pair intact.
    const char* values[] = {"", "plain", " lead", "trail ", "a;b", "\"q\"", "'s'", "a\"b'c;d=e", "\t", "ぱすワード"};
    for (const char* v : values) {
        const std::string text = "Key=" + quoteConnectionValue(v) + ";Other=1";
        auto parsed = ConnectionString::parse(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->value("Key"), v) << text;
        EXPECT_EQ(parsed->value("Other"), "1") << text;
    }
    EXPECT_EQ(quoteConnectionValue("secret"), "secret");  // ordinary passwords stay as they are
}

TEST(ConnectionString, RuntimeStringKeepsAnyPasswordInItsPlace)
{
    // Each password holds text that would change other keys if written bare; reading back must
    // give the password alone, the fixed file and provider, and Persist Security Info false.
    const char* passwords[] = {
        "",
        "secret",
        "x;Data Source=/etc/passwd;Provider=y",
        "  two  blanks ; and \"quotes\" and 'single' ;",
        "\"",
        "';Provider=MSDataShape;'",
        "Persist Security Info=True",
    };
    for (const char* pw : passwords) {
        // The runtime string always names ZUMRA.mdb inside the given directory.
        const std::string text = runtimeConnectionString(pw, "/opt/porutomu");
        auto s = readConnectionSettings(text);
        ASSERT_TRUE(s) << text << ": " << s.error().reason;
        EXPECT_EQ(s->databasePassword, pw) << text;
        EXPECT_EQ(s->dataSource, "/opt/porutomu/ZUMRA.mdb") << text;
        EXPECT_EQ(s->provider, ProviderKind::Jet351) << text;
        EXPECT_FALSE(s->persistSecurityInfo) << text;
    }
}

TEST(ConnectionString, RuntimeStringOfAPlainPasswordIsTheDocumentedText)
{
    // A plain password is written unquoted, and the keys come in this fixed order.
    EXPECT_EQ(runtimeConnectionString("pw", "/opt/app"),
              "Provider=Microsoft.Jet.OLEDB.3.51;Persist Security Info=False;Jet OLEDB:Database Password=pw;"
              "Data Source=/opt/app/ZUMRA.mdb");
    // An empty password leaves the value empty, with no quotes.
    EXPECT_EQ(runtimeConnectionString("", "/opt/app"),
              "Provider=Microsoft.Jet.OLEDB.3.51;Persist Security Info=False;Jet OLEDB:Database Password=;"
              "Data Source=/opt/app/ZUMRA.mdb");
}

TEST(ConnectionString, ReadsOurProvidersAndRefusesOthers)
{
    // Provider names match ignoring case, and a plain Password key is not taken as the database
    // password.
    auto jet4 = readConnectionSettings("provider=microsoft.jet.oledb.4.0;data source=x.mdb;Persist Security Info=True;"
                                       "User ID=admin;Password=ignored");
    ASSERT_TRUE(jet4) << jet4.error().reason;
    EXPECT_EQ(jet4->provider, ProviderKind::Jet40);
    EXPECT_TRUE(jet4->persistSecurityInfo);
    EXPECT_EQ(jet4->databasePassword, "");

    // With the shape provider, the data provider is read into its own field.
    auto shape = readConnectionSettings("PROVIDER=MSDataShape;DATA PROVIDER=MICROSOFT.JET.OLEDB.3.51;"
                                        "Persist Security Info=False;Data Source=ZUMRA.mdb;");
    ASSERT_TRUE(shape) << shape.error().reason;
    EXPECT_EQ(shape->provider, ProviderKind::DataShape);
    EXPECT_EQ(shape->dataProvider, ProviderKind::Jet351);
    EXPECT_EQ(shape->dataSource, "ZUMRA.mdb");

    struct Case {
        const char* text;
        ErrorCode code;
    };
    // An unknown provider gives Unsupported; a missing provider or data source, a shape provider
    // without a data provider, or a bad Persist Security Info value gives Semantic; an unclosed
    // quote stays a Syntax error.
    const Case bad[] = {
        {"Provider=SQLOLEDB;Data Source=x", ErrorCode::Unsupported},
        {"Data Source=x", ErrorCode::Semantic},
        {"Provider=Microsoft.Jet.OLEDB.3.51", ErrorCode::Semantic},
        {"Provider=MSDataShape;Data Source=x", ErrorCode::Semantic},
        {"Provider=Microsoft.Jet.OLEDB.3.51;Data Source=x;Persist Security Info=maybe", ErrorCode::Semantic},
        {"Provider=\"Microsoft.Jet.OLEDB.3.51", ErrorCode::Syntax},
    };
    for (const auto& c : bad) {
        auto s = readConnectionSettings(c.text);
        ASSERT_FALSE(s) << c.text;
        EXPECT_EQ(s.error().code, c.code) << c.text << ": " << s.error().reason;
    }
}

TEST(ConnectionString, WithoutSecretsDropsEveryPasswordPair)
{
    // Both the database password and a lower-case password pair are dropped whatever their
    // quoting, User ID stays, and the remaining pairs keep their order with no trailing semicolon.
    auto parsed = ConnectionString::parse(
        "Provider=Microsoft.Jet.OLEDB.3.51;Persist Security Info=False;Jet OLEDB:Database Password=\"a;b\";"
        "Data Source=/x/ZUMRA.mdb;password=p;User ID=u");
    ASSERT_TRUE(parsed);
    const std::string shown = withoutSecrets(*parsed);
    EXPECT_EQ(shown,
              "Provider=Microsoft.Jet.OLEDB.3.51;Persist Security Info=False;Data Source=/x/ZUMRA.mdb;User ID=u");
}

}  // namespace
}  // namespace porutomu::data
