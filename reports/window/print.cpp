#include "reports/window/print.h"

#include <QPageLayout>
#include <QPageSize>

namespace porutomu::reports {

void setUpPrinter(QPrinter& printer)
{
    printer.setFullPage(true);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
}

std::unique_ptr<PrinterSink> PrinterSink::create(QPrinter& printer, const std::string& protectedFile,
                                                 ExportFailure& failure)
{
    std::unique_ptr<PrinterSink> sink(new PrinterSink(printer));
    const std::string wanted = printer.outputFileName().toStdString();
    sink->m_name = wanted.empty() ? printer.printerName().toStdString() : wanted;
    if (!wanted.empty()) {
        sink->m_file = createOutputFile(wanted, protectedFile, failure);
        if (!sink->m_file)
            return nullptr;
        printer.setOutputFileName(QString::fromStdString(sink->m_file->temporaryPath()));
    }
    return sink;
}

data::Status PrinterSink::begin(const PreparedReport& report)
{
    // Printed to a PDF file, the text should copy out of it as it does out
    // of an exported PDF.
    const TextFonts fonts =
        m_printer.outputFormat() == QPrinter::PdfFormat ? TextFonts::PdfExtractable : TextFonts::AsStyled;
    m_painting =
        std::make_unique<PagedPainting>(report, m_printer, m_printer.logicalDpiX(), m_printer.logicalDpiY(), fonts);
    return {};
}

std::optional<ExportFailure> PrinterSink::writeFailure() const
{
    if (m_file && m_file->failed())
        return outputFailure(*m_file);
    return std::nullopt;
}

void PrinterSink::abandon()
{
    // Nothing of a cancelled or failed run reaches the paper; a file printed
    // to is dropped with m_file.
    m_printer.abort();
    m_painting.reset();
}

ExportStatus PrinterSink::commit()
{
    m_painting.reset();
    if (m_file && !m_file->commit())
        return outputFailure(*m_file);
    return {};
}

}  // namespace porutomu::reports
