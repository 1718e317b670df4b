// porutomu-sampledb: writes the sample database.
//
//   porutomu-sampledb [FILE] [--scale N] [--password-stdin] [--encrypt] [--force]
//
// FILE defaults to ZUMRA.mdb in the current folder. Without --scale the
// hand-made sample content is written; with it, N generated rows per table.
// The password is the sample password unless --password-stdin gives
// another as the first line of standard input (an empty line sets none).
// --encrypt encrypts every page but the header, as the desktop program's
// "Encrypt Database" does. An existing file is kept unless --force.
// Exit codes: 0 ok, 1 the file cannot be written, 2 usage.
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>

#include "tools/jetwriter/jet_writer.h"
#include "tools/sampledb/sample_db.h"

namespace {

using namespace porutomu;

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

struct Options {
    std::string path = "ZUMRA.mdb";
    bool pathGiven = false;
    std::uint32_t scale = 0;
    bool passwordStdin = false;
    bool encrypt = false;
    bool force = false;
};

void usage()
{
    const std::string password(tools::sampledb::kSamplePassword);
    std::fprintf(stderr,
                 "usage: porutomu-sampledb [FILE] [--scale N] [--password-stdin] [--encrypt] [--force]\n"
                 "Writes the sample database (default ZUMRA.mdb) with the sample password \"%s\",\n"
                 "or the first line of standard input with --password-stdin.\n"
                 "--encrypt encrypts its pages as the desktop program's Encrypt Database does.\n",
                 password.c_str());
}

bool parseCount(const std::string& s, std::uint32_t& out)
{
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && end == s.data() + s.size() && out > 0;
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--scale" || a.rfind("--scale=", 0) == 0) {
            std::string n;
            if (a == "--scale") {
                if (++i >= argc)
                    return false;
                n = argv[i];
            } else {
                n = a.substr(8);
            }
            if (!parseCount(n, o.scale)) {
                std::fprintf(stderr, "porutomu-sampledb: --scale needs a positive number, not '%s'\n", n.c_str());
                return false;
            }
        } else if (a == "--password-stdin") {
            o.passwordStdin = true;
        } else if (a == "--encrypt") {
            o.encrypt = true;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "-h" || a == "--help") {
            return false;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "porutomu-sampledb: unknown option %s\n", a.c_str());
            return false;
        } else if (!o.pathGiven) {
            o.path = a;
            o.pathGiven = true;
        } else {
            return false;
        }
    }
    return true;
}

int fail(const data::Error& e)
{
    std::fprintf(stderr, "porutomu-sampledb: %s\n", e.reason.c_str());
    return kExitFailed;
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parse(argc, argv, o)) {
        usage();
        return kExitUsage;
    }
    // Refuse early, before any work; the writer checks again when it moves the file in place.
    if (!o.force && ::access(o.path.c_str(), F_OK) == 0) {
        std::fprintf(stderr, "porutomu-sampledb: %s exists already (use --force to replace it)\n", o.path.c_str());
        return kExitFailed;
    }
    std::string password(tools::sampledb::kSamplePassword);
    if (o.passwordStdin) {
        password.clear();
        std::getline(std::cin, password);
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
    }

    const auto mode = o.force ? tools::jetwriter::Overwrite::Replace : tools::jetwriter::Overwrite::Refuse;
    const std::uint32_t pageKey = o.encrypt ? tools::sampledb::kSamplePageKey : 0;
    data::Status st = tools::sampledb::writeSampleDatabase(o.path, password, o.scale, mode, pageKey);
    std::fill(password.begin(), password.end(), '\0');
    if (!st)
        return fail(st.error());
    return kExitOk;
}
