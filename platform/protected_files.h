// Files no output may write, whatever path leads to them: the database the
// program reads, most of all.
#pragma once

#include <string>

namespace porutomu::platform {

// Adds a file no export writes, whatever path leads to it (the database
// the program reads). Any thread.
void protectFromExports(const std::string& path);

// True when `path` names a file added by protectFromExports, or
// `alsoProtected` (when not empty), through any link. Any thread.
bool isProtected(const std::string& path, const std::string& alsoProtected);

// True when both paths name one file (same device and inode), through any
// symbolic or hard links. False when either does not exist.
bool sameFile(const std::string& a, const std::string& b);

}  // namespace porutomu::platform
