#include "tools/export/report_command.h"

#include <QGuiApplication>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>

#include "app/font_aliases.h"
#include "reports/definitions.h"
#include "reports/layout.h"
#include "reports/output.h"
#include "reports/prepared_report.h"
#include "tools/export/exit_codes.h"

namespace porutomu::tools {
namespace {

constexpr int kExitData = kExitFailure;

// The tool has no window; fonts and painting still need a GUI application.
std::unique_ptr<QGuiApplication> ensureGuiApplication()
{
    if (QCoreApplication::instance())
        return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    app::installFontAliases();
    static int argc = 1;
    static char name[] = "porutomu-export";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

data::Result<ReportCommandOptions> parseReportArguments(const std::vector<std::string>& args)
{
    ReportCommandOptions o;
    std::vector<std::string> positional;
    int outputs = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        using Output = ReportCommandOptions::Output;
        static const std::pair<const char*, Output> withPath[] = {
            {"--pdf", Output::Pdf}, {"--png", Output::Png}, {"--csv", Output::Csv}, {"--text", Output::Text}};
        const auto option =
            std::find_if(std::begin(withPath), std::end(withPath), [&](const auto& p) { return a == p.first; });
        if (option != std::end(withPath)) {
            if (i + 1 >= args.size())
                return data::makeError(data::ErrorCode::Syntax, a + " needs a path");
            o.output = option->second;
            o.path = args[++i];
            ++outputs;
        } else if (a == "--layout") {
            o.output = ReportCommandOptions::Output::Layout;
            ++outputs;
        } else if (a.size() > 1 && a[0] == '-' && a.rfind("--", 0) == 0) {
            return data::makeError(data::ErrorCode::Syntax, "unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 3)
        return data::makeError(data::ErrorCode::Syntax, "report needs NAME FROM TO");
    if (outputs != 1)
        return data::makeError(data::ErrorCode::Syntax,
                               "report needs one of --pdf OUT, --png DIR, --csv OUT, --text OUT, --layout");
    o.name = positional[0];
    o.from = positional[1];
    o.to = positional[2];
    return o;
}

int runReportCommand(const ReportCommandOptions& options, const reports::ReportRecordSource& source, std::ostream& out,
                     std::ostream& err)
{
    const reports::ReportDefinition* def = reports::findDefinition(options.name);
    if (!def) {
        err << "porutomu-export: there is no report named " << options.name << "\n";
        return kExitUsage;
    }
    auto records = source.records(def->dataMember);
    if (!records) {
        err << "porutomu-export: " << records.error().reason << "\n";
        return kExitData;
    }
    const auto app = ensureGuiApplication();
    reports::TextMeasurer measurer;
    const reports::PreparedReport prepared(*def, measurer);
    auto paginator = reports::Paginator::create(prepared, records.value());
    if (!paginator) {
        err << "porutomu-export: " << paginator.error().reason << "\n";
        return kExitData;
    }
    data::Status status;
    switch (options.output) {
    case ReportCommandOptions::Output::Pdf:
        status = reports::writePdf(prepared, **paginator, QString::fromStdString(options.path));
        break;
    case ReportCommandOptions::Output::Png:
        status = reports::writePngs(prepared, **paginator, QString::fromStdString(options.path));
        break;
    case ReportCommandOptions::Output::Csv:
    case ReportCommandOptions::Output::Text: {
        std::ofstream file(options.path, std::ios::binary | std::ios::trunc);
        if (!file) {
            status = data::makeError(data::ErrorCode::Io, "cannot write " + options.path);
            break;
        }
        if (options.output == ReportCommandOptions::Output::Csv)
            status = reports::writeRowsCsv(*def, *records.value(), file);
        else
            status = reports::writeText(reports::pagesOf(**paginator), file);
        file.close();
        if (status && !file)
            status = data::makeError(data::ErrorCode::Io, "cannot write " + options.path);
        break;
    }
    case ReportCommandOptions::Output::Layout:
        status = reports::forEachPage(**paginator, [&](const reports::DisplayPage& page) -> data::Status {
            reports::writeLayoutJson(out, prepared, page);
            if (!out)
                return data::makeError(data::ErrorCode::Io, "cannot write the layout");
            return {};
        });
        out.flush();
        break;
    }
    if (!status) {
        err << "porutomu-export: " << status.error().reason << "\n";
        return kExitData;
    }
    return kExitOk;
}

}  // namespace porutomu::tools
