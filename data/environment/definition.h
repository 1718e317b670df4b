// The constant definition of DataEnvironment1: its members and their ids, the
// connection, the six commands with their texts and settings, and the child
// entry of the hierarchical command. Nothing changes it at run time.
#pragma once

#include <array>
#include <string_view>

namespace porutomu::data::environment {

enum class MemberKind { Connection, Command, Recordset };

struct MemberDefinition {
    std::string_view name;
    MemberKind kind;
    int memberId;
};

// ADO values, as the commands are defined.
struct CommandSettings {
    int commandType = 1;     // SQL text
    int cursorLocation = 3;  // client side
    int cursorType = 3;      // static
    int lockType = 1;        // read-only
    int cacheSize = 100;
    int maxRecords = 0;  // no limit
    int commandTimeout = 30;
    bool returnsRows = true;
};

struct CommandDefinition {
    std::string_view name;
    int memberId;
    std::string_view text;  // the command text as defined
    std::string_view recordsetName;
    int recordsetMemberId;
    CommandSettings settings;
};

struct ConnectionDefinition {
    std::string_view name;
    int memberId;
    std::string_view designConnectionString;
    int connectionTimeout;  // seconds
    int commandTimeout;     // seconds
};

struct ChildEntry {
    std::string_view command;  // the hierarchical command
    std::string_view name;
    std::string_view path;  // command name, ".", child name
};

struct DataEnvironmentDefinition {
    std::string_view name;
    ConnectionDefinition connection;
    std::array<CommandDefinition, 6> commands;
    std::array<MemberDefinition, 13> members;
    ChildEntry child;

    const CommandDefinition* commandNamed(std::string_view commandName) const;
    const CommandDefinition* commandOfRecordset(int recordsetMemberId) const;
};

const DataEnvironmentDefinition& dataEnvironment1Definition();

}  // namespace porutomu::data::environment
