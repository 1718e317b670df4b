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
#include <sys/prctl.h>
#include <unistd.h>

#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "app/environment_records.h"
#include "app/environment_target.h"
#include "app/program_directory.h"
#include "app/request.h"
#include "data/connection_string.h"
#include "data/jet/database.h"
#include "data/jet/row_reader.h"
#include "data/sql/query.h"
#include "tools/export/csv.h"
#include "tools/export/exit_codes.h"
#include "tools/export/report_command.h"

namespace {

using namespace porutomu;

using tools::kExitFailure;
using tools::kExitOk;
using tools::kExitStatement;
using tools::kExitUsage;

struct Options {
    std::string command;
    std::vector<std::string> args;
    std::string db;
    bool passwordStdin = false;
    bool help = false;
    bool version = false;
};

constexpr const char* kUsage =
    "usage: porutomu-export tables [--db FILE] [--password-stdin]\n"
    "       porutomu-export dump TABLE [--db FILE] [--password-stdin]\n"
    "       porutomu-export query SQL [--db FILE] [--password-stdin]\n"
    "       porutomu-export report NAME FROM TO [--db FILE] [--password-stdin] (--pdf OUT | --png DIR | --csv OUT | --text OUT | --layout) [--force]\n"
    "       porutomu-export --help | --version\n";

constexpr const char* kHelpDetails =
    "\n"
    "Reads the report database (ZUMRA.mdb beside the program unless --db names another) without changing it.\n"
    "The password, if any, is read as one line from standard input with --password-stdin.\n"
    "\n"
    "Exit codes: 0 done; 1 the database cannot be opened or read, or an output cannot be written;\n"
    "2 a wrong command line, a range that is not numeric, or an unknown report; 3 a statement the SQL engine rejects.\n";

void usageError() { std::fputs(kUsage, stderr); }

// One message: "porutomu-export: " and one sentence.
void say(const std::string& sentence) { std::fprintf(stderr, "porutomu-export: %s\n", sentence.c_str()); }

// ZUMRA.mdb in the folder of this executable; empty when the system cannot
// tell where that is (a path deeper than it reports).
std::string defaultDatabase()
{
    const std::string exe = app::runningExecutablePath();
    if (exe.empty())
        return {};
    return app::directoryBeforeLastSeparator(exe, app::kNativeSeparator) + "/ZUMRA.mdb";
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
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (o.command == "report") {
            // The report command reads its own options, and a range may be negative.
            o.args.push_back(a);
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            say("unknown option " + a);
            return false;
        } else if (o.command.empty()) {
            o.command = a;
        } else {
            o.args.push_back(a);
        }
    }
    return o.help || o.version || !o.command.empty();
}

std::string readPassword()
{
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

// Why the database at `path` cannot be opened, as one sentence.
int failOpen(const std::string& path, const data::Error& e)
{
    switch (e.code) {
    case data::ErrorCode::NotFound: say(e.reason); break;
    case data::ErrorCode::WrongPassword: say("the password does not open " + path); break;
    default:
        // Most reasons of the reader name the file already.
        say(e.reason.find(path) != std::string::npos ? e.reason : "cannot read " + path + ": " + e.reason);
        break;
    }
    return kExitFailure;
}

int fail(const std::string& sentence)
{
    say(sentence);
    return kExitFailure;
}

// The reason of the first failed write to standard output.
int g_writeError = 0;

void noteWriteError()
{
    if (g_writeError == 0)
        g_writeError = errno != 0 ? errno : EIO;
}

// Writes to standard output; a failed write is noted for finishOutput().
void writeStdout(std::string_view data)
{
    errno = 0;
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), stdout) != data.size())
        noteWriteError();
}

// Buffered standard output. A failed write shows in ferror(stdout), which
// finishOutput() checks.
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
        writeStdout(m_buf);
        m_buf.clear();
    }

private:
    std::string m_buf;
};

// Flushes standard output and turns a failed write (a full disk, a closed
// pipe) into exit code 1 with its reason.
int finishOutput(int code)
{
    errno = 0;
    if (std::fflush(stdout) != 0)
        noteWriteError();
    if (g_writeError == 0 && std::ferror(stdout))
        g_writeError = EIO;
    if (g_writeError == 0)
        return code;
    // A command that failed has said why already.
    if (code != kExitOk)
        return code;
    say(std::string("cannot write standard output: ") + std::strerror(g_writeError));
    return kExitFailure;
}

