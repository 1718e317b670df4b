/*
 * Turns the report command's arguments into options, then runs one report from them.
 * runReportCommand looks up the definition by name, asks the source for its records and calls
 * reports::exportReport with a target and control built from the options. It starts a Qt GUI
 * application only for formats that are laid out. A missing report gives the usage code, and a
 * failure to read or export gives 1.
 */
#include "tools/export/report_command.h"

#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <new>
#include <utility>

#include "fonts/font_aliases.h"
#include "reports/export/export.h"
#include "reports/model/definitions.h"
#include "tools/export/exit_codes.h"

namespace porutomu::tools {
namespace {

// Reading the records, running out of memory and a failed export all end with the same code as a
// database failure.
constexpr int kExitData = kExitFailure;

// The tool has no window; fonts and painting still need a GUI application.
std::unique_ptr<QGuiApplication> ensureGuiApplication()
{
    // An application that already exists is reused: null is returned, so the caller owns nothing
    // and nothing is built twice.
    if (QCoreApplication::instance())
        return nullptr;
    // With no platform named and no display to reach, Qt is sent to its offscreen platform so the
    // tool runs headless.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    fonts::installFontAliases();
    // Static, because QGuiApplication keeps the argc and argv it is given, and they must stay
    // valid for its lifetime.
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
    const auto formats = reports::outputFormats();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto format = std::find_if(formats.begin(), formats.end(),
                                         [&](const reports::OutputFormatInfo& f) { return a == f.option; });
        if (format != formats.end()) {
            o.output = format->format;
            ++outputs;
            // The layout goes to `out`, so it takes no path, and the next argument is read as an
            // argument of its own.
            if (format->format == reports::OutputFormat::Layout)
                continue;  // always standard output
            // "--pdf" given as the last argument has no path after it, so it is refused here
            // rather than read past the end.
            if (i + 1 >= args.size())
                return data::makeError(data::ErrorCode::Syntax, a + " needs a path");
            o.path = args[++i];
        } else if (a == "--force") {
            o.force = true;
        } else if (a.size() > 1 && a[0] == '-' && a.rfind("--", 0) == 0) {
            return data::makeError(data::ErrorCode::Syntax, "unknown option " + a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 3)
        return data::makeError(data::ErrorCode::Syntax, "report needs NAME FROM TO");
    // Two output options, even the same one twice, count as 2 and are refused.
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
    // The rows as CSV need no fonts: only the formats that are laid out start
    // a GUI application.
    const auto app = options.output == reports::OutputFormat::Csv ? nullptr : ensureGuiApplication();
    reports::ExportTarget target;
    target.path = options.path;
    target.protectedFile = options.database;
    target.replacePageFiles = options.force;
    reports::ExportControl control;
    control.layoutOut = &out;
    // What went to `out` before stays ahead of what goes to the descriptor.
    out.flush();
    std::fflush(stdout);
    reports::ExportStatus status;
    // Only running out of memory is caught; any other exception leaves this function.
    try {
        status = reports::exportReport(options.output, *def, records.value(), target, control);
    } catch (const std::bad_alloc&) {
        // Unwinding has dropped the unfinished output; the rest of the tool still runs.
        err << "porutomu-export: there is not enough memory to lay out and write report " << options.name << "\n";
        return kExitData;
    }
    if (!status) {
        err << "porutomu-export: " << reports::englishMessage(status.failure()) << "\n";
        return kExitData;
    }
    return kExitOk;
}

}  // namespace porutomu::tools
