/*
 * Builds the one-line message shown after a print or an export ends, with wording and detail
 * chosen by the kind of output.
 */
#include "reports/window/finished_message.h"

#include <QDir>
#include <QFileInfo>

namespace porutomu::reports {

QString finishedMessage(FinishedOutput output, const QString& where, int pages)
{
    switch (output) {
    case FinishedOutput::Printer: return QStringLiteral("印刷を終えました。");
    case FinishedOutput::PrintedFile:
        return QStringLiteral("「%1」に印刷しました。").arg(QDir::toNativeSeparators(where));
    // A single file shows only its file name; a print to file and the page folder show the full
    // path, with the platform's separators.
    case FinishedOutput::File: return QStringLiteral("「%1」に書き出しました。").arg(QFileInfo(where).fileName());
    case FinishedOutput::PageFolder:
        return QStringLiteral("フォルダー「%1」に %2 ページを PNG で書き出しました。")
            .arg(QDir::toNativeSeparators(where))
            .arg(pages);
    }
    // Reached only by a value outside the enum: an empty message.
    return {};
}

}  // namespace porutomu::reports
