// Keeping a password out of core files and other users' debuggers.
#pragma once

namespace porutomu::platform {

// Asks the kernel not to write a core file of this process and to keep
// other users' debuggers out of it: its memory holds the password.
// False when the kernel refused.
bool makeNonDumpable();

}  // namespace porutomu::platform
