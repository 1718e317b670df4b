// Where the program lives: the folder of the running executable, which is
// also where ZUMRA.mdb is looked for.
#pragma once

#include <string>
#include <string_view>

namespace porutomu::platform {

inline constexpr char kNativeSeparator = '/';

// Every character before the last `separator` of `executablePath`; empty when
// there is none. C:\Tools\Reports\app.exe with '\' gives C:\Tools\Reports,
// C:\app.exe gives C:, /opt/zumra/porutomu-report with '/' gives /opt/zumra.
std::string directoryBeforeLastSeparator(std::string_view executablePath, char separator);

// The full path of the running executable, resolved through /proc/self/exe.
// Used whole: a cut path would name the wrong folder. Empty when the system
// cannot tell, which includes a path longer than PATH_MAX (the kernel does
// not give those out); callers then refuse instead of looking elsewhere.
std::string runningExecutablePath();

// Program-wide values, set once by start-up.
struct Module1 {
    std::string programDirectory;
};
Module1& module1();

}  // namespace porutomu::platform