int listTables(const data::jet::JetDatabase& db)
{
    Output out;
    for (const auto& name : db.tableNames()) {
        auto def = db.tableDefinition(name);
        if (!def)
            return fail("cannot read the definition of table " + name + ": " + def.error().reason);
        out.buffer() += name + "\t" + std::to_string((*def)->rowCount) + "\n";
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
    for (std::size_t i = 0; i < columns->size(); ++i) {
        if (i)
            header.push_back(',');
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

// The steps of the report request in words, for naming the ones that failed.
std::string describeStep(std::string_view step)
{
    static const std::pair<std::string_view, const char*> words[] = {
        {"close", "closing the previous records"},
        {"set source", "setting the report's query"},
        {"open", "running the report's query"},
        {"requery", "reading the records again"},
        {"bind", "binding the report to its records"},
        {"refresh", "refreshing the report"},
        {"show", "writing the report"},
    };
    for (const auto& [name, text] : words)
        if (name == step)
            return text;
    return std::string(step);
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
    data::Status openRecordset(int memberId) override
    {
        data::Status st = EnvironmentRequestTarget::openRecordset(memberId);
        m_recordsOpen = st.ok();
        return st;
    }
    data::Status bindReport(std::string_view) override
    {
        m_bound = true;
        return {};
    }
    data::Status refreshReport(std::string_view) override { return {}; }
    data::Status showReport(std::string_view) override
    {
        if (!m_bound || !m_recordsOpen)
            return data::makeError(data::ErrorCode::State, "there are no records to write");
        // The report command names its own failures; its exit code is the tool's.
        m_exitCode = tools::runReportCommand(m_options, m_source, std::cout, std::cerr);
        return {};
    }
    int exitCode() const { return m_exitCode; }

private:
    const tools::ReportCommandOptions& m_options;
    app::EnvironmentRecordSource m_source;
    bool m_bound = false;
    bool m_recordsOpen = false;
    int m_exitCode = kExitFailure;
};

int runReport(const Options& o)
{
    auto options = tools::parseReportArguments(o.args);
    if (!options) {
        say(options.error().reason);
        usageError();
        return kExitUsage;
    }
    options->database = o.db;  // no output may overwrite it
    std::string password = o.passwordStdin ? readPassword() : std::string();
    data::environment::DataEnvironment env;
    auto connection = env.connection(1);
    if (!connection)
        return fail("cannot set up the data environment: " + connection.error().reason);
    const data::Status set = (*connection)->setConnectionString(data::connectionStringForFile(password, o.db));
    std::fill(password.begin(), password.end(), '\0');
    if (!set)
        return fail("cannot use the database " + o.db + ": " + set.error().reason);

    ExportRequestTarget target(env, *options);
    const auto outcome = app::runReportRequest(options->from, options->to, options->name, target);
    switch (outcome.kind) {
    case app::RequestOutcome::Kind::RangeRejected: return kExitUsage;
    case app::RequestOutcome::Kind::NoSuchReport: say("there is no report named " + options->name); return kExitUsage;
    case app::RequestOutcome::Kind::Ran: break;
    }
    int code = kExitOk;
    bool earlierFailed = false;
    for (const auto& f : outcome.failures) {
        // The window drops these silently; the tool names them.
        if (f.step == "close" && f.error.code == data::ErrorCode::State)
            continue;  // the records were never open: expected on a first request
        const bool rejected = f.error.code == data::ErrorCode::Syntax || f.error.code == data::ErrorCode::Semantic;
        if (f.error.code == data::ErrorCode::State && earlierFailed) {
            say(describeStep(f.step) + " was skipped after the earlier failure");
            continue;
        }
        if (rejected) {
            say(describeStep(f.step) + " failed, as the statement is rejected: " + f.error.reason);
            code = kExitStatement;
        } else if (f.error.code == data::ErrorCode::WrongPassword) {
            say(describeStep(f.step) + " failed, as the password does not open " + o.db);
        } else {
            say(describeStep(f.step) + " failed: " + f.error.reason);
        }
        if (code == kExitOk)
            code = kExitFailure;
        earlierFailed = true;
    }
    return code != kExitOk ? code : target.exitCode();
}

// Keeps Qt's own warnings (a missing XDG_RUNTIME_DIR, font notes) off
// stderr: the tool's messages say what matters. Critical and fatal
// messages still show.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        say(message.toStdString());
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): only running out of memory throws, and that may end the tool.
int main(int argc, char** argv)
{
    // The password is in this process's memory: no core file may hold it.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    qInstallMessageHandler(quietQtMessages);

    Options o;
    if (!parse(argc, argv, o)) {
        usageError();
        return kExitUsage;
    }
    if (o.help) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelpDetails, stdout);
        return finishOutput(kExitOk);
    }
    if (o.version) {
        std::fputs("porutomu-export " PORUTOMU_VERSION "\n", stdout);
        return finishOutput(kExitOk);
    }
    const bool known = (o.command == "tables" && o.args.empty()) || (o.command == "dump" && o.args.size() == 1) ||
        (o.command == "query" && o.args.size() == 1) || o.command == "report";
    if (!known) {
        usageError();
        return kExitUsage;
    }
    if (o.db.empty()) {
        o.db = defaultDatabase();
        if (o.db.empty())
            return fail("the folder of this program cannot be determined, so name the database with --db");
    }
    if (o.command == "report")
        return finishOutput(runReport(o));
    std::string password = o.passwordStdin ? readPassword() : std::string();
    auto db = data::jet::JetDatabase::open(o.db, password);
    std::fill(password.begin(), password.end(), '\0');
    password.clear();
    if (!db)
        return failOpen(o.db, db.error());
    int code = kExitOk;
    if (o.command == "tables")
        code = listTables(**db);
    else if (o.command == "query")
        code = runQuery(**db, o.args[0]);
    else
        code = dumpTable(**db, o.args[0]);
    return finishOutput(code);
}
