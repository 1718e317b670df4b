/*
 * Asks the kernel, through prctl, to make this process non-dumpable.
 */
#include "platform/non_dumpable.h"

#include <sys/prctl.h>

namespace porutomu::platform {

bool makeNonDumpable() { return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; }

}  // namespace porutomu::platform
