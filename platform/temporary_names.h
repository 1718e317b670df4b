// The short hidden names an output file has while it is being written, and
// their removal when SIGINT, SIGTERM or SIGHUP ends the process first. The
// one place that makes such names: ".porutomu." and six letters or digits,
// in the folder of the file they become, whatever the length of its name.
#pragma once

#include <string>

namespace porutomu::platform {

// One temporary name that SIGINT, SIGTERM or SIGHUP removes before the
// process ends (in temporary_names.cpp).
struct TemporaryNameEntry;

// A temporary name of one output file: its path and its entry in the list
// the signals walk.
struct TemporaryName {
    std::string path;                     // empty until made
    TemporaryNameEntry* entry = nullptr;  // while registered for removal
};

// A new file under a temporary name in `folder` (mode 0600), registered for
// removal; for a file system that makes no nameless files. The open file,
// or -1 with errno set (and `name` empty) when it cannot be made.
int createTemporaryFile(const std::string& folder, TemporaryName& name);

// Gives the nameless file `fd` a temporary name in `folder`, registered for
// removal, so that a rename can put it in place in one step (a link cannot
// replace a file). 0, or the errno that stopped it.
int nameTemporaryFile(int fd, const std::string& folder, TemporaryName& name);

// Renames the file to `final` and forgets its name: the signals leave it
// alone from then on. 0, or the errno of the rename; the name stays
// registered then.
int renameTemporaryFile(TemporaryName& name, const std::string& final);

// Removes the file under its temporary name and forgets the name; nothing
// when it has none.
void removeTemporaryFile(TemporaryName& name);

}  // namespace porutomu::platform
