// The program's one input besides the user's actions: the whole argument
// text, which is the database password.
#pragma once

#include <string>

namespace porutomu::app {

// The arguments after the program name, joined with single blanks, exactly
// as given: no trimming, no option parsing. Must be taken before
// QApplication sees argv, which would remove "-style x" and the like.
std::string argumentText(int argc, const char* const* argv);

// Overwrites the arguments after the program name with NUL bytes in the
// process's own memory, which is what /proc/PID/cmdline and ps read, so the
// password is no longer shown to other users. argv[0] stays.
void scrubArguments(int argc, char** argv);

// argumentText, then scrubArguments: the password taken and wiped from the
// argument area in one step.
std::string takeArgumentText(int argc, char** argv);

}  // namespace porutomu::app
