#include "reports/output.h"

#include <QDir>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <algorithm>
#include <cmath>
#include <string>

#include "reports/paint.h"

namespace porutomu::reports {
namespace {

void appendJsonString(std::string& out, std::string_view s)
{
    out += '"';
    for (const char ch : s) {
        const auto u = static_cast<unsigned char>(ch);
        switch (ch) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", u);
                out += buf;
            } else {
                out += ch;  // UTF-8 as it is
            }
        }
    }
    out += '"';
}

std::string jsonNumber(double v)
{
    if (v == std::floor(v) && std::fabs(v) < 1e15)
        return std::to_string(static_cast<long long>(v));
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

const char* kindName(ItemKind k)
{
    switch (k) {
    case ItemKind::Label: return "label";
    case ItemKind::Text: return "text";
    case ItemKind::Rect: return "rect";
    }
    return "";
}

}  // namespace

data::Status forEachPage(Paginator& paginator, const PageSink& sink, const std::atomic<bool>* cancel)
{
    DisplayPage page;
    for (;;) {
        switch (paginator.next(page, cancel)) {
        case Paginator::Step::Page:
            if (auto st = sink(page); !st)
                return st;
            break;
        case Paginator::Step::Done: return {};
        case Paginator::Step::Cancelled: return data::makeError(data::ErrorCode::State, "cancelled");
        case Paginator::Step::Failed: return paginator.error();
        }
    }
}

PageProducer pagesOf(Paginator& paginator, const std::atomic<bool>* cancel)
{
    return [&paginator, cancel](const PageSink& sink) { return forEachPage(paginator, sink, cancel); };
}

PageProducer pagesOf(const std::vector<DisplayPage>& pages, int first, int last)
{
    return [&pages, first, last](const PageSink& sink) -> data::Status {
        const int end = last < 0 ? static_cast<int>(pages.size()) : std::min(last, static_cast<int>(pages.size()));
        for (int i = std::max(first, 1); i <= end; ++i)
            if (auto st = sink(pages[static_cast<std::size_t>(i - 1)]); !st)
                return st;
        return {};
    };
}

data::Status writePdf(const PreparedReport& report, const PageProducer& pages, const QString& path)
{
    QPdfWriter writer(path);
    // One device unit = one twip: the display list draws as it is.
    writer.setResolution(1440);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    writer.setTitle(QString::fromStdString(report.definition().name));
    writer.setCreator(QStringLiteral("ぽるとむデータベースレポート"));
    QPainter painter;
    const PagePainter pagePainter(report);
    bool first = true;
    auto st = pages([&](const DisplayPage& page) -> data::Status {
            if (first) {
                if (!painter.begin(&writer))
                    return data::makeError(data::ErrorCode::Io, "cannot write " + path.toStdString());
                first = false;
            } else if (!writer.newPage()) {
                return data::makeError(data::ErrorCode::Io, "cannot add a page to " + path.toStdString());
            }
            pagePainter.paint(painter, page);
            return {};
        });
    if (painter.isActive() && !painter.end() && st)
        return data::makeError(data::ErrorCode::Io, "cannot finish " + path.toStdString());
    return st;
}

data::Status writePngs(const PreparedReport& report, Paginator& paginator, const QString& dir, double dpi,
                       const std::atomic<bool>* cancel)
{
    if (!QDir().mkpath(dir))
        return data::makeError(data::ErrorCode::Io, "cannot make the folder " + dir.toStdString());
    const PagePainter pagePainter(report);
    return forEachPage(
        paginator,
        [&](const DisplayPage& page) -> data::Status {
            const int w = static_cast<int>(std::lround(page.width * dpi / 1440.0));
            const int h = static_cast<int>(std::lround(page.height * dpi / 1440.0));
            QImage image(w, h, QImage::Format_RGB32);
            image.setDotsPerMeterX(static_cast<int>(std::lround(dpi / 0.0254)));
            image.setDotsPerMeterY(static_cast<int>(std::lround(dpi / 0.0254)));
            image.fill(Qt::white);
            {
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.setRenderHint(QPainter::TextAntialiasing);
                pagePainter.paintAt(p, page, QPointF(0, 0), dpi, dpi);
            }
            const QString file = QDir(dir).filePath(QStringLiteral("page-%1.png").arg(page.number, 4, 10, QChar(u'0')));
            if (!image.save(file, "PNG"))
                return data::makeError(data::ErrorCode::Io, "cannot write " + file.toStdString());
            return {};
        },
        cancel);
}

void writeLayoutJson(std::ostream& out, const PreparedReport& report, const DisplayPage& page)
{
    std::string line;
    line = "{\"kind\":\"page\",\"page\":" + std::to_string(page.number) + ",\"w\":" + std::to_string(page.width) +
           ",\"h\":" + std::to_string(page.height) + "}\n";
    out << line;
    const ReportDefinition& def = report.definition();
    for (const DisplayItem& item : page.items) {
        const Section& section = def.sections[item.section];
        const Control& control = section.controls[item.control];
        line = "{\"kind\":\"";
        line += kindName(item.kind);
        line += "\",\"page\":" + std::to_string(page.number) + ",\"section\":";
        appendJsonString(line, section.name);
        line += ",\"name\":";
        appendJsonString(line, control.name);
        line += ",\"x\":" + std::to_string(item.x) + ",\"y\":" + std::to_string(item.y) +
                ",\"w\":" + std::to_string(item.w) + ",\"h\":" + std::to_string(item.h);
        if (item.kind != ItemKind::Rect) {
            line += ",\"lines\":[";
            for (std::uint32_t i = 0; i < item.lineCount; ++i) {
                if (i)
                    line += ',';
                appendJsonString(line, page.lineText(item, i).toStdString());
            }
            const Font& f = controlFont(def, control);
            line += "],\"font\":{\"face\":";
            appendJsonString(line, f.face);
            line += ",\"size\":" + jsonNumber(f.size) + ",\"weight\":" + std::to_string(f.weight) +
                    ",\"italic\":" + (f.italic ? "true" : "false") +
                    ",\"underline\":" + (f.underline ? "true" : "false") + "}";
        }
        line += "}\n";
        out << line;
    }
}

}  // namespace porutomu::reports
