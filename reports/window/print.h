// Printing: the printer as one more output of the export run, painted by
// the same loop as a PDF.
#pragma once

#include <QPrinter>
#include <memory>
#include <optional>
#include <string>

#include "reports/export/export.h"
#include "reports/export/output.h"

namespace porutomu::reports {

// Sets the printer up for the report's paper: A4 portrait, full page (the
// report's own margins are in the display list).
void setUpPrinter(QPrinter& printer);

// Prints a run's pages on `printer`, one sheet each. A print to a file is
// written as an export is: under a temporary name, put in place only when
// whole, never over `protectedFile`.
class PrinterSink final : public OutputSink {
public:
    // `printer` outlives the sink. Null, with `failure` set, when the file
    // printed to cannot be made.
    static std::unique_ptr<PrinterSink> create(QPrinter& printer, const std::string& protectedFile,
                                               ExportFailure& failure);
    const std::string& name() const override { return m_name; }
    data::Status begin(const PreparedReport& report) override;
    data::Status addPage(const DisplayPage& page) override { return m_painting->add(page); }
    data::Status end() override { return m_painting->end(); }
    std::optional<ExportFailure> writeFailure() const override;
    void abandon() override;
    ExportStatus commit() override;

private:
    explicit PrinterSink(QPrinter& printer) : m_printer(printer) {}
    QPrinter& m_printer;
    std::string m_name;                  // the file printed to, or the printer
    std::unique_ptr<OutputFile> m_file;  // printing to a file
    std::unique_ptr<PagedPainting> m_painting;
};

}  // namespace porutomu::reports
