// What the launcher makes sure of before the main window: that the database
// file is there and that the typed password opens it, each with a Japanese
// message that says what to do. porutomu-report run from a terminal does
// none of this: its start-up stays silent.
#pragma once

#include <string>
#include <string_view>

#include "data/environment/connection.h"
#include "data/error.h"

namespace porutomu::app {

// Where the user has to put the database of a program in `programDirectory`:
// the ZUMRA.mdb beside the program or, when that name is a link (the
// package links it into /var/lib/porutomu), the place the link leads to,
// through any chain of links.
std::string databasePlace(std::string_view programDirectory);

// Nothing at all under the ZUMRA.mdb beside the program, or a link leading
// nowhere. A file that is there but cannot be read is not missing: opening
// it says why.
bool databaseMissing(std::string_view programDirectory);

enum class DatabaseProblem { None, Missing, WrongPassword, Unreadable };

struct DatabaseCheck {
    DatabaseProblem problem = DatabaseProblem::None;
    data::ErrorCode code = data::ErrorCode::State;  // for Unreadable: what the reader said
};

// Opens the database with `password` through a connection of its own, with
// the connection string start-up will set, and closes it again.
DatabaseCheck checkDatabase(std::string_view password, std::string_view programDirectory,
                            const data::environment::DatabaseOpener& opener);

// The messages, in Japanese. `folderWritable`: whether the user may write in
// the folder of `place`; when not, the message says that it takes an
// administrator.
std::string missingDatabaseMessage(std::string_view place, bool folderWritable);
std::string unreadableDatabaseMessage(std::string_view place, data::ErrorCode code);
inline constexpr std::string_view kWrongPasswordMessage = "パスワードが違います。もう一度入力してください。";
// When the program cannot tell its own folder, it cannot tell where the
// database is either.
inline constexpr std::string_view kNoProgramFolderMessage =
    "プログラムのフォルダーが分からないため、データベースを開けません。";

// Whether the user may create a file in the folder of `place`.
bool folderWritable(std::string_view place);

}  // namespace porutomu::app
