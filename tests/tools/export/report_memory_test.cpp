// Running out of memory while the report is laid out or written: the
// command ends with a message and exit 1, and leaves no output behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <new>
#include <sstream>

#include "tests/support/temp_dir.h"
#include "tools/export/report_command.h"

using namespace porutomu;

namespace {

// One record whose every value fails as a copy of a long text does when
// memory runs out.
class RecordsOutOfMemory final : public reports::RecordList {
public:
    std::size_t recordCount() const override { return 1; }
    std::optional<std::size_t> fieldIndex(std::string_view) const override { return 0; }
    data::Value value(std::size_t, std::size_t) const override { throw std::bad_alloc(); }
    const reports::RecordList* children(std::size_t, std::string_view) const override { return nullptr; }
};

class SourceOutOfMemory final : public reports::ReportRecordSource {
public:
    data::Result<std::shared_ptr<const reports::RecordList>> records(std::string_view) const override
    {
        return std::shared_ptr<const reports::RecordList>(std::make_shared<RecordsOutOfMemory>());
    }
};

}  // namespace

TEST(ReportCommandMemory, RunningOutOfMemoryEndsWithAMessage)
{
    using Output = tools::ReportCommandOptions::Output;
    test::TempDir dir;
    const SourceOutOfMemory source;
    for (const auto& [output, name] : {std::pair{Output::Pdf, "memo.pdf"}, std::pair{Output::Text, "memo.txt"},
                                       std::pair{Output::Csv, "memo.csv"}}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        const tools::ReportCommandOptions options{"メモ", "1", "1", output, path, false, {}};
        std::ostringstream out, err;
        EXPECT_EQ(tools::runReportCommand(options, source, out, err), 1);
        EXPECT_EQ(err.str(), "porutomu-export: there is not enough memory to lay out and write report メモ\n");
        EXPECT_FALSE(std::filesystem::exists(path));
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "no temporary file left";
    }
}
