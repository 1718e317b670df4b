/*
 * Shared command-line plumbing for porutomu-export: option parsing, usage and help text, stderr
 * diagnostics, the default database path, the stdin password and checked stdout writes. Writes go
 * through writeStdout, which records only the first failure in g_writeError; finishOutput, called
 * once at exit, flushes and turns that record into the exit code.
 */
#include "tools/export/cli.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "platform/program_directory.h"
#include "tools/export/exit_codes.h"

namespace porutomu::tools {
namespace {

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

// The reason of the first failed write to standard output.
int g_writeError = 0;

// Keeps the first error only; EIO stands in when the failing call left errno at 0.
void noteWriteError()
{
    if (g_writeError == 0)
        g_writeError = errno != 0 ? errno : EIO;
}

}  // namespace

// Global options are matched anywhere, the first other word becomes the command, and the rest go
// to args; "--db" with nothing after it fails.
bool parseExportOptions(int argc, char** argv, ExportOptions& o)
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
    // Help or version alone is enough, so "--version" with no command parses.
    return o.help || o.version || !o.command.empty();
}

// Checks arity only; report arguments are left for the report command to read.
bool isKnownCommand(const ExportOptions& o)
{
    return (o.command == "tables" && o.args.empty()) || (o.command == "dump" && o.args.size() == 1) ||
        (o.command == "query" && o.args.size() == 1) || o.command == "report";
}

void printUsage(bool toStdout) { std::fputs(kUsage, toStdout ? stdout : stderr); }

void printHelp()
{
    std::fputs(kUsage, stdout);
    std::fputs(kHelpDetails, stdout);
}

void say(const std::string& sentence) { std::fprintf(stderr, "porutomu-export: %s\n", sentence.c_str()); }

int fail(const std::string& sentence)
{
    say(sentence);
    return kExitFailure;
}

// NotFound's reason is printed as is; when namesFile is set the reason already names the file, so
// the path is not added again.
int failOpen(const std::string& path, const data::Error& e)
{
    switch (e.code) {
    case data::ErrorCode::NotFound: say(e.reason); break;
    case data::ErrorCode::WrongPassword: say("the password does not open " + path); break;
    default: say(e.namesFile ? e.reason : "cannot read " + path + ": " + e.reason); break;
    }
    return kExitFailure;
}

// Empty when the executable path is unknown, so callers must handle that case; otherwise the
// directory of the executable plus "/ZUMRA.mdb".
std::string defaultDatabase()
{
    const std::string exe = platform::runningExecutablePath();
    if (exe.empty())
        return {};
    return platform::directoryBeforeLastSeparator(exe, platform::kNativeSeparator) + "/ZUMRA.mdb";
}

// One line only; a trailing CR from CRLF input is dropped, and end of input gives an empty
// password.
std::string readPassword()
{
    std::string line;
    std::getline(std::cin, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

void writeStdout(std::string_view data)
{
    // errno is cleared so noteWriteError sees this call's reason and not an older one.
    errno = 0;
    if (!data.empty() && std::fwrite(data.data(), 1, data.size(), stdout) != data.size())
        noteWriteError();
}

// A flush failure and an earlier stream error both count; a command that already returned a
// failure code keeps it with no extra message.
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

}  // namespace porutomu::tools
