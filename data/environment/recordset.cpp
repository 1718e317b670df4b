#include "data/environment/recordset.h"

#include "data/sql/shape.h"

namespace porutomu::data::environment {

Recordset::Recordset(const CommandDefinition& command, Connection& connection)
    : m_command(command), m_connection(connection), m_source(command.text)
{}

Status Recordset::close()
{
    if (!isOpen())
        return makeError(ErrorCode::State, std::string(name()) + " is not open");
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
    if (cursorType != -1 && cursorType != s.cursorType)
        return makeError(ErrorCode::Unsupported, "only a static cursor is available");
    if (lockType != -1 && lockType != s.lockType)
        return makeError(ErrorCode::Unsupported, "the rows are read-only");
    if (options != -1 && options != s.commandType)
        return makeError(ErrorCode::Unsupported, "the source is SQL text");
    auto rows = run();
    if (!rows)
        return rows.error();
    m_rows = std::move(*rows);
    return {};
}

Status Recordset::requery(long options)
{
    if (!isOpen())
        return makeError(ErrorCode::State, std::string(name()) + " is not open");
    if (options != -1 && options != 0)
        return makeError(ErrorCode::Unsupported, "only a synchronous requery is available");
    if (lastRunStillHolds())
        return {};
    auto rows = run();
    if (!rows)
        return rows.error();
    m_rows = std::move(*rows);
    return {};
}

Result<std::shared_ptr<const RecordsetRows>> Recordset::run()
{
    if (sql::isShapeText(m_source))
        return makeError(ErrorCode::Unsupported,
                         "a SHAPE command needs the data-shape layer, which the connection does not have");
    if (!m_connection.isOpen())
        if (auto st = m_connection.open(); !st)
            return st.error();
    auto db = m_connection.database();
    m_lastRun.reset();
    // A stamp taken before and after the scan: when both agree, nothing
    // changed while it read, and the rows belong to that stamp.
    const std::optional<DataStamp> before = db->stamp();
    auto query = sql::Query::prepare(m_source, *db);
    if (!query)
        return query.error();
    auto collected = query->collect();
    if (!collected)
        return collected.error();
    auto rows = std::make_shared<RecordsetRows>();
    rows->columns = query->columns();
    rows->rows = std::move(*collected);
    if (const std::optional<DataStamp> after = db->stamp(); before && after && *before == *after)
        m_lastRun = RunStamp{m_source, db, *after};
    return std::shared_ptr<const RecordsetRows>(std::move(rows));
}

bool Recordset::lastRunStillHolds() const
{
    if (!m_rows || !m_lastRun || m_lastRun->source != m_source || !m_connection.isOpen())
        return false;
    auto db = m_connection.database();
    if (db != m_lastRun->database.lock())
        return false;
    const std::optional<DataStamp> now = db->stamp();
    return now && *now == m_lastRun->stamp;
}

}  // namespace porutomu::data::environment
