#include "app/command_line.h"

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

}  // namespace porutomu::app
