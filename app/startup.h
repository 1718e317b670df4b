// Start-up: work out the program directory, build the connection string,
// prove once that the database opens, then fill the report list. Any failure
// ends start-up silently at that step.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "data/error.h"

namespace porutomu::app {

// What start-up needs of the data environment's first connection.
class StartupConnection {
public:
    virtual ~StartupConnection() = default;
    virtual data::Status setConnectionString(const std::string& text) = 0;
    virtual data::Status open() = 0;  // Open "", "", "", -1: the string already set applies
    virtual data::Status beginTrans() = 0;
    virtual data::Status commitTrans() = 0;
    virtual data::Status close() = 0;
};

// Where start-up puts the report list and its first entry.
class ReportListSink {
public:
    virtual ~ReportListSink() = default;
    virtual void addEntry(std::string_view text) = 0;
    virtual void setText(std::string_view text) = 0;
};

struct StartupOutcome {
    bool listFilled = false;
    std::string stoppedAt;  // the step that failed; for tests, never shown
    std::string reason;
};

// Returns the connection of the data environment, creating the environment
// on first call; nullptr when it cannot be created.
using ConnectionProvider = std::function<StartupConnection*()>;

// The connection string for a program directory, with the native separator
// before ZUMRA.mdb.
std::string connectionStringFor(std::string_view password, std::string_view programDirectory);

StartupOutcome startUp(std::string_view argumentText, std::string_view executablePath,
                       const ConnectionProvider& connection, ReportListSink& list);

}  // namespace porutomu::app
