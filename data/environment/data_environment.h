// DataEnvironment1: the program's one data-access object. It holds the
// connection Connection1 and one recordset member per command of its
// constant definition, and answers reports asking for rows by data member.
//
// Every operation reports a failure to its caller as an Error; nothing here
// shows, prints or logs anything.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "data/environment/connection.h"
#include "data/environment/data_member.h"
#include "data/environment/definition.h"
#include "data/environment/recordset.h"

namespace porutomu::data::environment {

class DataEnvironment {
public:
    // A data environment of our own definition that opens database files
    // through `opener`. The program uses instance(); tests make their own.
    explicit DataEnvironment(DatabaseOpener opener = jetDatabaseOpener());
    DataEnvironment(const DataEnvironment&) = delete;
    DataEnvironment& operator=(const DataEnvironment&) = delete;

    // The program-wide DataEnvironment1, created on first use, opening files
    // with our Jet reader. It lives until the program ends.
    static DataEnvironment& instance();

    const DataEnvironmentDefinition& definition() const { return m_definition; }

    // Connections by position, 1 for the first (and only) one.
    Result<Connection*> connection(std::size_t position);

    // Recordset members by member id (1026, 1028, 1030, 1034, 1036, 1037).
    // Errors (NotFound): an id that is not a recordset member's.
    Result<Recordset*> recordset(int memberId);

    // The rows of the named command's recordset member as they are now.
    // For a SHAPE command whose member was opened over a flat join, the rows
    // grouped by the SHAPE text's relation (DataMember::grouped).
    // Errors: NotFound for a name that is not a command of this environment,
    // why its last open failed when it did, State when the member is not open.
    Result<DataMember> dataMember(std::string_view commandName) const;

private:
    const DataEnvironmentDefinition& m_definition;
    Connection m_connection;
    std::vector<std::unique_ptr<Recordset>> m_recordsets;  // in command order
};

}  // namespace porutomu::data::environment
