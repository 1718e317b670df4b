// What the report window says when a print or an export has ended well:
// where the output went, so the user can find it.
#pragma once

#include <QString>

namespace porutomu::reports {

enum class FinishedOutput {
    Printer,      // sent to a printer
    PrintedFile,  // printed to a file (the print dialog's "print to file")
    File,         // an export of one file: PDF, CSV, text
    PageFolder,   // the PNG export: one file per page in a folder
};

// `where`: the file, the folder or the printer's name; `pages`: the pages
// written, for the folder.
QString finishedMessage(FinishedOutput output, const QString& where, int pages);

}  // namespace porutomu::reports
