// Test support: run an oracle program and capture what it prints.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace porutomu::test {

struct ProcessResult {
    int exitCode = -1;  // -1 when the program could not be started
    std::string out;
    std::string err;
};

// Runs argv[0] (searched in PATH) with extra environment variables and the
// given standard input. No shell is involved, so arguments need no quoting.
ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env = {},
                         const std::string& input = {});

// True when `program` is found in PATH.
bool haveProgram(const std::string& program);

// Running under CI: a missing oracle is then a failure, not a skip.
bool underCi();

}  // namespace porutomu::test
