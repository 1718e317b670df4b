// porutomu-export-report: the report command of porutomu-export, which
// porutomu-export hands it to with the same command line. It is a program
// of its own because it paints with Qt, and the tool's other commands
// should not pay for loading Qt.
//
//   porutomu-export-report report NAME FROM TO [--db FILE] [--password-stdin]
//                          (--pdf OUT | --png DIR | --csv OUT | --text OUT | --layout) [--force]
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <new>
#include <string>

#include "data/connection_string.h"
#include "platform/non_dumpable.h"
#include "request/environment_records.h"
#include "request/environment_target.h"
#include "request/request.h"
#include "tools/export/cli.h"
#include "tools/export/exit_codes.h"
#include "tools/export/report_command.h"

namespace {

using namespace porutomu;

using tools::fail;
using tools::kExitFailure;
using tools::kExitOk;
using tools::kExitStatement;
using tools::kExitUsage;
using tools::say;

// The environment's recordset steps, remembering whether the records opened.
class ExportRecordsets final : public request::RecordsetSteps {
public:
    explicit ExportRecordsets(data::environment::DataEnvironment& env) : m_environment(env) {}
    data::Status closeRecordset(int memberId) override { return m_environment.closeRecordset(memberId); }
    data::Status setRecordsetSource(int memberId, const std::string& sql) override
    {
        return m_environment.setRecordsetSource(memberId, sql);
    }
    data::Status openRecordset(int memberId) override
    {
        data::Status st = m_environment.openRecordset(memberId);
        m_open = st.ok();
        return st;
    }
    data::Status requeryRecordset(int memberId) override { return m_environment.requeryRecordset(memberId); }
    bool open() const { return m_open; }

private:
    request::EnvironmentRecordsets m_environment;
    bool m_open = false;
};

// The report request as the tool runs it: the same catalogue, range check and
// steps as the main window, the report written instead of shown, and each
// failed step named on stderr.
class ExportReportSteps final : public request::ReportSteps {
public:
    ExportReportSteps(data::environment::DataEnvironment& env, const tools::ReportCommandOptions& options)
        : m_recordsets(env), m_options(options), m_source(env)
    {}
    request::RequestTarget target() { return {m_recordsets, *this}; }
    void showRangeMessage() override
    {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(request::kRangeMessage.size()), request::kRangeMessage.data());
    }
    data::Status bindReport(std::string_view) override
    {
        m_bound = true;
        return {};
    }
    data::Status refreshReport(std::string_view) override { return {}; }
    data::Status showReport(std::string_view) override
    {
        if (!m_bound || !m_recordsets.open())
            return data::makeError(data::ErrorCode::State, "there are no records to write");
        // The report command names its own failures; its exit code is the tool's.
        m_exitCode = tools::runReportCommand(m_options, m_source, std::cout, std::cerr);
        return {};
    }
    int exitCode() const { return m_exitCode; }

private:
    ExportRecordsets m_recordsets;
    const tools::ReportCommandOptions& m_options;
    request::EnvironmentRecordSource m_source;
    bool m_bound = false;
    int m_exitCode = kExitFailure;
};

int runReport(const tools::ExportOptions& o)
{
    auto options = tools::parseReportArguments(o.args);
    if (!options) {
        say(options.error().reason);
        tools::printUsage(false);
        return kExitUsage;
    }
    options->database = o.db;  // no output may overwrite it
    std::string password = o.passwordStdin ? tools::readPassword() : std::string();
    data::environment::DataEnvironment env;
    auto connection = env.connection(1);
    if (!connection)
        return fail("cannot set up the data environment: " + connection.error().reason);
    const data::Status set = (*connection)->setConnectionString(data::connectionStringForFile(password, o.db));
    std::fill(password.begin(), password.end(), '\0');
    if (!set)
        return fail("cannot use the database " + o.db + ": " + set.error().reason);

    ExportReportSteps steps(env, *options);
    const auto outcome = request::runReportRequest(options->from, options->to, options->name, steps.target());
    switch (outcome.kind) {
    case request::RequestOutcome::Kind::RangeRejected: return kExitUsage;
    case request::RequestOutcome::Kind::NoSuchReport:
        say("there is no report named " + options->name);
        return kExitUsage;
    case request::RequestOutcome::Kind::Ran: break;
    }
    int code = kExitOk;
    bool earlierFailed = false;
    for (const auto& f : outcome.failures) {
        // A step that could not run as things stood, or ran out of memory:
        // the two are told the same way here.
        const bool couldNotRun = f.error.code == data::ErrorCode::State || f.error.code == data::ErrorCode::OutOfMemory;
        // The window drops these silently; the tool names them.
        if (f.step == request::RequestStep::Close && couldNotRun)
            continue;  // the records were never open: expected on a first request
        const bool rejected = f.error.code == data::ErrorCode::Syntax || f.error.code == data::ErrorCode::Semantic;
        if (couldNotRun && earlierFailed) {
            say(std::string(request::describeRequestStep(f.step)) + " was skipped after the earlier failure");
            continue;
        }
        if (rejected) {
            say(std::string(request::describeRequestStep(f.step)) +
                " failed, as the statement is rejected: " + f.error.reason);
            code = kExitStatement;
        } else if (f.error.code == data::ErrorCode::WrongPassword) {
            say(std::string(request::describeRequestStep(f.step)) + " failed, as the password does not open " + o.db);
        } else {
            say(std::string(request::describeRequestStep(f.step)) + " failed: " + f.error.reason);
        }
        if (code == kExitOk)
            code = kExitFailure;
        earlierFailed = true;
    }
    return code != kExitOk ? code : steps.exitCode();
}

// Keeps Qt's own warnings (a missing XDG_RUNTIME_DIR, font notes) off
// stderr: the tool's messages say what matters. Critical and fatal
// messages still show.
void quietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        say(message.toStdString());
}

int runTool(int argc, char** argv)
{
    // The password is in this process's memory: no core file may hold it.
    (void)platform::makeNonDumpable();
    qInstallMessageHandler(quietQtMessages);

    tools::ExportOptions o;
    if (!tools::parseExportOptions(argc, argv, o) || o.command != "report" || o.help || o.version) {
        tools::printUsage(false);
        return kExitUsage;
    }
    if (o.db.empty()) {
        o.db = tools::defaultDatabase();
        if (o.db.empty())
            return fail("the folder of this program cannot be determined, so name the database with --db");
    }
    return tools::finishOutput(runReport(o));
}

}  // namespace

// NOLINTNEXTLINE(bugprone-exception-escape): running out of memory is the only exception thrown.
int main(int argc, char** argv)
{
    try {
        return runTool(argc, argv);
    } catch (const std::bad_alloc&) {
        // Outside the request's steps (which name their own): still a message, never an abort.
        return tools::finishOutput(fail("there is not enough memory to run the report"));
    }
}
