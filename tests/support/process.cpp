/*
 * Spawns a program with its standard streams on three pipes and an environment copied from the
 * current one with the given keys replaced. It then writes the input and reads stdout and stderr
 * together until both close, and waits for the exit status. haveProgram scans PATH for an
 * executable file, and underCi reads the CI variable.
 */
#include "tests/support/process.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace porutomu::test {

ProcessResult runProcess(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& env, const std::string& input)
{
    ProcessResult result;
    int inPipe[2], outPipe[2], errPipe[2];
    // When a pipe cannot be made, the default result comes back: exit code -1 and no output.
    if (pipe(inPipe) || pipe(outPipe) || pipe(errPipe))
        return result;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);
    // The child keeps only descriptors 0 to 2; a kept copy of inPipe[1] would stop its own stdin
    // from ever reaching end of file.
    for (int fd : {inPipe[0], inPipe[1], outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
        posix_spawn_file_actions_addclose(&fa, fd);

    std::vector<std::string> envStrings;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        bool overridden = false;
        for (const auto& [k, v] : env)
            overridden |= s.rfind(k + "=", 0) == 0;
        if (!overridden)
            envStrings.push_back(s);
    }
    for (const auto& [k, v] : env) {
        envStrings.push_back(k + "=");
        envStrings.back() += v;
    }
    std::vector<char*> envp, args;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    // posix_spawnp takes non-const char pointers, so it gets pointers into copies; those copies
    // and envStrings must outlive the spawn call.
    std::vector<std::string> argCopy = argv;
    for (auto& s : argCopy)
        args.push_back(s.data());
    args.push_back(nullptr);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    // The parent closes its copies of the child's ends, so reading outPipe[0] ends once every
    // writer has closed it.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (rc != 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        close(errPipe[0]);
        result.err = std::strerror(rc);
        return result;
    }
    // Feed stdin and drain both outputs together so no pipe fills up.
    std::size_t written = 0;
    int inFd = inPipe[1];
    // Empty input closes stdin at once, so a child reading it sees end of file and does not wait.
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    bool outOpen = true, errOpen = true;
    char buf[65536];
    while (outOpen || errOpen || inFd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (outOpen)
            fds[n++] = {outPipe[0], POLLIN, 0};
        if (errOpen)
            fds[n++] = {errPipe[0], POLLIN, 0};
        if (inFd >= 0)
            fds[n++] = {inFd, POLLOUT, 0};
        // EINTR goes round the loop again; any other poll error stops collecting and keeps what
        // was read.
        if (poll(fds, static_cast<nfds_t>(n), -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == inFd) {
                ssize_t w = write(inFd, input.data() + written, input.size() - written);
                if (w > 0)
                    written += static_cast<std::size_t>(w);
                // A failed write ends the input; a partial write advances `written`, and the rest
                // goes on the next POLLOUT.
                if (w < 0 || written == input.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            ssize_t r = read(fds[i].fd, buf, sizeof buf);
            // End of file or a read error closes only that stream; the other goes on being read.
            if (r <= 0) {
                if (fds[i].fd == outPipe[0])
                    outOpen = false;
                else
                    errOpen = false;
                continue;
            }
            (fds[i].fd == outPipe[0] ? result.out : result.err).append(buf, static_cast<std::size_t>(r));
        }
    }
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal reports 128 plus its number, as shells do: SIGKILL gives 137.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

bool haveProgram(const std::string& program)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string p = path;
    std::size_t start = 0;
    // `<=` lets the segment after the last colon be tried. An empty segment gives "/" plus the
    // program name.
    while (start <= p.size()) {
        std::size_t end = p.find(':', start);
        if (end == std::string::npos)
            end = p.size();
        std::string candidate = p.substr(start, end - start) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

bool underCi()
{
    const char* ci = std::getenv("CI");
    // An unset or empty CI, or one equal to "false" or "0", means not under CI; any other value,
    // such as "true", means under CI.
    return ci && *ci && std::strcmp(ci, "false") != 0 && std::strcmp(ci, "0") != 0;
}

}  // namespace porutomu::test
