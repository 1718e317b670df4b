/*
 * Finds the running program's path and folder, and holds the single Module1 instance.
 */
#include "app/program_directory.h"

#include <unistd.h>

#include <vector>

namespace porutomu::app {

std::string directoryBeforeLastSeparator(std::string_view executablePath, char separator)
{
    // "/opt/p/prog" with '/' gives "/opt/p"; a path without the separator gives an empty string.
    const std::size_t last = executablePath.rfind(separator);
    if (last == std::string_view::npos)
        return {};
    return std::string(executablePath.substr(0, last));
}

std::string runningExecutablePath()
{
    // readlink does not say how long the target is; grow until it fits.
    std::vector<char> buf(256);
    while (true) {
        const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0)
            return {};
        // readlink writes no NUL, and a result filling the whole buffer may be cut short, so only
        // a shorter one is trusted; the buffer doubles from 256 until it exceeds 1 MiB.
        if (static_cast<std::size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<std::size_t>(n));
        if (buf.size() > (1u << 20))
            return {};
        buf.resize(buf.size() * 2);
    }
}

Module1& module1()
{
    static Module1 instance;
    return instance;
}

}  // namespace porutomu::app
