#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <stdexcept>
#include <system_error>

namespace porutomu::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "porutomu-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed for " + pattern);
    m_path = pattern;
}

TempDir::~TempDir()
{
    // A test may have made the folder read-only; take it back before removing it.
    std::error_code ec;
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(m_path, ec);
}

}  // namespace porutomu::test
