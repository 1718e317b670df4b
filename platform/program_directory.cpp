#include "platform/program_directory.h"

#include <limits.h>
#include <unistd.h>

#include <vector>

namespace porutomu::platform {

std::string directoryBeforeLastSeparator(std::string_view executablePath, char separator)
{
    const std::size_t last = executablePath.rfind(separator);
    if (last == std::string_view::npos)
        return {};
    return std::string(executablePath.substr(0, last));
}

std::string runningExecutablePath()
{
    // The kernel gives the link's target only up to PATH_MAX bytes and fails
    // (ENAMETOOLONG) beyond; the caller then refuses rather than guessing.
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buf.size() || buf[0] != '/')
        return {};
    return std::string(buf.data(), static_cast<std::size_t>(n));
}

Module1& module1()
{
    static Module1 instance;
    return instance;
}

}  // namespace porutomu::platform
