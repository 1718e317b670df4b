// porutomu-export: reads the database without the window.
//
//   porutomu-export tables      [--db FILE] [--password-stdin]
//   porutomu-export dump TABLE  [--db FILE] [--password-stdin]
//   porutomu-export query SQL   [--db FILE] [--password-stdin]
//   porutomu-export report NAME FROM TO [--db FILE] [--password-stdin]
//                          (--pdf OUT | --png DIR | --csv OUT | --text OUT | --layout)
//   porutomu-export --help | --version
//
// Exit codes: tools/export/exit_codes.h. Every message is one English
// sentence on stderr; the report range message is the program's own.
// `report` runs porutomu-export-report, beside this program, with the same
// command line: this one links no Qt.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/jet/database.h"
#include "data/jet/row_reader.h"
#include "data/sql/query.h"
#include "platform/non_dumpable.h"
#include "platform/program_directory.h"
#include "tools/export/cli.h"
#include "tools/export/csv.h"
#include "tools/export/exit_codes.h"

namespace {

using namespace porutomu;

using tools::fail;
using tools::kExitFailure;
using tools::kExitOk;
using tools::kExitStatement;
using tools::kExitUsage;
using tools::Output;
using tools::say;
using tools::writeStdout;

int listTables(const data::jet::JetDatabase& db)
{
    Output out;
    for (const auto& name : db.tableNames()) {
        auto def = db.tableDefinition(name);
        if (!def) {
            std::string shown;
            tools::appendEscapedName(name, shown);
            return fail("cannot read the definition of table " + shown + ": " + def.error().reason);
        }
        tools::appendEscapedName(name, out.buffer());
        out.buffer() += "\t" + std::to_string((*def)->rowCount) + "\n";
    }
    return kExitOk;
}

int dumpTable(const data::jet::JetDatabase& db, const std::string& table)
{
    auto def = db.tableDefinition(table);
    if (!def) {
        if (def.error().code == data::ErrorCode::NotFound)
            return fail("the database has no table named " + table);
        return fail("cannot read the definition of table " + table + ": " + def.error().reason);
    }
    auto columns = db.columns(table);
    if (!columns)
        return fail("cannot read the columns of table " + table + ": " + columns.error().reason);
    auto rows = db.openStoredRows(table);
    if (!rows)
        return fail("cannot read table " + table + ": " + rows.error().reason);
    std::string header;
    bool first = true;
    for (std::size_t i = 0; i < columns->size(); ++i) {
        const auto& column = (*def)->columns[i];
        if (!tools::isDumped(column)) {
            tools::say("note: column " + column.name + " of table " + table +
                       (column.calculated ? " is calculated, and its stored results are not read"
                                          : " holds attachments or multiple values per row, which are not read") +
                       "; it is left out");
            continue;
        }
        if (!first)
            header.push_back(',');
        first = false;
        tools::appendCsvName((*columns)[i].name, header);
    }
    header += "\r\n";
    writeStdout(header);
    // Rows are written as stored: text goes straight from the page into the output.
    tools::CsvBuffer rowsOut;
    auto flushRows = [&rowsOut] {
        writeStdout(rowsOut.view());
        rowsOut.clear();
    };
    tools::StoredCsvWriter writer(**rows);
    std::uint64_t read = 0;
    while (true) {
        auto more = (*rows)->nextStored();
        // A row that fails leaves nothing of itself; the rows before it are written whole.
        data::Status written = more && *more ? writer.appendRow(rowsOut) : data::Status{};
        if (!more || !written) {
            flushRows();
            const data::Error& e = more ? written.error() : more.error();
            // Rows count from 1 in storage order, as the dump prints them.
            return fail("cannot read row " + std::to_string(read + 1) + " of table " + table + ": " + e.reason);
        }
        if (!*more)
            break;
        ++read;
        if (rowsOut.size() >= (1u << 16))
            flushRows();
    }
    flushRows();
    // The definition keeps the table's row count; fewer rows found means
    // pages of the table are lost to its page map, which must not pass in silence.
    const std::uint64_t stored = (*def)->rowCount;
    if (read < stored) {
        return fail("table " + table + " holds " + std::to_string(stored) + " rows by its definition, but only " +
                    std::to_string(read) + " could be read");
    }
    return kExitOk;
}

// A statement is rejected for its text or for what it names; a failure to
// read the file while it runs is the database's.
bool rejectsStatement(const data::Error& e)
{
    return e.code == data::ErrorCode::Syntax || e.code == data::ErrorCode::Semantic ||
        e.code == data::ErrorCode::NotFound;
}

int runQuery(const data::jet::JetDatabase& db, const std::string& sql)
{
    auto query = data::sql::Query::prepare(sql, db);
    if (!query) {
        if (rejectsStatement(query.error())) {
            say("the statement is rejected: " + query.error().reason);
            return kExitStatement;
        }
        return fail("cannot run the statement: " + query.error().reason);
    }
    Output out;
    std::string& buf = out.buffer();
    const auto& columns = query->columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i)
            buf.push_back(',');
        tools::appendCsvName(columns[i].name, buf);
    }
    buf += "\r\n";
    auto st = query->run([&](const std::vector<data::Value>& row) {
        tools::appendCsvRow(row, buf);
        out.maybeFlush();
        return true;
    });
    if (!st) {
        out.flush();
        if (st.error().code == data::ErrorCode::Semantic) {
            say("the statement is rejected: " + st.error().reason);
            return kExitStatement;
        }
        return fail("cannot run the statement: " + st.error().reason);
    }
    return kExitOk;
}

// Replaces this process with porutomu-export-report, beside it, on the same
// command line; returns only when that fails.
int handOverReport(char** argv)
{
    const std::string exe = platform::runningExecutablePath();
    if (exe.empty())
        return fail("the folder of this program cannot be determined, so its report part cannot be found");
    const std::string reportProgram =
        platform::directoryBeforeLastSeparator(exe, platform::kNativeSeparator) + "/porutomu-export-report";
    std::fflush(stdout);
    ::execv(reportProgram.c_str(), argv);
    return fail("cannot run " + reportProgram + ": " + std::strerror(errno));
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): only running out of memory throws, and that may end the tool.
int main(int argc, char** argv)
{
    // The password is in this process's memory: no core file may hold it.
    (void)platform::makeNonDumpable();

    tools::ExportOptions o;
    if (!tools::parseExportOptions(argc, argv, o)) {
        tools::printUsage(false);
        return kExitUsage;
    }
    if (o.help) {
        tools::printHelp();
        return tools::finishOutput(kExitOk);
    }
    if (o.version) {
        std::fputs("porutomu-export " PORUTOMU_VERSION "\n", stdout);
        return tools::finishOutput(kExitOk);
    }
    if (!tools::isKnownCommand(o)) {
        tools::printUsage(false);
        return kExitUsage;
    }
    // Before anything is read: the password stays on standard input for it.
    if (o.command == "report")
        return handOverReport(argv);
    if (o.db.empty()) {
        o.db = tools::defaultDatabase();
        if (o.db.empty())
            return fail("the folder of this program cannot be determined, so name the database with --db");
    }
    std::string password = o.passwordStdin ? tools::readPassword() : std::string();
    auto db = data::jet::JetDatabase::open(o.db, password);
    std::fill(password.begin(), password.end(), '\0');
    password.clear();
    if (!db)
        return tools::failOpen(o.db, db.error());
    int code = kExitOk;
    if (o.command == "tables")
        code = listTables(**db);
    else if (o.command == "query")
        code = runQuery(**db, o.args[0]);
    else
        code = dumpTable(**db, o.args[0]);
    return tools::finishOutput(code);
}
