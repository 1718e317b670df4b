/*
 * Runs start-up as a fixed chain of steps that ends at the first failure. First it stores the
 * program directory taken from the executable path. It then builds the connection string from the
 * argument text and that directory. Next it checks the database by setting the string, opening,
 * beginning and committing an empty transaction, and closing. Only then does it fill the report
 * list.
 */
#include "app/startup.h"

#include "app/report_list.h"
#include "data/connection_string.h"
#include "platform/program_directory.h"

namespace porutomu::app {

std::string connectionStringFor(std::string_view password, std::string_view programDirectory)
{
    return data::runtimeConnectionString(password, programDirectory);
}

StartupOutcome startUp(std::string_view argumentText, std::string_view executablePath,
                       const ConnectionProvider& connectionProvider, ReportListSink& list)
{
    StartupOutcome outcome;
    // Records which step failed and why, leaving listFilled false; an ok status gives an empty
    // reason.
    auto stop = [&](const char* step, const data::Status& st) {
        outcome.stoppedAt = step;
        outcome.reason = st.ok() ? std::string() : st.error().reason;
        return outcome;
    };

    // Without the program's own full path there is no folder to look in; the
    // current folder or the root would be another database.
    if (executablePath.find(platform::kNativeSeparator) == std::string_view::npos)
        return stop("program directory",
                    data::makeError(data::ErrorCode::NotFound, "the folder of the program cannot be determined"));
    // Shared state: this is set before any database step, so it stays set even when a later step
    // fails.
    platform::module1().programDirectory =
        platform::directoryBeforeLastSeparator(executablePath, platform::kNativeSeparator);
    const std::string connectionString = connectionStringFor(argumentText, platform::module1().programDirectory);

    // An empty provider is treated the same as one that returns nullptr.
    StartupConnection* connection = connectionProvider ? connectionProvider() : nullptr;
    if (!connection)
        return stop("create data environment", data::makeError(data::ErrorCode::State, "no data environment"));
    if (auto st = connection->setConnectionString(connectionString); !st)
        return stop("set connection string", st);
    if (auto st = connection->open(); !st)
        return stop("open", st);
    // Nothing runs between begin and commit, so this only proves that a transaction can start and
    // end.
    if (auto st = connection->beginTrans(); !st)
        return stop("begin transaction", st);
    if (auto st = connection->commitTrans(); !st)
        return stop("commit transaction", st);
    if (auto st = connection->close(); !st)
        return stop("close", st);

    // Reached only after every step succeeded; front() needs kReportListTexts to be non-empty.
    for (std::string_view entry : kReportListTexts)
        list.addEntry(entry);
    list.setText(kReportListTexts.front());
    outcome.listFilled = true;
    return outcome;
}

}  // namespace porutomu::app
