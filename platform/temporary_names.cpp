#include "platform/temporary_names.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>

namespace porutomu::platform {

// Entries are never freed, only reused, so that a signal handler walking
// the list never meets freed memory.
struct TemporaryNameEntry {
    enum State : int { Free, Writing, Live };
    std::atomic<int> state{Writing};
    char* path = nullptr;  // written only while Writing; old buffers are kept, never freed
    std::size_t capacity = 0;
    TemporaryNameEntry* next = nullptr;
};

namespace {

std::atomic<TemporaryNameEntry*> g_temporaryNames{nullptr};

extern "C" void removeTemporaryNamesAndEnd(int sig)
{
    const int saved = errno;
    for (TemporaryNameEntry* e = g_temporaryNames.load(std::memory_order_acquire); e; e = e->next)
        if (e->state.load(std::memory_order_acquire) == TemporaryNameEntry::Live)
            ::unlink(e->path);
    errno = saved;
    // The handler was reset on entry (SA_RESETHAND): once this returns, the
    // signal ends the process as it would have without us.
    ::raise(sig);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Only where the signal would end the process as things are: a program
// that handles or ignores one of them has its own plan for it.
void installSignalCleanup()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : kEndingSignals) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
                continue;
            struct sigaction act {};
            act.sa_handler = removeTemporaryNamesAndEnd;
            act.sa_flags = SA_RESETHAND;
            sigemptyset(&act.sa_mask);
            for (int other : kEndingSignals)
                sigaddset(&act.sa_mask, other);
            ::sigaction(sig, &act, nullptr);
        }
    });
}

// Holds the ending signals off this thread, so that a name is made and
// registered, or renamed and forgotten, as one step.
class SignalBlock {
public:
    SignalBlock()
    {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : kEndingSignals)
            sigaddset(&set, sig);
        ::pthread_sigmask(SIG_BLOCK, &set, &m_old);
    }
    ~SignalBlock() { ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t m_old{};
};

TemporaryNameEntry* rememberTemporaryName(const std::string& path)
{
    installSignalCleanup();
    TemporaryNameEntry* entry = nullptr;
    for (TemporaryNameEntry* e = g_temporaryNames.load(std::memory_order_acquire); e && !entry; e = e->next) {
        int expected = TemporaryNameEntry::Free;
        if (e->state.compare_exchange_strong(expected, TemporaryNameEntry::Writing))
            entry = e;
    }
    const bool fresh = entry == nullptr;
    if (fresh)
        entry = new TemporaryNameEntry;  // state Writing
    if (entry->capacity < path.size() + 1) {
        entry->capacity = std::max<std::size_t>(path.size() + 1, 128);
        entry->path = new char[entry->capacity];
    }
    std::memcpy(entry->path, path.c_str(), path.size() + 1);
    entry->state.store(TemporaryNameEntry::Live, std::memory_order_release);
    if (fresh) {
        entry->next = g_temporaryNames.load(std::memory_order_relaxed);
        while (!g_temporaryNames.compare_exchange_weak(entry->next, entry, std::memory_order_release,
                                                       std::memory_order_relaxed)) {}
    }
    return entry;
}

void forgetTemporaryName(TemporaryName& name)
{
    if (name.entry)
        name.entry->state.store(TemporaryNameEntry::Free, std::memory_order_release);
    name.entry = nullptr;
}

// A short hidden name in `folder`, whatever the length of the output's own
// name: ".porutomu." and six letters or digits.
std::string temporaryNameIn(const std::string& folder)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random{std::random_device{}()};
    std::string name = ".porutomu.";
    for (int i = 0; i < 6; ++i)
        name.push_back(kLetters[random() % (sizeof kLetters - 1)]);
    return (std::filesystem::path(folder) / name).string();
}

constexpr int kNameAttempts = 100;

}  // namespace

int createTemporaryFile(const std::string& folder, TemporaryName& name)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name.path = temporaryNameIn(folder);
        const SignalBlock block;
        const int fd = ::open(name.path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            name.entry = rememberTemporaryName(name.path);
            return fd;
        }
        if (errno != EEXIST)
            break;
    }
    name.path.clear();
    return -1;
}

int nameTemporaryFile(int fd, const std::string& folder, TemporaryName& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    int error = 0;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name.path = temporaryNameIn(folder);
        const SignalBlock block;
        int rc = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.path.c_str(), AT_SYMLINK_FOLLOW);
        error = rc == 0 ? 0 : errno;
        if (rc != 0 && error != EEXIST)
            rc = ::linkat(fd, "", AT_FDCWD, name.path.c_str(), AT_EMPTY_PATH);  // without /proc, where allowed
        if (rc == 0) {
            name.entry = rememberTemporaryName(name.path);
            return 0;
        }
        if (errno != EEXIST)
            break;
    }
    name.path.clear();
    return error ? error : EEXIST;
}

int renameTemporaryFile(TemporaryName& name, const std::string& final)
{
    const SignalBlock block;
    if (::rename(name.path.c_str(), final.c_str()) != 0)
        return errno;
    forgetTemporaryName(name);
    return 0;
}

void removeTemporaryFile(TemporaryName& name)
{
    if (!name.entry)
        return;
    const SignalBlock block;
    ::unlink(name.path.c_str());
    forgetTemporaryName(name);
}

}  // namespace porutomu::platform
