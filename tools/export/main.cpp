// porutomu-export: reads the database without the window.
//
//   porutomu-export tables      [--db FILE] [--password-stdin]
//   porutomu-export dump TABLE  [--db FILE] [--password-stdin]
//   porutomu-export query SQL   [--db FILE] [--password-stdin]
//   porutomu-export report NAME FROM TO [--db FILE] [--password-stdin]
//                          (--pdf OUT | --png DIR | --csv OUT | --text OUT | --layout)
//
// Exit codes: 0 ok, 1 the database cannot be opened or read, 2 usage (and a
// range that is not numeric, or a report name not in the catalogue),
// 3 a statement our SQL engine rejects.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/environment_records.h"
#include "app/environment_target.h"
#include "app/request.h"
#include "data/connection_string.h"
#include "data/jet/database.h"
#include "data/sql/query.h"
#include "tools/export/csv.h"
#include "tools/export/report_command.h"

namespace {

using namespace porutomu;

constexpr int kExitOk = 0;
constexpr int kExitDatabase = 1;
constexpr int kExitUsage = 2;
constexpr int kExitStatement = 3;

struct Options {
    std::string command;
    std::vector<std::string> args;
    std::string db;
    bool passwordStdin = false;
};

void usage()
{
    std::fputs(
        "usage: porutomu-export tables [--db FILE] [--password-stdin]\n"
        "       porutomu-export dump TABLE [--db FILE] [--password-stdin]\n"
        "       porutomu-export query SQL [--db FILE] [--password-stdin]\n"
        "       porutomu-export report NAME FROM TO [--db FILE] [--password-stdin] (--pdf OUT | --png DIR | --csv OUT | --text OUT | --layout) [--force]\n"
        "The password, if any, is read as one line from standard input.\n",
        stderr);
}

// ZUMRA.mdb in the folder of this executable.
std::string defaultDatabase()
{
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return "ZUMRA.mdb";
    return (exe.parent_path() / "ZUMRA.mdb").string();
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--db") {
            if (++i >= argc)
                return false;
            o.db = argv[i];
        } else if (a.rfind("--db=", 0) == 0) {
            o.db = a.substr(5);
        } else if (a == "--password-stdin") {
            o.passwordStdin = true;
        } else if (a == "-h" || a == "--help") {
            return false;
        } else if (o.command == "report") {
            // The report command reads its own options, and a range may be negative.
            o.args.push_back(a);
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            std::fprintf(stderr, "porutomu-export: unknown option %s\n", a.c_str());
            return false;
        } else if (o.command.empty()) {
            o.command = a;
        } else {
            o.args.push_back(a);
        }
    }
    if (o.db.empty())
        o.db = defaultDatabase();
    return !o.command.empty();
}

