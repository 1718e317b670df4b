/*
 * Keeps one process-wide list of protected paths behind a mutex and answers whether a path reaches
 * any of them. Paths are compared by device and inode, so links and different spellings of one
 * file still match. protectFromExports appends to the list. isProtected checks the extra path
 * first, without the lock, and then walks the list under it.
 */
#include "platform/protected_files.h"

#include <sys/stat.h>

#include <mutex>
#include <vector>

namespace porutomu::platform {
namespace {

std::mutex& protectedMutex()
{
    static std::mutex m;
    return m;
}

std::vector<std::string>& protectedFiles()
{
    static std::vector<std::string> files;
    return files;
}

}  // namespace

void protectFromExports(const std::string& path)
{
    const std::lock_guard lock(protectedMutex());
    protectedFiles().push_back(path);
}

bool isProtected(const std::string& path, const std::string& alsoProtected)
{
    if (sameFile(path, alsoProtected))
        return true;
    const std::lock_guard lock(protectedMutex());
    for (const std::string& p : protectedFiles())
        if (sameFile(path, p))
            return true;
    return false;
}

bool sameFile(const std::string& a, const std::string& b)
{
    // An empty path never matches, so an empty alsoProtected protects nothing.
    if (a.empty() || b.empty())
        return false;
    struct stat sa {};
    struct stat sb {};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace porutomu::platform
