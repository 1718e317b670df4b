/*
 * DataEnvironment builds one Recordset per command of the constant definition, all over a single
 * Connection that starts with the design connection string. A close callback ties them together:
 * closing the connection closes every open recordset. Callers reach the connection by position, a
 * recordset by member id, and rows by command name; dataMember turns a member's current rows into
 * a flat or grouped DataMember depending on whether the command text is SHAPE text.
 */
#include "data/environment/data_environment.h"

#include "data/sql/shape.h"

namespace porutomu::data::environment {

// m_definition is declared before m_connection, so it is bound before the connection's initializer
// reads its string.
DataEnvironment::DataEnvironment(DatabaseOpener opener)
    : m_definition(dataEnvironment1Definition()),
      m_connection(std::string(m_definition.connection.designConnectionString), std::move(opener))
{
    for (const auto& command : m_definition.commands)
        m_recordsets.push_back(std::make_unique<Recordset>(command, m_connection));
    // Closing the connection closes the recordsets opened over it.
    m_connection.setOnClose([this] {
        // Each close result is dropped: close fails only when not open, which the check rules out.
        for (auto& r : m_recordsets)
            if (r->isOpen())
                (void)r->close();
    });
}

DataEnvironment& DataEnvironment::instance()
{
    // A function-local static: built on the first call, destroyed at program exit.
    static DataEnvironment environment;
    return environment;
}

Result<Connection*> DataEnvironment::connection(std::size_t position)
{
    if (position != 1)
        return makeError(ErrorCode::NotFound, "there is no connection at position " + std::to_string(position));
    return &m_connection;
}

Result<Recordset*> DataEnvironment::recordset(int memberId)
{
    // Linear search in command order.
    for (auto& r : m_recordsets)
        if (r->memberId() == memberId)
            return r.get();
    return makeError(ErrorCode::NotFound, "member " + std::to_string(memberId) + " is not a recordset member");
}

Result<DataMember> DataEnvironment::dataMember(std::string_view commandName) const
{
    const Recordset* member = nullptr;
    // No break, so a duplicated name would pick the last; the definition's six names are distinct.
    for (const auto& r : m_recordsets)
        if (r->command().name == commandName)
            member = r.get();
    if (!member)
        return makeError(ErrorCode::NotFound,
                         "\"" + std::string(commandName) + "\" is not a command of " + std::string(m_definition.name));
    auto rows = member->rows();
    // Without rows, the error of the member's last failed open is preferred over a plain State
    // error.
    if (!rows) {
        if (member->openFailure())
            return *member->openFailure();
        return makeError(ErrorCode::State, std::string(member->name()) + " is not open");
    }
    const std::string_view text = member->command().text;
    // Grouping follows the command's defined text, not the recordset's current source, which may
    // be a flat join set by setSource.
    if (!sql::isShapeText(text))
        return DataMember::flat(std::move(rows));
    auto shape = sql::parseShape(text);
    if (!shape)
        return shape.error();
    return DataMember::grouped(std::move(rows), *shape);
}

}  // namespace porutomu::data::environment
