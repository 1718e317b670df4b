#include "app/command_line.h"

#include <cstring>

namespace porutomu::app {

std::string argumentText(int argc, const char* const* argv)
{
    std::string text;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text.push_back(' ');
        text += argv[i];
    }
    return text;
}

void scrubArguments(int argc, char** argv)
{
    if (argc < 2 || !argv[0])
        return;
    // The kernel lays the arguments out one after the other. When they are,
    // their area ends at the last argument's terminator.
    bool contiguous = true;
    char* end = argv[0] + std::strlen(argv[0]);
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) {
            contiguous = false;
            continue;
        }
        contiguous = contiguous && argv[i] == end + 1;
        end = argv[i] + std::strlen(argv[i]);
        std::memset(argv[i], 0, std::strlen(argv[i]));
    }
    // Zeroed arguments still show as a run of NUL bytes whose length is the
    // password's. With the area's last byte not NUL, Linux reports the
    // command line up to its first NUL instead (as for setproctitle), that
    // is argv[0] alone, as if the program had been started without one.
    if (contiguous)
        *end = ' ';
}

std::string takeArgumentText(int argc, char** argv)
{
    std::string text = argumentText(argc, argv);
    scrubArguments(argc, argv);
    return text;
}

}  // namespace porutomu::app