std::string readPassword()
{
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

int fail(const data::Error& e)
{
    std::fprintf(stderr, "porutomu-export: %s: %s\n", data::errorCodeName(e.code), e.reason.c_str());
    return kExitDatabase;
}

// Buffered stdout writer; the dump streams row by row.
class Output {
public:
    ~Output() { flush(); }
    std::string& buffer() { return m_buf; }
    void maybeFlush()
    {
        if (m_buf.size() >= (1u << 16))
            flush();
    }
    void flush()
    {
        if (!m_buf.empty())
            std::fwrite(m_buf.data(), 1, m_buf.size(), stdout);
        m_buf.clear();
    }

private:
    std::string m_buf;
};

int listTables(const data::jet::JetDatabase& db)
{
    Output out;
    for (const auto& name : db.tableNames()) {
        auto def = db.tableDefinition(name);
        if (!def)
            return fail(def.error());
        out.buffer() += name + "\t" + std::to_string((*def)->rowCount) + "\n";
    }
    return kExitOk;
}

int dumpTable(const data::jet::JetDatabase& db, const std::string& table)
{
    auto columns = db.columns(table);
    if (!columns)
        return fail(columns.error());
    auto rows = db.openRows(table);
    if (!rows)
        return fail(rows.error());
    Output out;
    std::string& buf = out.buffer();
    for (std::size_t i = 0; i < columns->size(); ++i) {
        if (i)
            buf.push_back(',');
        tools::appendCsvName((*columns)[i].name, buf);
    }
    buf += "\r\n";
    std::vector<data::Value> row;
    while (true) {
        auto more = (*rows)->next(row);
        if (!more) {
            out.flush();
            return fail(more.error());
        }
        if (!*more)
            break;
        tools::appendCsvRow(row, buf);
        out.maybeFlush();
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
        fail(query.error());
        return rejectsStatement(query.error()) ? kExitStatement : kExitDatabase;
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
        fail(st.error());
        return st.error().code == data::ErrorCode::Semantic ? kExitStatement : kExitDatabase;
    }
    return kExitOk;
}

// The report request as the tool runs it: the same catalogue, range check and
// steps as the main window, the report written instead of shown, and each
// failed step named on stderr.
class ExportRequestTarget final : public app::EnvironmentRequestTarget {
public:
    ExportRequestTarget(data::environment::DataEnvironment& env, const tools::ReportCommandOptions& options)
        : EnvironmentRequestTarget(env), m_options(options), m_source(env)
    {}
    void showRangeMessage() override
    {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(app::kRangeMessage.size()), app::kRangeMessage.data());
    }
    data::Status bindReport(std::string_view) override
    {
        m_bound = true;
        return {};
    }
    data::Status refreshReport(std::string_view) override { return {}; }
    data::Status showReport(std::string_view) override
    {
        if (!m_bound)
            return data::makeError(data::ErrorCode::State, "the report has no data source");
        m_exitCode = tools::runReportCommand(m_options, m_source, std::cout, std::cerr);
        if (m_exitCode != 0)
            return data::makeError(data::ErrorCode::State, "the report could not be written");
        return {};
    }
    int exitCode() const { return m_exitCode; }

private:
    const tools::ReportCommandOptions& m_options;
    app::EnvironmentRecordSource m_source;
    bool m_bound = false;
    int m_exitCode = kExitDatabase;
};

int runReport(const Options& o)
{
    auto options = tools::parseReportArguments(o.args);
    if (!options) {
        std::fprintf(stderr, "porutomu-export: %s\n", options.error().reason.c_str());
        usage();
        return kExitUsage;
    }
    options->database = o.db;  // no output may overwrite it
    std::string password = o.passwordStdin ? readPassword() : std::string();
    data::environment::DataEnvironment env;
    auto connection = env.connection(1);
    if (!connection)
        return fail(connection.error());
    const data::Status set = (*connection)->setConnectionString(data::connectionStringForFile(password, o.db));
    std::fill(password.begin(), password.end(), '\0');
    if (!set)
        return fail(set.error());

    ExportRequestTarget target(env, *options);
    const auto outcome = app::runReportRequest(options->from, options->to, options->name, target);
    switch (outcome.kind) {
    case app::RequestOutcome::Kind::RangeRejected: return kExitUsage;
    case app::RequestOutcome::Kind::NoSuchReport:
        std::fprintf(stderr, "porutomu-export: no report named %s in the catalogue\n", options->name.c_str());
        return kExitUsage;
    case app::RequestOutcome::Kind::Ran: break;
    }
    for (const auto& f : outcome.failures) {
        // The window drops these silently; the tool names them.
        if (f.step == "close" && f.error.code == data::ErrorCode::State)
            continue;  // the member was never open: expected on a first request
        std::fprintf(stderr, "porutomu-export: step '%s' failed: %s\n", f.step.c_str(), f.error.reason.c_str());
    }
    return target.exitCode();
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return kExitUsage;
    }
    if (o.command == "report")
        return runReport(o);
    const bool known = (o.command == "tables" && o.args.empty()) || (o.command == "dump" && o.args.size() == 1) ||
        (o.command == "query" && o.args.size() == 1);
    if (!known) {
        usage();
        return kExitUsage;
    }
    std::string password = o.passwordStdin ? readPassword() : std::string();
    auto db = data::jet::JetDatabase::open(o.db, password);
    std::fill(password.begin(), password.end(), '\0');
    password.clear();
    if (!db)
        return fail(db.error());
    if (o.command == "tables")
        return listTables(**db);
    if (o.command == "query")
        return runQuery(**db, o.args[0]);
    return dumpTable(**db, o.args[0]);
}
