// The program's one input besides the user's actions: the whole argument
// text, which is the database password.
#pragma once

#include <string>

namespace porutomu::app {

// The arguments after the program name, joined with single blanks, exactly
// as given: no trimming, no option parsing. Must be taken before
// QApplication sees argv, which would remove "-style x" and the like.
std::string argumentText(int argc, const char* const* argv);

}  // namespace porutomu::app
