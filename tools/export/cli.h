// What the two programs of porutomu-export share: its command line, its
// messages and its checked standard output. porutomu-export reads tables,
// dumps and queries without Qt and hands `report` to porutomu-export-report,
// which paints with Qt, so a dump does not pay for loading it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "data/error.h"

namespace porutomu::tools {

struct ExportOptions {
    std::string command;
    std::vector<std::string> args;
    std::string db;
    bool passwordStdin = false;
    bool help = false;
    bool version = false;
};

// Reads the command line; false (after saying why, where there is more to
// say than the usage) when it is wrong.
bool parseExportOptions(int argc, char** argv, ExportOptions& o);
// Whether the command and its argument count are known.
bool isKnownCommand(const ExportOptions& o);

void printUsage(bool toStdout);
void printHelp();
// One message: "porutomu-export: " and one sentence.
void say(const std::string& sentence);
// Says `sentence` and returns exit code 1.
int fail(const std::string& sentence);
// Why the database at `path` cannot be opened, as one sentence; exit code 1.
int failOpen(const std::string& path, const data::Error& e);

// ZUMRA.mdb in the folder of this executable; empty when the system cannot
// tell where that is (a path deeper than it reports).
std::string defaultDatabase();
// One line of standard input, without its line end.
std::string readPassword();

// Writes to standard output; a failed write is noted for finishOutput().
void writeStdout(std::string_view data);

// Buffered standard output.
class Output {
public:
    Output() = default;
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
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
int finishOutput(int code);

}  // namespace porutomu::tools
