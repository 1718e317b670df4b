// The sentences that tell why an export failed, in English for the
// command-line tool and in Japanese for the window, chosen from the problem
// and what the refused output is, never from another sentence.
#include <cerrno>
#include <cstring>

#include "reports/export/export_file.h"

namespace porutomu::reports {
namespace {

// Standard output, given as "-", is named in words; any other path is shown as given.
std::string shownName(const std::string& file) { return file == "-" ? std::string("standard output") : file; }

// The Japanese form wraps real paths in corner brackets, so the %1 in the sentences below needs
// none of its own.
QString shownNameJa(const std::string& file)
{
    return file == "-" ? QStringLiteral("標準出力") : QStringLiteral("「%1」").arg(QString::fromStdString(file));
}

// An errno of 0 means the system gave no reason; any other value goes through strerror.
std::string systemReason(int error) { return error ? std::string(std::strerror(error)) : std::string("unknown error"); }

// A fixed set of errno values get their own Japanese sentence; EACCES and EPERM share one, as do
// ENOENT and ENOTDIR, and any other value, 0 included, is shown by its number.
QString systemReasonJa(int error)
{
    switch (error) {
    case ENOSPC: return QStringLiteral("ディスクに空きがありません");
    case EDQUOT: return QStringLiteral("使える容量の上限を超えました");
    case EACCES:
    case EPERM: return QStringLiteral("書き込む権限がありません");
    case EROFS: return QStringLiteral("読み取り専用の場所です");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("フォルダーがありません");
    case EISDIR: return QStringLiteral("同じ名前のフォルダーがあります");
    case ENAMETOOLONG: return QStringLiteral("名前が長すぎます");
    case EIO: return QStringLiteral("装置の読み書きに失敗しました");
    case EPIPE: return QStringLiteral("出力先が閉じられました");
    default: return QStringLiteral("システムのエラー %1 です").arg(error);
    }
}

// What a refused output is, after "it is".
std::string kindEnglish(platform::DestinationKind kind)
{
    // Other, and any value outside the enum, ends as "not a regular file", which still reads after
    // "it is".
    switch (kind) {
    case platform::DestinationKind::Folder: return "a folder";
    case platform::DestinationKind::BlockDevice: return "a block device";
    case platform::DestinationKind::Socket: return "a socket";
    case platform::DestinationKind::Other: break;
    }
    return "not a regular file";
}

// What a refused output is, as a Japanese sentence.
QString kindJa(platform::DestinationKind kind)
{
    // Same fallback as the English: Other and unknown kinds become the general sentence.
    switch (kind) {
    case platform::DestinationKind::Folder: return QStringLiteral("フォルダーです");
    case platform::DestinationKind::BlockDevice: return QStringLiteral("ブロックデバイスです");
    case platform::DestinationKind::Socket: return QStringLiteral("ソケットです");
    case platform::DestinationKind::Other: break;
    }
    return QStringLiteral("通常のファイルではありません");
}

}  // namespace

std::string englishMessage(const ExportFailure& f)
{
    // One sentence in the tool's style: lower case, no closing full stop.
    const std::string file = shownName(f.file);
    // The problem alone picks the sentence; detail is read only for NoFolder and, as the reason,
    // for Layout.
    switch (f.problem) {
    case ExportProblem::IsDatabase: return file + " is the database itself; choose another output";
    case ExportProblem::NoFolder:
        // With detail, the missing folder is not the file itself and both are named; without it,
        // `file` is the folder that does not exist.
        if (!f.detail.empty())
            return "cannot write " + file + ": the folder " + f.detail + " does not exist";
        return "the folder " + file + " does not exist";
    // The hint names the command-line tool's option, since these English sentences are the tool's.
    case ExportProblem::FilesExist: return file + " already exists; --force replaces it";
    case ExportProblem::CannotCreate: return "cannot create " + file + ": " + systemReason(f.systemError);
    case ExportProblem::NotAFile:
        return "cannot write " + file + ": it is " + kindEnglish(f.destination) +
            "; choose a file, a pipe or a terminal";
    case ExportProblem::CannotWrite: return "cannot write " + file + ": " + systemReason(f.systemError);
    case ExportProblem::Cancelled: return "the export of " + file + " was cancelled";
    case ExportProblem::Layout: return "cannot lay the report out for " + file + ": " + f.detail;
    }
    // Reached only for a problem value outside the enum; the message is then empty.
    return {};
}

QString japaneseMessage(const ExportFailure& f)
{
    const QString file = shownNameJa(f.file);
    // Same choice of sentence as englishMessage, except that Layout leaves out f.detail and
    // FilesExist gives no option hint.
    switch (f.problem) {
    case ExportProblem::IsDatabase:
        return QStringLiteral("%1はデータベースのファイルそのものです。別の名前を選んでください。").arg(file);
    case ExportProblem::NoFolder:
        // Two placeholders: %1 is the bracketed file, %2 the folder from detail, bracketed here in
        // the literal.
        if (!f.detail.empty())
            return QStringLiteral("%1に書き込めません: フォルダー「%2」がありません。")
                .arg(file, QString::fromStdString(f.detail));
        return QStringLiteral("フォルダー%1がありません。").arg(file);
    case ExportProblem::FilesExist: return QStringLiteral("%1はすでにあります。").arg(file);
    case ExportProblem::CannotCreate:
        return QStringLiteral("%1を作れません: %2。").arg(file, systemReasonJa(f.systemError));
    case ExportProblem::CannotWrite:
        return QStringLiteral("%1に書き込めません: %2。").arg(file, systemReasonJa(f.systemError));
    case ExportProblem::NotAFile:
        return QStringLiteral("%1に書き込めません: %2。ファイルを選んでください。").arg(file, kindJa(f.destination));
    case ExportProblem::Cancelled: return QStringLiteral("%1の書き出しを取り消しました。").arg(file);
    case ExportProblem::Layout:
        return QStringLiteral("%1に書き出せません: レポートをレイアウトできませんでした。").arg(file);
    }
    return {};
}

}  // namespace porutomu::reports
