#include <gtest/gtest.h>

#include "data/jet/database.h"
#include "tests/data/jet/test_files.h"

using namespace porutomu;
using namespace porutomu::data;
using porutomu::test::testData;

namespace {

struct PasswordCase {
    const char* file;
    const char* password;
    bool opens;
};

}  // namespace

class Password : public ::testing::TestWithParam<PasswordCase> {};

TEST_P(Password, ExactAndCaseSensitive)
{
    const auto& c = GetParam();
    auto db = jet::JetDatabase::open(testData(c.file).string(), c.password);
    if (c.opens) {
        EXPECT_TRUE(db) << db.error().reason;
    } else {
        ASSERT_FALSE(db);
        EXPECT_EQ(db.error().code, ErrorCode::WrongPassword);
        // One fixed reason: it never repeats or hints at the password tried.
        EXPECT_EQ(db.error().reason, "wrong database password");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, Password,
    ::testing::Values(
        // Jet 4, password stored as masked UTF-16
        PasswordCase{"real/mdbreader-V2000-with-password.mdb", "password", true},
        PasswordCase{"real/mdbreader-V2000-with-password.mdb", "Password", false},
        PasswordCase{"real/mdbreader-V2000-with-password.mdb", "password ", false},
        PasswordCase{"real/mdbreader-V2000-with-password.mdb", "passwor", false},
        PasswordCase{"real/mdbreader-V2000-with-password.mdb", "", false},
        // Jet 3, password stored in code page 932
        PasswordCase{"independent/jet3-cp932-types.mdb", "ぱすワード", true},
        PasswordCase{"independent/jet3-cp932-types.mdb", "ぱすわーど", false},
        PasswordCase{"independent/jet3-cp932-types.mdb", "ﾊﾟｽﾜｰﾄﾞ", false},
        PasswordCase{"independent/jet3-cp932-types.mdb", "", false},
        PasswordCase{"independent/jet3-cp932-types.mdb", "😀", false},  // not representable in CP932
        // No password set: anything opens, as with Jet itself
        PasswordCase{"real/jackcess-testV1997.mdb", "", true},
        PasswordCase{"real/jackcess-testV1997.mdb", "anything", true},
        PasswordCase{"real/mdbreader-V2000-test.mdb", "x;y", true}),
    [](const ::testing::TestParamInfo<PasswordCase>& param) { return "case" + std::to_string(param.index); });

// Byte strings that are not the password: invalid or overlong UTF-8 that a
// lax decoder reads as "p", and the password with NULs after it, which zero
// padding would make equal to the stored field.
TEST(Password, OnlyTheExactPasswordOpens)
{
    using namespace std::string_literals;
    struct Case {
        const char* file;
        std::string password;
    } cases[] = {
        {"real/mdbreader-V2000-with-password.mdb", "\x81\x30"s + "assword"},
        {"real/mdbreader-V2000-with-password.mdb", "\xC1\xB0"s + "assword"},
        {"real/mdbreader-V2000-with-password.mdb", "\xE0\x81\xB0"s + "assword"},
        {"real/mdbreader-V2000-with-password.mdb", "\xF0\x80\x81\xB0"s + "assword"},
        {"real/mdbreader-V2000-with-password.mdb", "password\0"s},
        {"real/mdbreader-V2000-with-password.mdb", "password\0\0\0\0"s},
        {"real/mdbreader-V2000-with-password.mdb", "\xED\xA0\x80password"s},  // a lone surrogate
        {"independent/jet3-cp932-types.mdb", "ぱすワード\0"s},
        {"independent/jet3-cp932-types.mdb", "ぱすワー\xE3\x83"s},                          // cut inside a character
        {"independent/jet3-cp932-types.mdb", "\x82\xCF\x82\xB7\x83\x8F\x81\x5B\x83\x68"s},  // CP932 bytes, not UTF-8
    };
    for (const auto& c : cases) {
        auto db = jet::JetDatabase::open(testData(c.file).string(), c.password);
        ASSERT_FALSE(db) << c.file << " " << ::testing::PrintToString(c.password);
        EXPECT_EQ(db.error().code, ErrorCode::WrongPassword);
    }
}

TEST(Header, FormatFacts)
{
    auto jet3 = jet::JetDatabase::open(testData("independent/jet3-cp932-types.mdb").string(), "ぱすワード");
    ASSERT_TRUE(jet3) << jet3.error().reason;
    EXPECT_EQ((*jet3)->version(), jet::JetVersion::Jet3);
    EXPECT_EQ((*jet3)->codePage(), 932);
    EXPECT_EQ((*jet3)->sortOrder(), 1041);
    EXPECT_EQ((*jet3)->pageSize(), 2048u);

    auto jet4 = jet::JetDatabase::open(testData("real/mdbreader-V2000-test.mdb").string(), "");
    ASSERT_TRUE(jet4) << jet4.error().reason;
    EXPECT_EQ((*jet4)->version(), jet::JetVersion::Jet4);
    EXPECT_EQ((*jet4)->pageSize(), 4096u);
}

TEST(Header, JapaneseNamesAndTextDecodeExactly)
{
    auto db = jet::JetDatabase::open(testData("independent/jet3-cp932-types.mdb").string(), "ぱすワード");
    ASSERT_TRUE(db) << db.error().reason;
    const auto names = (*db)->tableNames();
    EXPECT_EQ(names, (std::vector<std::string>{"顧客", "AllTypes", "Orders", "Wide", "FixedOnly", "空テーブル"}));
    // Table names match exactly first, then ignoring ASCII case only.
    EXPECT_TRUE((*db)->tableDefinition("alltypes"));
    EXPECT_FALSE((*db)->tableDefinition("空テーブ"));
}
