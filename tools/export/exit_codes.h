// The exit codes of porutomu-export, shared by all its commands.
#pragma once

namespace porutomu::tools {

inline constexpr int kExitOk = 0;
// The database cannot be opened or read (missing, not Jet, wrong password,
// damaged, rows missing), or an output cannot be written.
inline constexpr int kExitFailure = 1;
// The command line is wrong, a report range is not numeric, or no report has
// that name.
inline constexpr int kExitUsage = 2;
// The SQL engine rejects a statement: a query's, or the one a report range
// builds.
inline constexpr int kExitStatement = 3;

}  // namespace porutomu::tools
