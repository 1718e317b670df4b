/*
 * Recordset runs its source SQL over the connection's database and keeps the result as shared,
 * immutable RecordsetRows. open and requery both go through run, which opens or refreshes the
 * connection, reads rows with collect, and brackets the read with file stamps. A run whose two
 * stamps agree is remembered in m_lastRun, so a requery can skip rereading while source, database
 * object and stamp are all unchanged. open also keeps why it last failed, which
 * DataEnvironment::dataMember reports.
 */
#include "data/environment/recordset.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include "data/jet/database.h"
#include "data/sql/shape.h"

namespace porutomu::data::environment {

// The source starts as the command text; setSource may replace it only while closed.
Recordset::Recordset(const CommandDefinition& command, Connection& connection)
    : m_command(command), m_connection(connection), m_source(command.text)
{}

Status Recordset::close()
{
    if (!isOpen())
        return makeError(ErrorCode::State, std::string(name()) + " is not open");
    // DataMembers made from these rows keep sharing them after the close.
    m_rows.reset();
    m_lastRun.reset();
    return {};
}

Status Recordset::setSource(std::string sql)
{
    if (isOpen())
        return makeError(ErrorCode::State, "the source of " + std::string(name()) + " cannot change while it is open");
    m_source = std::move(sql);
    return {};
}

Status Recordset::open(long cursorType, long lockType, long options)
{
    if (isOpen())
        return makeError(ErrorCode::State, std::string(name()) + " is open already");
    const CommandSettings& s = m_command.settings;
    // -1 means unspecified; any other value must equal the command's fixed setting.
    if (cursorType != -1 && cursorType != s.cursorType)
        return makeError(ErrorCode::Unsupported, "only a static cursor is available");
    if (lockType != -1 && lockType != s.lockType)
        return makeError(ErrorCode::Unsupported, "the rows are read-only");
    if (options != -1 && options != s.commandType)
        return makeError(ErrorCode::Unsupported, "the source is SQL text");
    // Cleared before trying, so success leaves no failure and a new failure replaces the old one.
    m_openFailure.reset();
    auto rows = run();
    if (!rows) {
        m_openFailure = rows.error();
        return rows.error();
    }
    m_rows = std::move(*rows);
    return {};
}

Status Recordset::requery(long options)
{
    if (!isOpen())
        return makeError(ErrorCode::State, std::string(name()) + " is not open");
    if (options != -1 && options != 0)
        return makeError(ErrorCode::Unsupported, "only a synchronous requery is available");
    // Nothing has changed since the last run, so the current rows stand and nothing is read.
    if (lastRunStillHolds())
        return {};
    auto rows = run();
    // A failed rerun leaves the recordset open with its previous rows.
    if (!rows)
        return rows.error();
    m_rows = std::move(*rows);
    return {};
}

Result<std::shared_ptr<const RecordsetRows>> Recordset::run()
{
    // SHAPE text is refused here, so a hierarchical command yields rows only after setSource gives
    // it a plain query.
    if (sql::isShapeText(m_source))
        return makeError(ErrorCode::Unsupported,
                         "a SHAPE command needs the data-shape layer, which the connection does not have");
    if (!m_connection.isOpen()) {
        if (auto st = m_connection.open(); !st)
            return st.error();
    } else if (auto st = m_connection.reopenIfChanged(); !st) {
        // The file at the path is not the one open: its old rows are no answer.
        return st.error();
    }
    auto db = m_connection.database();
    // Cleared before reading, so a run that fails or cannot be stamped leaves no claim that the
    // rows are current.
    m_lastRun.reset();
    // A stamp taken before and after the run: when both agree, nothing
    // changed while it read, and the rows belong to that stamp; when the
    // contents moved, the rows may mix two versions of the file.
    const std::optional<DataStamp> before = db->stamp();
    auto rows = std::make_shared<RecordsetRows>();
    Status read;
    try {
        read = collect(*db, *rows);
    } catch (const std::bad_alloc&) {
        rows.reset();
        read = makeError(ErrorCode::OutOfMemory, "there was not enough memory for the rows of " + std::string(name()));
    }
    const std::optional<DataStamp> after = db->stamp();
    // Checked before the read's own result, so a file that changed underneath reports that rather
    // than what the read ran into.
    if (before && after && jet::contentsMoved(*before, *after))
        return jet::changedWhileRead();
    if (!read)
        return read.error();
    // Only equal stamps are remembered; a weak reference to the database, locked in
    // lastRunStillHolds, keeps it from holding the database alive.
    if (before && after && *before == *after)
        m_lastRun = RunStamp{m_source, db, *after};
    return std::shared_ptr<const RecordsetRows>(std::move(rows));
}

Status Recordset::collect(const TableSource& db, RecordsetRows& out) const
{
    auto query = sql::Query::prepare(m_source, db);
    if (!query)
        return query.error();
    out.columns = query->columns();
    out.rows = sql::RowSet(out.columns.size());
    // The rows may hold no more than a few times what the file holds: only a
    // damaged file (one long value behind many rows) makes more of it.
    const std::optional<DataStamp> stamp = db.stamp();
    // The limit is the file size times kRowBytesPerFileByte, never below kRowBytesFloor; a source
    // without a stamp has no limit.
    const std::uint64_t limit =
        stamp ? std::max<std::uint64_t>(stamp->size * kRowBytesPerFileByte, kRowBytesFloor) : UINT64_MAX;
    bool tooMuch = false;
    // Returning false stops the query; tooMuch records that the limit stopped it, and the row that
    // crossed the limit is already appended.
    Status st = query->run([&](const std::vector<Value>& row) {
        out.rows.append(row);
        tooMuch = out.rows.dataBytes() > limit;
        return !tooMuch;
    });
    // A query error is reported before the limit.
    if (!st)
        return st;
    if (tooMuch)
        return makeError(ErrorCode::Damaged,
                         "the rows of " + std::string(name()) + " would take more than " + std::to_string(limit) +
                             " bytes, " + std::to_string(kRowBytesPerFileByte) +
                             " times the size of the database file");
    return {};
}

bool Recordset::lastRunStillHolds() const
{
    // Any missing part forces a rerun.
    if (!m_rows || !m_lastRun || m_lastRun->source != m_source || !m_connection.isOpen())
        return false;
    auto db = m_connection.database();
    // Compared by pointer: a reopen brings a new database object, which forces a rerun even when
    // the stamps match.
    if (db != m_lastRun->database.lock())
        return false;
    const std::optional<DataStamp> now = db->stamp();
    return now && *now == m_lastRun->stamp;
}

}  // namespace porutomu::data::environment
