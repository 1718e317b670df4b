// What the launcher checks before the main window: where the database has
// to be (through the package's link), whether it is there, and what opening
// it with the typed password says.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "app/database_check.h"
#include "tests/support/temp_dir.h"
#include "tools/sampledb/sample_db.h"

using namespace porutomu;
using namespace porutomu::app;
namespace fs = std::filesystem;

namespace {

// Writes the given bytes verbatim in binary mode, creating or truncating the file; used for
// contents that are not a database.
void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

}  // namespace

// The folders of a package: the program's, whose ZUMRA.mdb links into the
// data folder, where the user puts the file or a link to it.
TEST(DatabasePlace, ThePlaceTheLinksLeadTo)
{
    test::TempDir dir;
    const fs::path program = dir.path() / "lib";
    const fs::path data = dir.path() / "var";
    fs::create_directories(program);
    fs::create_directories(data);
    const std::string programDir = program.string();
    const std::string beside = (program / "ZUMRA.mdb").string();
    const std::string inData = (data / "ZUMRA.mdb").string();
    // Each case sets up the folders, then gives the path databasePlace must report and whether
    // databaseMissing must call the file absent there.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string place;
        bool missing;
    } cases[] = {
        {"nothing beside the program", [] {}, beside, true},
        {"a file beside the program", [&] { writeFile(beside, "x"); }, beside, false},
        {"the package's link, nothing behind it", [&] { fs::create_symlink(inData, beside); }, inData, true},
        {"the package's link to the user's file",
         [&] {
             fs::create_symlink(inData, beside);
             writeFile(inData, "x");
         },
         inData, false},
        {"a relative link", [&] { fs::create_symlink("../var/ZUMRA.mdb", beside); }, inData, true},
        {"a chain: the user linked the data folder's name on",
         [&] {
             fs::create_symlink(inData, beside);
             fs::create_symlink((dir.path() / "home" / "ZUMRA.mdb").string(), inData);
         },
         (dir.path() / "home" / "ZUMRA.mdb").string(), true},
        {"a folder of that name is there, not missing", [&] { fs::create_directory(beside); }, beside, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous case made under both names; remove_all deletes a link
        // itself, not what it points to, so each case starts from two empty folders.
        for (const fs::path& p : {fs::path(beside), fs::path(inData)})
            fs::remove_all(p);
        c.arrange();
        // For the relative link, ../var/ZUMRA.mdb is resolved from the lib folder that holds the
        // link, so the expected place is the data folder's path; for the chain, the walk follows
        // both links to the home path although that folder was never created.
        EXPECT_EQ(databasePlace(programDir), c.place);
        // A directory under the name counts as present, while a link that leads nowhere counts as
        // missing.
        EXPECT_EQ(databaseMissing(programDir), c.missing);
    }

    // A loop of links ends the walk instead of hanging; it is not "missing"
    // (ELOOP), so opening it says it cannot be read.
    for (const fs::path& p : {fs::path(beside), fs::path(inData)})
        fs::remove_all(p);
    // The two links point at each other, so following them never reaches a real file.
    fs::create_symlink(inData, beside);
    fs::create_symlink(beside, inData);
    const std::string place = databasePlace(programDir);
    // Either name may come back, depending on where the walk stops, so both are accepted.
    EXPECT_TRUE(place == beside || place == inData) << place;
    EXPECT_FALSE(databaseMissing(programDir));
    // The open fails on the loop itself, and that failure is classed Unreadable rather than
    // Missing.
    EXPECT_EQ(checkDatabase("zumra", programDir, data::environment::jetDatabaseOpener()).problem,
              DatabaseProblem::Unreadable);
}

