/*
 * A single constant definition of DataEnvironment1: the connection with its design string and
 * timeouts, six commands each naming its recordset member id and sharing default settings, the
 * thirteen members by kind and id, and the child entry of the hierarchical command. Lookups scan
 * the commands array linearly and return pointers into this constant, which has static storage and
 * so outlives every holder.
 */
#include "data/environment/definition.h"

namespace porutomu::data::environment {

namespace {

// All six commands share the defaults declared in CommandSettings.
constexpr CommandSettings kSettings{};

// The parentheses are the full-width U+FF08 and U+FF09.
constexpr std::string_view kHierarchical = "音楽コレクション（収録曲用）";

// The connection string names the MSDataShape provider, which Connection::open refuses, so the
// string must be replaced before the connection can open. Commands are listed in creation order,
// not recordset id order: the fifth command's recordset is 1030, so recordsets are found by id,
// never by position. The last command's text starts with a space and is SHAPE text, which
// Recordset::run refuses until its source is replaced.
constexpr DataEnvironmentDefinition kDataEnvironment1{
    "DataEnvironment1",
    {"Connection1", 1001,
     "PROVIDER=MSDataShape;DATA PROVIDER=MICROSOFT.JET.OLEDB.3.51;Persist Security Info=False;Data "
     "Source=ZUMRA.mdb;",
     15, 30},
    {{
        {"スケジュール", 1002, "SELECT * FROM スケジュール帳", "rsスケジュール", 1026, kSettings},
        {"メモ", 1006, "SELECT * FROM メモ帳", "rsメモ", 1028, kSettings},
        {"日記", 1010, "SELECT * FROM 日記帳", "rs日記", 1034, kSettings},
        {"住所", 1014, "SELECT * FROM 個人住所録", "rs住所", 1036, kSettings},
        {"音楽コレクション", 1018, "SELECT * FROM 音楽コレクション", "rs音楽コレクション", 1030, kSettings},
        {kHierarchical, 1023,
         " SHAPE {SELECT * FROM 音楽コレクション}  AS 音楽コレクション（収録曲用） APPEND ({SELECT * FROM "
         "収録曲}  AS 収録曲 RELATE 'アルバムID' TO 'アルバムID') AS 収録曲",
         "rs音楽コレクション（収録曲用）", 1037, kSettings},
    }},
    {{
        {"Connection1", MemberKind::Connection, 1001},
        {"スケジュール", MemberKind::Command, 1002},
        {"メモ", MemberKind::Command, 1006},
        {"日記", MemberKind::Command, 1010},
        {"住所", MemberKind::Command, 1014},
        {"音楽コレクション", MemberKind::Command, 1018},
        {kHierarchical, MemberKind::Command, 1023},
        {"rsスケジュール", MemberKind::Recordset, 1026},
        {"rsメモ", MemberKind::Recordset, 1028},
        {"rs音楽コレクション", MemberKind::Recordset, 1030},
        {"rs日記", MemberKind::Recordset, 1034},
        {"rs住所", MemberKind::Recordset, 1036},
        {"rs音楽コレクション（収録曲用）", MemberKind::Recordset, 1037},
    }},
    {kHierarchical, "収録曲", "音楽コレクション（収録曲用）.収録曲"},
};

}  // namespace

// The first command whose name matches exactly; nullptr for an unknown name.
const CommandDefinition* DataEnvironmentDefinition::commandNamed(std::string_view commandName) const
{
    for (const auto& c : commands)
        if (c.name == commandName)
            return &c;
    return nullptr;
}

// The same by recordset member id, so 1030 gives the fifth command; nullptr for an id no command
// owns.
const CommandDefinition* DataEnvironmentDefinition::commandOfRecordset(int recordsetMemberId) const
{
    for (const auto& c : commands)
        if (c.recordsetMemberId == recordsetMemberId)
            return &c;
    return nullptr;
}

// A reference to the constant itself, valid for the whole program, so holders may keep it.
const DataEnvironmentDefinition& dataEnvironment1Definition() { return kDataEnvironment1; }

}  // namespace porutomu::data::environment
