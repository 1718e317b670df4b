// A recordset member of the data environment: the rows of one command, with
// the ADO recordset operations the program uses. The cursor is client-side,
// static and read-only, so Open reads every row into memory (compactly) and
// the rows stay as they are until the next Open or Requery.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/environment/connection.h"
#include "data/environment/definition.h"
#include "data/error.h"
#include "data/sql/query.h"
#include "data/sql/row_set.h"

namespace porutomu::data::environment {

// The rows of one run of a source, shared with the data members handed out,
// which keep them alive after the recordset moves on.
struct RecordsetRows {
    std::vector<sql::ResultColumn> columns;
    sql::RowSet rows;
};

class Recordset {
public:
    // `connection` is owned by the data environment and outlives this.
    Recordset(const CommandDefinition& command, Connection& connection);
    Recordset(const Recordset&) = delete;
    Recordset& operator=(const Recordset&) = delete;

    std::string_view name() const { return m_command.recordsetName; }
    int memberId() const { return m_command.recordsetMemberId; }
    const CommandDefinition& command() const { return m_command; }

    // Fails (State) when the recordset is not open.
    Status close();
    // The SQL text the next Open runs. Fails (State) while open.
    Status setSource(std::string sql);
    const std::string& source() const { return m_source; }

    // Runs the current source over the data environment's connection, opening
    // the connection first with its current string when it is closed.
    // Cursor type, lock type and options -1 take the command's own settings.
    // Fails when open already, when the source is a SHAPE text (the
    // connection has no data-shape layer), or when the statement or the
    // database does.
    Status open(long cursorType = -1, long lockType = -1, long options = -1);
    // Runs the current source again; on success the rows are those of this
    // run. Fails (State) when closed; on a failure the rows stay as they were.
    // When the source and the database are those of the last run and the
    // database's stamp has not changed since, the rows of the last run are
    // kept without reading the table again: they are what a new run gives.
    Status requery(long options = -1);

    bool isOpen() const { return m_rows != nullptr; }
    // Why the last open failed, while the recordset stays closed after it:
    // the reason a report bound to it has no rows.
    const std::optional<Error>& openFailure() const { return m_openFailure; }
    // The rows of the last run; null when closed.
    std::shared_ptr<const RecordsetRows> rows() const { return m_rows; }

    // The rows of one run hold at most this many bytes per byte of the file
    // (text grows from the file's code page to UTF-8, a join repeats fields),
    // and never less than the floor, which keeps small files out of it.
    static constexpr std::uint64_t kRowBytesPerFileByte = 8;
    static constexpr std::uint64_t kRowBytesFloor = 64u << 20;

private:
    // What the last run read, for a requery over unchanged data.
    struct RunStamp {
        std::string source;
        std::weak_ptr<const TableSource> database;
        DataStamp stamp;
    };

    Result<std::shared_ptr<const RecordsetRows>> run();
    // Runs the source over `db` into `out`, within the memory the file allows.
    Status collect(const TableSource& db, RecordsetRows& out) const;
    bool lastRunStillHolds() const;

    const CommandDefinition& m_command;
    Connection& m_connection;
    std::string m_source;
    std::shared_ptr<const RecordsetRows> m_rows;
    std::optional<RunStamp> m_lastRun;  // set only while m_rows are that run's
    std::optional<Error> m_openFailure;
};

}  // namespace porutomu::data::environment
