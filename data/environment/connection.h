// Connection1: the one database connection of the data environment, with the
// ADO connection operations the program uses.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "data/error.h"
#include "data/table_source.h"

namespace porutomu::data::environment {

// Opens the database file at `path` with `password`. The data environment
// opens files only through this, so tests can hand in tables of their own.
using DatabaseOpener =
    std::function<Result<std::shared_ptr<const TableSource>>(const std::string& path, const std::string& password)>;

// Opens with our Jet reader, read-only.
DatabaseOpener jetDatabaseOpener();

class Connection {
public:
    Connection(std::string connectionString, DatabaseOpener opener);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // As set; after an open with Persist Security Info false, without the
    // password. The string used for opening keeps it.
    const std::string& connectionString() const { return m_shown; }
    // Fails (State) while the connection is open.
    Status setConnectionString(std::string text);

    // An empty `connectionString` takes the one already set; user name and
    // password are not used by our provider; options must be -1 (unspecified)
    // or 0. Fails when open already, or when the string or the file does.
    Status open(std::string_view connectionString = {}, std::string_view userId = {}, std::string_view password = {},
                long options = -1);
    // Returns the nesting level of the new transaction (1 for the first).
    // Nothing is ever written, so a transaction only counts its level.
    Result<long> beginTrans();
    Status commitTrans();
    // Fails when closed already or inside a transaction. Closes the
    // recordsets opened over it (see setOnClose).
    Status close();

    // Opens the file at the connection's path again when it is no longer the
    // file that was opened: replaced by rename (another device or inode), or
    // rewritten in place (another size or modification time). A source
    // without a stamp is never reopened. On failure the connection keeps
    // the database it had, and the next call tries again.
    Status reopenIfChanged();

    bool isOpen() const { return m_database != nullptr; }
    // The open database; null when closed.
    std::shared_ptr<const TableSource> database() const { return m_database; }

    // Called by close() before the database is let go.
    void setOnClose(std::function<void()> onClose) { m_onClose = std::move(onClose); }

private:
    // Opens the file the connection string names; on success it becomes the
    // database, stamped as opened.
    Status openDatabase();

    std::string m_connectionString;  // the whole string, secrets included
    std::string m_shown;
    DatabaseOpener m_opener;
    std::shared_ptr<const TableSource> m_database;
    std::string m_path;                   // the file m_database was opened from
    std::optional<DataStamp> m_openedAs;  // its stamp when it was opened
    long m_transactionLevel = 0;
    std::function<void()> m_onClose;
};

}  // namespace porutomu::data::environment