TEST(CheckDatabase, OpensWithThePasswordAsStartUpWill)
{
    test::TempDir dir;
    const std::string folder = dir.path().string();
    const std::string db = dir.file("ZUMRA.mdb");
    // The cases below expect only the exact string zumra to open the sample database written here.
    ASSERT_TRUE(tools::sampledb::writeSampleDatabase(db, tools::sampledb::kSamplePassword));
    const auto opener = data::environment::jetDatabaseOpener();
    struct Case {
        std::string password;
        DatabaseProblem problem;
    } cases[] = {
        {"zumra", DatabaseProblem::None},
        {"wrong", DatabaseProblem::WrongPassword},
        {"", DatabaseProblem::WrongPassword},
        {"Zumra", DatabaseProblem::WrongPassword},
        {"zumra ", DatabaseProblem::WrongPassword},  // verbatim, no trimming
        // Whatever the password holds, it names no other file.
        {"zumra;Data Source=/nonexistent/x.mdb", DatabaseProblem::WrongPassword},
    };
    // The password is compared exactly: case, a trailing space and an empty string each fail, and
    // text shaped like connection-string syntax still fails against this file.
    for (const auto& c : cases)
        EXPECT_EQ(checkDatabase(c.password, folder, opener).problem, c.problem) << c.password;

    // Other files under the name: what the reader found, for the message.
    writeFile(db, std::string(4096, 'x'));
    // 4096 bytes of x leave a file that exists but is not Jet, so the check reports Unreadable and
    // carries the reader's NotJet code for the message.
    const DatabaseCheck notJet = checkDatabase("zumra", folder, opener);
    EXPECT_EQ(notJet.problem, DatabaseProblem::Unreadable);
    EXPECT_EQ(notJet.code, data::ErrorCode::NotJet);
    fs::remove(db);
    EXPECT_EQ(checkDatabase("zumra", folder, opener).problem, DatabaseProblem::Missing);
}

TEST(CheckDatabase, MessagesNameThePlaceAndWhatToDo)
{
    const std::string place = "/var/lib/porutomu/ZUMRA.mdb";
    // The flag tells whether the folder can be written: the writable message asks for the file or
    // a link to be put there and never mentions 管理者, while the read-only one does and spells out a
    // sudo ln -s command ending in the place.
    const std::string writable = missingDatabaseMessage(place, true);
    EXPECT_NE(writable.find("データベースのファイルが見つかりません"), std::string::npos);
    EXPECT_NE(writable.find("\n" + place + "\n"), std::string::npos) << "the full path on a line of its own";
    EXPECT_NE(writable.find("置く"), std::string::npos);
    EXPECT_NE(writable.find("リンク"), std::string::npos);
    EXPECT_EQ(writable.find("管理者"), std::string::npos);
    const std::string readOnly = missingDatabaseMessage(place, false);
    EXPECT_NE(readOnly.find("管理者"), std::string::npos);
    EXPECT_NE(readOnly.find("sudo ln -s /ファイルのある場所/ZUMRA.mdb " + place), std::string::npos);

    struct Case {
        data::ErrorCode code;
        const char* saying;
    } cases[] = {
        {data::ErrorCode::Io, "権限"},
        {data::ErrorCode::NotJet, "ファイルではありません"},
        {data::ErrorCode::Unsupported, "Access 97/2000"},
        {data::ErrorCode::Damaged, "壊れています"},
        {data::ErrorCode::Encoding, "読み取れませんでした"},
    };
    // Each reader error code yields its own wording, and every message also names the place.
    for (const auto& c : cases) {
        const std::string text = unreadableDatabaseMessage(place, c.code);
        EXPECT_NE(text.find(place), std::string::npos);
        EXPECT_NE(text.find(c.saying), std::string::npos) << text;
    }
}

TEST(CheckDatabase, FolderWritable)
{
    test::TempDir dir;
    // True for a path whose folder exists; false when the folders leading to it do not exist.
    EXPECT_TRUE(folderWritable(dir.file("ZUMRA.mdb")));
    EXPECT_FALSE(folderWritable(dir.file("no/such/ZUMRA.mdb")));
}
