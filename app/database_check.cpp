/*
 * Finds and probes the database file beside the program before the main window is shown.
 * databasePlace follows links from the name beside the program to report where the file really has
 * to be, while databaseMissing only asks stat whether anything answers to that name. checkDatabase
 * opens the file through a connection of its own with the start-up connection string and sorts any
 * failure into a DatabaseProblem. The message functions build the Japanese texts from the resolved
 * place, and folderWritable decides whether the missing-file text adds the administrator example.
 */
#include "app/database_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "data/connection_string.h"

namespace porutomu::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDatabaseName = "ZUMRA.mdb";

std::string besideProgram(std::string_view programDirectory)
{
    std::string path(programDirectory);
    path += '/';
    path += kDatabaseName;
    return path;
}

// The kernel follows at most 40 links in one path; a longer chain is a loop.
constexpr int kMostLinks = 40;

}  // namespace

std::string databasePlace(std::string_view programDirectory)
{
    fs::path place = besideProgram(programDirectory);
    // Each hop reads one link and resolves a relative target against the link's folder:
    // /opt/p/ZUMRA.mdb pointing at ../../var/lib/porutomu/ZUMRA.mdb becomes
    // /var/lib/porutomu/ZUMRA.mdb. The loop stops at a non-link, on any error, or after 40 hops,
    // returning the last path reached.
    for (int hop = 0; hop < kMostLinks; ++hop) {
        std::error_code ec;
        // symlink_status does not follow the link, so a dangling link still counts as one and its
        // target is reported.
        if (!fs::is_symlink(fs::symlink_status(place, ec)) || ec)
            break;
        const fs::path target = fs::read_symlink(place, ec);
        if (ec)
            break;
        place = (target.is_absolute() ? target : place.parent_path() / target).lexically_normal();
    }
    return place.string();
}

bool databaseMissing(std::string_view programDirectory)
{
    struct stat st {};
    // stat follows links, so a dangling link fails here with ENOENT and counts as missing; other
    // errors, such as EACCES, are left for the open to explain.
    if (::stat(besideProgram(programDirectory).c_str(), &st) == 0)
        return false;
    return errno == ENOENT || errno == ENOTDIR;
}

DatabaseCheck checkDatabase(std::string_view password, std::string_view programDirectory,
                            const data::environment::DatabaseOpener& opener)
{
    data::environment::Connection connection(data::runtimeConnectionString(password, programDirectory), opener);
    const data::Status opened = connection.open();
    if (opened) {
        (void)connection.close();  // read-only: closing cannot lose anything
        return {};
    }
    // NotFound and WrongPassword get their own problems; every other code is Unreadable and keeps
    // the code for the message.
    switch (opened.error().code) {
    case data::ErrorCode::NotFound: return {DatabaseProblem::Missing, opened.error().code};
    case data::ErrorCode::WrongPassword: return {DatabaseProblem::WrongPassword, opened.error().code};
    default: return {DatabaseProblem::Unreadable, opened.error().code};
    }
}

std::string missingDatabaseMessage(std::string_view place, bool folderWritable)
{
    std::string text = "データベースのファイルが見つかりません。\n\n";
    text += place;
    text += "\n\nこの場所にデータベースのファイル (";
    // The example names the file at the end of the link chain, which can differ from ZUMRA.mdb.
    text += fs::path(place).filename().string();
    text += ") を置くか、ほかの場所にあるファイルへのリンクを作ってから、もう一度起動してください。";
    if (!folderWritable) {
        text += "\nこのフォルダーに書き込むには管理者の権限が要ります。例:\nsudo ln -s /ファイルのある場所/";
        text += fs::path(place).filename().string();
        text += ' ';
        text += place;
    }
    return text;
}

std::string unreadableDatabaseMessage(std::string_view place, data::ErrorCode code)
{
    std::string text = "データベースのファイルを開けません。\n\n";
    text += place;
    text += "\n\n";
    switch (code) {
    case data::ErrorCode::Io: text += "ファイルを読み取れません。読み取りの権限があるか確かめてください。"; break;
    case data::ErrorCode::NotJet: text += "Jet データベース (Access 97/2000) のファイルではありません。"; break;
    case data::ErrorCode::Unsupported:
        text += "この形式のデータベースは読めません (読めるのは Access 97/2000 のファイルです)。";
        break;
    case data::ErrorCode::Damaged: text += "ファイルが壊れています。"; break;
    default: text += "ファイルを読み取れませんでした。"; break;
    }
    return text;
}

bool folderWritable(std::string_view place)
{
    const fs::path folder = fs::path(place).parent_path();
    // access checks with the real user's rights; a bare file name has an empty parent, which means
    // the current folder.
    return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

}  // namespace porutomu::app
