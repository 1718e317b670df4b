// Every output problem, and every kind of output refused as not a file, has
// its own sentence in English (the tool) and in Japanese (the window), word
// for word as users and scripts know them. The expectations come from
// switches without a default, so a new problem or kind fails the build here
// until its sentences are written down.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "reports/export/export_file.h"

namespace porutomu::reports {
namespace {

using platform::DestinationKind;
using platform::OutputError;
using platform::OutputProblem;

// The English sentence is compared with what englishMessage returns, and the Japanese one with
// japaneseMessage's Qt string after toStdString.
struct Sentences {
    std::string english;
    std::string japanese;
};

// Every expected sentence spells this path out literally, so a change here means rewriting each
// sentence below.
const std::string kFile = "/srv/out.pdf";

// Only the NotAFile problem uses these. The English names what was found and lists what may be
// chosen instead; the Japanese names the kind and asks for a file.
Sentences refusedAs(DestinationKind kind)
{
    switch (kind) {
    case DestinationKind::Folder:
        return {"cannot write /srv/out.pdf: it is a folder; choose a file, a pipe or a terminal",
                "「/srv/out.pdf」に書き込めません: フォルダーです。ファイルを選んでください。"};
    case DestinationKind::BlockDevice:
        return {"cannot write /srv/out.pdf: it is a block device; choose a file, a pipe or a terminal",
                "「/srv/out.pdf」に書き込めません: ブロックデバイスです。ファイルを選んでください。"};
    case DestinationKind::Socket:
        return {"cannot write /srv/out.pdf: it is a socket; choose a file, a pipe or a terminal",
                "「/srv/out.pdf」に書き込めません: ソケットです。ファイルを選んでください。"};
    case DestinationKind::Other:
        return {"cannot write /srv/out.pdf: it is not a regular file; choose a file, a pipe or a terminal",
                "「/srv/out.pdf」に書き込めません: 通常のファイルではありません。ファイルを選んでください。"};
    }
    // Reached only for a value outside the enumeration; the empty sentences would then fail the
    // comparison.
    return {};
}

// The problem as OutputFile gives it for kFile, with what the sentences say of it.
struct Case {
    OutputError error;
    Sentences said;
};

// The kind is passed with every problem, though only NotAFile's sentences depend on it, so the
// other problems must read the same whatever kind the error carries.
Case caseOf(OutputProblem problem, DestinationKind kind)
{
    switch (problem) {
    case OutputProblem::IsProtected:
        return {{problem, 0, kind, {}},
                {"/srv/out.pdf is the database itself; choose another output",
                 "「/srv/out.pdf」はデータベースのファイルそのものです。別の名前を選んでください。"}};
    case OutputProblem::NoFolder:
        // The folder in the message comes from the error's folder field, not from the file's path.
        // That is why /srv/none appears although the file lies under /srv.
        return {{problem, 0, kind, "/srv/none"},
                {"cannot write /srv/out.pdf: the folder /srv/none does not exist",
                 "「/srv/out.pdf」に書き込めません: フォルダー「/srv/none」がありません。"}};
    case OutputProblem::CannotCreate:
        // The second value is the system error number. The English turns it into the system's text
        // ("Permission denied"); the Japanese turns it into a phrase of its own.
        return {{problem, EACCES, kind, {}},
                {"cannot create /srv/out.pdf: Permission denied",
                 "「/srv/out.pdf」を作れません: 書き込む権限がありません。"}};
    case OutputProblem::NotAFile: return {{problem, 0, kind, {}}, refusedAs(kind)};
    case OutputProblem::CannotWrite:
        return {{problem, ENOSPC, kind, {}},
                {"cannot write /srv/out.pdf: No space left on device",
                 "「/srv/out.pdf」に書き込めません: ディスクに空きがありません。"}};
    }
    return {};
}

// These lists are walked by hand, so a new enumerator must also be added here for the loops to
// reach it; the switches only force its sentences to be written.
constexpr OutputProblem kProblems[] = {OutputProblem::IsProtected, OutputProblem::NoFolder, OutputProblem::CannotCreate,
                                       OutputProblem::NotAFile, OutputProblem::CannotWrite};
constexpr DestinationKind kKinds[] = {DestinationKind::Folder, DestinationKind::BlockDevice, DestinationKind::Socket,
                                      DestinationKind::Other};

// Five problems times four kinds gives twenty cases, each sent through exportFailure and both
// message functions.
TEST(OutputMessages, EveryOutputProblemAndKindHasItsSentences)
{
    for (OutputProblem problem : kProblems) {
        for (DestinationKind kind : kKinds) {
            const Case c = caseOf(problem, kind);
            SCOPED_TRACE(c.said.english);
            // exportFailure must keep the file it is given, as the next check confirms.
            const ExportFailure failure = exportFailure(kFile, c.error);
            EXPECT_EQ(failure.file, kFile);
            EXPECT_EQ(englishMessage(failure), c.said.english);
            EXPECT_EQ(japaneseMessage(failure).toStdString(), c.said.japanese);
        }
    }
}

TEST(OutputMessages, TheExportsOwnProblemsAndStandardOutputKeepTheirSentences)
{
    // A file of "-" is written as "standard output". With system error 0, the English says
    // "unknown error" while the Japanese quotes the number 0.
    const struct {
        ExportFailure failure;
        Sentences said;
    } cases[] = {
        {{ExportProblem::FilesExist, "/srv/日記-0001.png", 0, {}},
         {"/srv/日記-0001.png already exists; --force replaces it", "「/srv/日記-0001.png」はすでにあります。"}},
        {{ExportProblem::Cancelled, kFile, 0, {}},
         {"the export of /srv/out.pdf was cancelled", "「/srv/out.pdf」の書き出しを取り消しました。"}},
        {{ExportProblem::Layout, kFile, 0, "no records"},
         {"cannot lay the report out for /srv/out.pdf: no records",
          "「/srv/out.pdf」に書き出せません: レポートをレイアウトできませんでした。"}},
        {{ExportProblem::NoFolder, "/srv/png", 0, {}},
         {"the folder /srv/png does not exist", "フォルダー「/srv/png」がありません。"}},
        {{ExportProblem::CannotWrite, "-", EPIPE, {}},
         {"cannot write standard output: Broken pipe", "標準出力に書き込めません: 出力先が閉じられました。"}},
        {{ExportProblem::CannotWrite, "-", 0, {}},
         {"cannot write standard output: unknown error", "標準出力に書き込めません: システムのエラー 0 です。"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(englishMessage(c.failure), c.said.english);
        EXPECT_EQ(japaneseMessage(c.failure).toStdString(), c.said.japanese);
    }
}

}  // namespace
}  // namespace porutomu::reports
