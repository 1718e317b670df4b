// Runs a fuzz target's entry point over its committed seeds and over every
// input a fuzzing run has found fault with (tests/fuzz/regressions/<target>/),
// in the normal test build and, through scripts/test, under the sanitizers.
// The targets check their own properties and abort when one fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> inputs(const char* folder)
{
    std::vector<fs::path> files;
    const fs::path dir = fs::path(PORUTOMU_FUZZ_DIR) / folder / PORUTOMU_FUZZ_TARGET;
    if (fs::is_directory(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.is_regular_file() && e.path().filename().string().front() != '.')
                files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

void replay(const std::vector<fs::path>& files)
{
    for (const auto& f : files) {
        SCOPED_TRACE(f.string());
        std::ifstream in(f, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0);
    }
}

}  // namespace

TEST(PORUTOMU_FUZZ_SUITE, Seeds)
{
    const auto files = inputs("corpus");
    ASSERT_FALSE(files.empty()) << "no seeds for " << PORUTOMU_FUZZ_TARGET;
    replay(files);
}

TEST(PORUTOMU_FUZZ_SUITE, Regressions) { replay(inputs("regressions")); }
