/*
 * Breaks a report into pages, one page per call, from a record list and a report definition.
 * Binding ties each text box to a parent field or to a child slot. A state machine then yields
 * bands in order: report body per record, or group header, details per child and group footer, and
 * finally the report footer. Each band is laid out with growing boxes pushing later controls down.
 * A band that fits is kept compactly, as a reference to its records plus any measured line wraps,
 * and is rebuilt by expand. Parts of bands split across pages are kept as finished items.
 * layoutReport drives the whole run and collects every page.
 */
#include "reports/layout.h"

#include <algorithm>
#include <optional>

#include "reports/format.h"

namespace porutomu::reports {
namespace {

// None marks controls that are not text boxes; they read no value.
enum class Source : std::uint8_t { None, Parent, Child };

// How a text box finds its value.
struct Binding {
    Source source = Source::None;
    std::size_t field = 0;      // in the parent list (Source::Parent)
    std::size_t childSlot = 0;  // into the child field table (Source::Child)
};

// The records current while a band is laid out.
struct Context {
    const RecordList* parent = nullptr;
    std::size_t parentRecord = 0;
    const RecordList* child = nullptr;
    std::size_t childRecord = 0;
};

// For each control of a section: the growing boxes that lie wholly above
// it (they push it down), and the order in which shifts are worked out.
struct SectionPlan {
    // pushedBy[c] lists the growing text boxes whose bottom is at or above control c's top.
    std::vector<std::vector<std::uint16_t>> pushedBy;
    // Control indices sorted by top; equal tops keep their section order.
    std::vector<std::uint16_t> topOrder;
};

// Checks every pair of controls. A pusher ends at or above its target's top, so when it has a
// positive height it starts higher and comes earlier in topOrder, which lets the shift pass read
// its final shift.
SectionPlan planSection(const Section& s)
{
    SectionPlan p;
    const std::size_t n = s.controls.size();
    p.pushedBy.resize(n);
    for (std::size_t c = 0; c < n; ++c) {
        for (std::size_t g = 0; g < n; ++g) {
            const Control& grow = s.controls[g];
            if (g != c && grow.kind == ControlKind::TextBox && grow.canGrow &&
                grow.top + grow.height <= s.controls[c].top)
                p.pushedBy[c].push_back(static_cast<std::uint16_t>(g));
        }
        p.topOrder.push_back(static_cast<std::uint16_t>(c));
    }
    std::stable_sort(p.topOrder.begin(), p.topOrder.end(),
                     [&](std::uint16_t a, std::uint16_t b) { return s.controls[a].top < s.controls[b].top; });
    return p;
}

// Returns the text up to the first newline, or the whole text when it has none.
QString firstLine(const QString& text)
{
    const qsizetype nl = text.indexOf(u'\n');
    return nl < 0 ? text : text.left(nl);
}

// The lines of a growing box: one line when the text surely fits, else the
// stored lines (expanding a kept page) or measured ones, which are recorded.
void wrapBox(TextMeasurer& measurer, int font, const QString& text, const Control& ctl, std::uint32_t control,
             const std::uint32_t* stored, Band& out)
{
    if (text.isEmpty())
        return;
    if (measurer.surelyFits(font, text, ctl.width)) {
        out.lines.push_back({0, static_cast<std::int32_t>(text.size())});
        return;
    }
    if (stored) {
        const std::uint32_t entries = stored[0];
        const std::uint32_t* p = stored + 1;
        for (std::uint32_t e = 0; e < entries; ++e) {
            const std::uint32_t n = p[1];
            if (p[0] == control) {
                for (std::uint32_t i = 0; i < n; ++i)
                    out.lines.push_back(
                        {static_cast<std::int32_t>(p[2 + 2 * i]), static_cast<std::int32_t>(p[3 + 2 * i])});
                return;
            }
            // Skips this entry's header and its n pairs to reach the next entry.
            p += 2 + 2 * n;
        }
    }
    // out.lines already holds earlier controls' lines, so the new ones are counted from here.
    const std::size_t first = out.lines.size();
    measurer.wrap(font, text, ctl.width, out.lines);
    out.wraps.push_back(control);
    out.wraps.push_back(static_cast<std::uint32_t>(out.lines.size() - first));
    for (std::size_t i = first; i < out.lines.size(); ++i) {
        out.wraps.push_back(static_cast<std::uint32_t>(out.lines[i].start));
        out.wraps.push_back(static_cast<std::uint32_t>(out.lines[i].length));
    }
}

}  // namespace

// Holds references to the prepared report and its definition, so the PreparedReport must outlive
// the paginator.
struct Paginator::Impl {
    const PreparedReport& report;
    const ReportDefinition& def;
    std::shared_ptr<const RecordList> records;
    std::vector<SectionPlan> plans;
    // Indexed by [section][control], parallel to def.sections.
    std::vector<std::vector<Binding>> bindings;
    std::string childMember;
    std::vector<std::string> childFieldNames;  // by child slot
    // Caches the child list whose field positions childFields holds, so the lookup is redone only
    // when the list pointer changes.
    const RecordList* resolvedChild = nullptr;
    std::vector<std::size_t> childFields;  // by child slot, for resolvedChild

    // Section index of each kind. A later section of the same kind replaces an earlier one.
    std::optional<std::size_t> reportHeader, pageHeader, groupHeader, detail, groupFooter, pageFooter, reportFooter;

    // Where the band stream stands.
    enum class Stage { Body, ReportFooter, End } stage = Stage::Body;
    // Current parent record. It equals recordCount() once the body is done.
    std::size_t record = 0;
    enum class GroupStep { Header, Details, Footer } groupStep = GroupStep::Header;
    // Next child to lay out within the current group.
    std::size_t childRecord = 0;

    // The page being filled.
    CompactPage page;
    bool pageOpen = false;
    int pageNumber = 0;
    // Next free y on the page, in page coordinates.
    int y = 0;
    // bodyTop is where bands start after the headers; bodyBottom is where the page footer begins.
    int bodyTop = 0;
    int bodyBottom = 0;
    bool pending = false;     // `band` holds a band (or the rest of one) still to place
    bool bandIsRest = false;  // `band` is the rest of a split band: kept as items
    Band band;
    // Used for header and footer bands, so that the pending `band` is left untouched.
    Band scratch;
    std::vector<int> grown;  // per control, scratch for layoutBand
    // Downward shift per control, filled by the push-down pass of layoutBand.
    std::vector<int> shift;

    // An empty reason means no failure; next tests this to choose between Done and Failed.
    data::Error error{data::ErrorCode::State, {}};

    Impl(const PreparedReport& r, std::shared_ptr<const RecordList> recs)
        : report(r), def(r.definition()), records(std::move(recs))
    {}

    data::Status bind();
    bool resolveChild(const RecordList* list);
    data::Value valueOf(const Binding& b, const Context& ctx) const;
    // Lays out one band. With `stored` (a band's wraps blob) the lines that
    // needed shaping come from it; without, they are measured and recorded.
    void layoutBand(std::size_t section, const Context& ctx, Band& out, const std::uint32_t* stored = nullptr);
    bool nextBand(Band& out);  // false at the end or on failure
    void place(const Band& b, int atY, int fromY, int toY, DisplayPage& target) const;
    // Keeps a whole band on the page being filled, compactly.
    void keep(const Band& b, int atY);
    // Keeps part of a band as its items.
    void keepLoose(const Band& b, int atY, int fromY, int toY);
    void openPage();
    void closePage(CompactPage& out);
    Context currentContext() const;
    int pageCapacity() const;
};

// Parent fields are looked up now, so a missing field fails creation. Child boxes get only a slot,
// resolved against each child list later. Failures also come from a second child member, a missing
// Detail section, or a child member in a report without a group header.
data::Status Paginator::Impl::bind()
{
    for (std::size_t s = 0; s < def.sections.size(); ++s) {
        const Section& sec = def.sections[s];
        switch (sec.kind) {
        case SectionKind::ReportHeader: reportHeader = s; break;
        case SectionKind::PageHeader: pageHeader = s; break;
        case SectionKind::GroupHeader: groupHeader = s; break;
        case SectionKind::Detail: detail = s; break;
        case SectionKind::GroupFooter: groupFooter = s; break;
        case SectionKind::PageFooter: pageFooter = s; break;
        case SectionKind::ReportFooter: reportFooter = s; break;
        }
        plans.push_back(planSection(sec));
        std::vector<Binding> row;
        for (const Control& c : sec.controls) {
            Binding b;
            if (c.kind == ControlKind::TextBox) {
                // An empty data member, or the report's own member, means the field is read from
                // the parent list.
                if (c.dataMember.empty() || c.dataMember == def.dataMember) {
                    auto idx = records->fieldIndex(c.dataField);
                    if (!idx)
                        return data::makeError(data::ErrorCode::Semantic,
                                               "the member " + def.dataMember + " has no field " + c.dataField + " (" +
                                                   c.name + ")");
                    b = {Source::Parent, *idx, 0};
                } else {
                    if (!childMember.empty() && childMember != c.dataMember)
                        return data::makeError(data::ErrorCode::Semantic,
                                               "two child members in one report: " + c.dataMember);
                    childMember = c.dataMember;
                    b.source = Source::Child;
                    // Each child box gets its own slot, even when several name the same field.
                    b.childSlot = childFieldNames.size();
                    childFieldNames.push_back(c.dataField);
                }
            }
            row.push_back(b);
        }
        bindings.push_back(std::move(row));
    }
    if (!detail)
        return data::makeError(data::ErrorCode::Semantic, "the report " + def.name + " has no Detail section");
    if (!groupHeader && !childMember.empty())
        return data::makeError(data::ErrorCode::Semantic,
                               "the flat report " + def.name + " names the member " + childMember + " besides its own");
    return {};
}

// Returns false with `error` set when the list lacks one of the child field names.
bool Paginator::Impl::resolveChild(const RecordList* list)
{
    if (list == resolvedChild)
        return true;
    childFields.clear();
    for (const std::string& f : childFieldNames) {
        auto idx = list->fieldIndex(f);
        if (!idx) {
            error = data::makeError(data::ErrorCode::Semantic, "the member " + childMember + " has no field " + f);
            return false;
        }
        childFields.push_back(*idx);
    }
    resolvedChild = list;
    return true;
}

// Yields an empty Value when there is no parent record, no child list, or a child list other than
// the resolved one.
data::Value Paginator::Impl::valueOf(const Binding& b, const Context& ctx) const
{
    switch (b.source) {
    case Source::Parent:
        if (ctx.parent)
            return ctx.parent->value(ctx.parentRecord, b.field);
        break;
    case Source::Child:
        if (ctx.child && ctx.child == resolvedChild)
            return ctx.child->value(ctx.childRecord, childFields[b.childSlot]);
        break;
    case Source::None: break;
    }
    return {};
}

// Emits exactly one item per control, in control order, so items[c] matches control c in the shift
// pass. Labels show their caption's first line; text boxes show their formatted value with line
// breaks normalized. The item is flagged to clip when the line may not fit.
void Paginator::Impl::layoutBand(std::size_t s, const Context& ctx, Band& out, const std::uint32_t* stored)
{
    out.clear();
    out.section = static_cast<std::uint16_t>(s);
    out.hasParent = ctx.parent != nullptr;
    out.parentRecord = static_cast<std::uint32_t>(ctx.parentRecord);
    out.child = ctx.child;
    out.childRecord = static_cast<std::uint32_t>(ctx.childRecord);
    // When the child cannot be resolved, the band records no child, and child boxes read empty
    // values because the list differs from resolvedChild.
    if (ctx.child && !resolveChild(ctx.child))
        out.child = nullptr;
    const Section& sec = def.sections[s];
    const SectionPlan& plan = plans[s];
    const std::size_t n = sec.controls.size();
    grown.assign(n, 0);
    shift.assign(n, 0);
    TextMeasurer& measurer = report.measurer();

    for (std::size_t c = 0; c < n; ++c) {
        const Control& ctl = sec.controls[c];
        const ControlStyle& st = report.style(s, c);
        DisplayItem item;
        item.x = ctl.left;
        item.y = ctl.top;
        item.w = ctl.width;
        item.h = ctl.height;
        item.section = static_cast<std::uint16_t>(s);
        item.control = static_cast<std::uint16_t>(c);
        item.firstLine = static_cast<std::uint32_t>(out.lines.size());
        switch (ctl.kind) {
        case ControlKind::Shape: item.kind = ItemKind::Rect; break;
        case ControlKind::Label: {
            item.kind = ItemKind::Label;
            item.text = static_cast<std::uint32_t>(out.texts.size());
            out.texts.push_back(st.caption);  // shared, not copied
            const QString line = firstLine(st.caption);
            if (!line.isEmpty()) {
                out.lines.push_back({0, static_cast<std::int32_t>(line.size())});
                item.clip = !measurer.surelyFits(st.font, line, ctl.width);
            }
            break;
        }
        case ControlKind::TextBox: {
            item.kind = ItemKind::Text;
            const data::Value v = valueOf(bindings[s][c], ctx);
            QString text = normalizeLineBreaks(QString::fromStdString(formatValue(v, ctl.displayFormat)));
            if (ctl.canGrow) {
                wrapBox(measurer, st.font, text, ctl, static_cast<std::uint32_t>(c), stored, out);
                const int lines = static_cast<int>(out.lines.size() - item.firstLine);
                // Lines the box holds at its set height, at least one, with a zero line height
                // guarded. For example, height 30 and line height 12 give fit 2; five wrapped
                // lines then grow the box by 3 × 12 = 36.
                const int fit = std::max(1, ctl.height / std::max(1, st.lineHeight));
                if (lines > fit)
                    grown[c] = (lines - fit) * st.lineHeight;
            } else {
                const QString line = firstLine(text);
                if (!line.isEmpty()) {
                    out.lines.push_back({0, static_cast<std::int32_t>(line.size())});
                    item.clip = !measurer.surelyFits(st.font, line, ctl.width);
                }
            }
            // Every text box stores its text, even when it is empty.
            item.text = static_cast<std::uint32_t>(out.texts.size());
            out.texts.push_back(std::move(text));
            break;
        }
        }
        item.lineCount = static_cast<std::uint32_t>(out.lines.size() - item.firstLine);
        out.items.push_back(item);
    }

    // Growing boxes push down everything that lies wholly below them.
    int extra = 0;
    // Visits controls from the top down, so each pusher's shift is final first. For example, box A
    // grows by 24 and box B below it grows by 12. Control C below both then shifts by max(0 + 24,
    // 24 + 12) = 36, and the band gains the largest bottom growth.
    for (const std::uint16_t c : plan.topOrder) {
        for (const std::uint16_t g : plan.pushedBy[c])
            shift[c] = std::max(shift[c], shift[g] + grown[g]);
        extra = std::max(extra, shift[c] + grown[c]);
    }
    for (std::size_t c = 0; c < n; ++c) {
        out.items[c].y += shift[c];
        out.items[c].h += grown[c];
    }
    out.height = sec.height + extra;
}

// Clamps to the last record, so bands laid out after the body still see it. An empty list gives no
// parent at all.
Context Paginator::Impl::currentContext() const
{
    Context ctx;
    const std::size_t count = records->recordCount();
    if (count > 0) {
        ctx.parent = records.get();
        ctx.parentRecord = std::min(record, count - 1);
    }
    return ctx;
}

// A flat report yields one Detail per record. A grouped one yields header, then one Detail per
// child, then footer, before advancing the record. The report footer comes once, after all
// records.
bool Paginator::Impl::nextBand(Band& out)
{
    for (;;) {
        if (stage == Stage::End)
            return false;
        if (stage == Stage::ReportFooter) {
            stage = Stage::End;
            if (!reportFooter)
                return false;
            Context ctx = currentContext();
            layoutBand(*reportFooter, ctx, out);
            return true;
        }
        if (record >= records->recordCount()) {
            stage = Stage::ReportFooter;
            continue;
        }
        Context ctx{records.get(), record, nullptr, 0};
        if (!groupHeader) {
            layoutBand(*detail, ctx, out);
            ++record;
            return true;
        }
        switch (groupStep) {
        case GroupStep::Header:
            groupStep = GroupStep::Details;
            childRecord = 0;
            layoutBand(*groupHeader, ctx, out);
            return true;
        case GroupStep::Details: {
            const RecordList* kids = childMember.empty() ? nullptr : records->children(record, childMember);
            // A bound child member that the record lacks ends the run with an error.
            if (!childMember.empty() && !kids) {
                error = data::makeError(data::ErrorCode::Semantic,
                                        "the member " + def.dataMember + " has no child member " + childMember);
                stage = Stage::End;
                return false;
            }
            // A parent without children, or a report with no child member, goes straight to its
            // footer.
            if (!kids || childRecord >= kids->recordCount()) {
                groupStep = GroupStep::Footer;
                continue;
            }
            if (!resolveChild(kids)) {
                stage = Stage::End;
                return false;
            }
            ctx.child = kids;
            ctx.childRecord = childRecord++;
            layoutBand(*detail, ctx, out);
            return true;
        }
        case GroupStep::Footer:
            groupStep = GroupStep::Header;
            // The record advances before the footer is laid out, but ctx was built earlier, so the
            // footer still shows the group's own parent.
            ++record;
            if (!groupFooter)
                continue;
            layoutBand(*groupFooter, ctx, out);
            return true;
        }
    }
}

// Copies the part of band `b` between fromY and toY (band coordinates) onto
// the page, with band y = fromY landing on page y = atY. Text items that
// straddle a cut keep the lines that lie wholly on their side of it.
void Paginator::Impl::place(const Band& b, int atY, int fromY, int toY, DisplayPage& target) const
{
    // Band x is relative to the page's left margin.
    const int left = def.leftMargin;
    for (const DisplayItem& src : b.items) {
        const int top = src.y;
        const int bottom = src.y + src.h;
        DisplayItem item = src;
        item.x += left;
        std::uint32_t first = 0;
        std::uint32_t count = src.lineCount;
        // For example, a text at top 10 with line height 12, cut to fromY 40 and toY 100, skips
        // 30/12 = 2 lines and keeps (100-40)/12 = 5 of them. Other items stay whole when their top
        // lies in [fromY, toY). An item starting exactly at toY is kept only when toY is the
        // band's bottom.
        if (src.kind == ItemKind::Text && (top < fromY || bottom > toY) && top < toY && bottom > fromY) {
            // A straddling text keeps the lines that start at or below fromY
            // and end at or above toY.
            const int lh = report.style(src.section, src.control).lineHeight;
            const int skip = top < fromY ? (fromY - top) / lh : 0;
            const int fits = std::max(0, (toY - std::max(top, fromY)) / lh);
            first = std::min<std::uint32_t>(src.lineCount, static_cast<std::uint32_t>(skip));
            count = std::min<std::uint32_t>(src.lineCount - first, static_cast<std::uint32_t>(fits));
            const int newTop = std::max(top, fromY);
            item.y = newTop;
            item.h = std::min(bottom, toY) - newTop;
        } else if (top < fromY || (top >= toY && !(top == toY && toY == b.height))) {
            continue;  // not on this part
        }
        item.y = item.y - fromY + atY;
        if (src.kind == ItemKind::Rect) {
            // Rects carry no text, so none is copied.
            item.text = 0;
        } else {
            item.text = static_cast<std::uint32_t>(target.texts.size());
            target.texts.push_back(b.texts[src.text]);
        }
        item.firstLine = static_cast<std::uint32_t>(target.lines.size());
        item.lineCount = count;
        for (std::uint32_t i = 0; i < count; ++i)
            target.lines.push_back(b.lines[src.firstLine + first + i]);
        target.items.push_back(item);
    }
}

// Stores only the section, the y position, the record references and the wraps; expand rebuilds
// the items from these. The entry count is found by walking entries of 2 + 2n words, giving the
// blob form that wrapBox reads. placed.wraps stays at its default when the band has no wraps.
void Paginator::Impl::keep(const Band& b, int atY)
{
    if (b.items.empty())
        return;  // an empty band only takes its height
    PlacedBand placed;
    placed.section = b.section;
    placed.y = atY;
    placed.parentRecord = b.hasParent ? b.parentRecord : PlacedBand::kNone;
    placed.child = b.child;
    placed.childRecord = b.childRecord;
    if (!b.wraps.empty()) {
        placed.wraps = static_cast<std::uint32_t>(page.wraps.size());
        std::uint32_t entries = 0;
        for (std::size_t i = 0; i < b.wraps.size(); i += 2 + 2 * std::size_t{b.wraps[i + 1]})
            ++entries;
        page.wraps.push_back(entries);
        page.wraps.insert(page.wraps.end(), b.wraps.begin(), b.wraps.end());
    }
    page.bands.push_back(placed);
}

// Renders the part into page.loose now. parentRecord and childRecord are reused to hold the first
// item's index and the item count there. A part that places no item is dropped.
void Paginator::Impl::keepLoose(const Band& b, int atY, int fromY, int toY)
{
    if (!page.loose)
        page.loose = std::make_unique<DisplayPage>();
    PlacedBand placed;
    placed.loose = true;
    placed.section = b.section;
    placed.y = atY;
    placed.parentRecord = static_cast<std::uint32_t>(page.loose->items.size());
    place(b, atY, fromY, toY, *page.loose);
    placed.childRecord = static_cast<std::uint32_t>(page.loose->items.size()) - placed.parentRecord;
    if (placed.childRecord > 0)
        page.bands.push_back(placed);
}

// The report header appears only on page 1, the page header on every page. bodyBottom reserves the
// page footer's set section height.
void Paginator::Impl::openPage()
{
    page = CompactPage{};
    page.number = ++pageNumber;
    page.width = report.pageWidth();
    page.height = report.pageHeight();
    pageOpen = true;
    y = def.topMargin;
    const Context ctx = currentContext();
    if (pageNumber == 1 && reportHeader) {
        layoutBand(*reportHeader, ctx, scratch);
        keep(scratch, y);
        y += scratch.height;
    }
    if (pageHeader) {
        layoutBand(*pageHeader, ctx, scratch);
        keep(scratch, y);
        y += scratch.height;
    }
    bodyTop = y;
    bodyBottom = report.pageHeight() - def.bottomMargin - (pageFooter ? def.sections[*pageFooter].height : 0);
}

// The footer shows record - 1, the last record whose bands were started, clamped to the list. It
// is placed at bodyBottom, whatever y the body reached.
void Paginator::Impl::closePage(CompactPage& out)
{
    if (pageFooter) {
        Context ctx = currentContext();
        if (ctx.parent && record > 0)
            ctx.parentRecord = std::min(record - 1, records->recordCount() - 1);
        layoutBand(*pageFooter, ctx, scratch);
        keep(scratch, bodyBottom);
    }
    out = std::move(page);
    page = CompactPage{};
    pageOpen = false;
}

// Body height of a page with no report header. For example, a page of 1100 with margins 50 and 50,
// header 100 and footer 50 gives 850. next uses it to ask whether a band would fit on a fresh
// page.
int Paginator::Impl::pageCapacity() const
{
    const int header = pageHeader ? def.sections[*pageHeader].height : 0;
    const int footer = pageFooter ? def.sections[*pageFooter].height : 0;
    return report.pageHeight() - def.topMargin - def.bottomMargin - header - footer;
}

Paginator::Paginator(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Paginator::~Paginator() = default;

const data::Error& Paginator::error() const { return m_impl->error; }
// The page still being filled is not counted.
int Paginator::pagesDone() const { return m_impl->pageNumber - (m_impl->pageOpen ? 1 : 0); }

data::Result<std::unique_ptr<Paginator>> Paginator::create(const PreparedReport& report,
                                                           std::shared_ptr<const RecordList> records)
{
    if (!records)
        return data::makeError(data::ErrorCode::State, "no records");
    auto impl = std::make_unique<Impl>(report, std::move(records));
    if (auto st = impl->bind(); !st)
        return st.error();
    return std::unique_ptr<Paginator>(new Paginator(std::move(impl)));
}

// Builds a compact page, then expands it into display items.
Paginator::Step Paginator::next(DisplayPage& page, const std::atomic<bool>* cancel)
{
    CompactPage compact;
    const Step step = next(compact, cancel);
    if (step == Step::Page)
        page = expand(compact);
    return step;
}

Paginator::Step Paginator::next(CompactPage& out, const std::atomic<bool>* cancel)
{
    Impl& d = *m_impl;
    for (;;) {
        // Cancellation is checked before every band, so a long page can stop part way.
        if (cancel && cancel->load(std::memory_order_relaxed))
            return Step::Cancelled;
        if (!d.pending) {
            if (d.stage == Impl::Stage::End && !d.pageOpen)
                return d.error.reason.empty() ? Step::Done : Step::Failed;
            // When the stream ends with an error, Failed is returned and the open page is not
            // handed out. Otherwise the open page is closed. If no page was ever made, one is
            // opened and closed, so every report has at least one page.
            if (!d.nextBand(d.band)) {
                if (!d.error.reason.empty())
                    return Step::Failed;
                if (!d.pageOpen) {
                    if (d.pageNumber > 0)
                        return Step::Done;
                    d.openPage();  // no rows and no bands: still one page
                }
                d.closePage(out);
                return Step::Page;
            }
            d.pending = true;
            d.bandIsRest = false;
        }
        if (!d.pageOpen)
            d.openPage();

        const int avail = d.bodyBottom - d.y;
        // On a fresh page nothing has been placed in the body yet.
        const bool fresh = d.y == d.bodyTop;
        if (d.band.height <= avail) {
            if (d.bandIsRest)
                d.keepLoose(d.band, d.y, 0, d.band.height);
            else
                d.keep(d.band, d.y);
            d.y += d.band.height;
            d.pending = false;
            continue;
        }
        // The band would fit on an empty page, so the page is closed and the band stays pending.
        if (!fresh && d.band.height <= d.pageCapacity()) {
            d.closePage(out);  // the band waits for the next page
            return Step::Page;
        }
        // Taller than a page: the part that fits here, the rest goes on.
        const int cut = std::max(0, avail);
        bool placedSomething = false;
        for (const DisplayItem& it : d.band.items)
            if (it.y < cut)
                placedSomething = true;
        // No item starts above the cut, so a fresh page is tried before splitting.
        if (!placedSomething && !fresh) {
            d.closePage(out);
            return Step::Page;
        }
        if (!placedSomething || cut <= 0) {
            // Nothing fits even on an empty page: place it whole and let
            // the page clip it, so that layout always moves on.
            d.keepLoose(d.band, d.y, 0, d.band.height);
            d.y += d.band.height;
            d.pending = false;
            d.closePage(out);
            return Step::Page;
        }
        // Places the upper part as items; the rest is kept for the next page.
        d.keepLoose(d.band, d.y, 0, cut);
        // Keep the rest as a band of its own, its items moved up by `cut`.
        Band rest;
        rest.section = d.band.section;
        rest.height = d.band.height - cut;
        rest.texts = d.band.texts;
        for (const DisplayItem& it : d.band.items) {
            // Zero-height items exactly at the cut go to the rest, since place drops them from the
            // upper part.
            if (it.y + it.h <= cut && !(it.h == 0 && it.y == cut))
                continue;  // wholly placed
            DisplayItem r = it;
            if (it.y < cut) {
                if (it.kind != ItemKind::Text)
                    continue;  // a label or frame across the cut stays above it
                const int lh = d.report.style(it.section, it.control).lineHeight;
                // For example, a text at y 20 with line height 12 and cut 60 has 40/12 = 3 lines
                // done. The rest then starts at 0 with its remaining lines and at least their full
                // height.
                const int placed = std::max(0, (cut - it.y) / lh);
                const std::uint32_t done = std::min<std::uint32_t>(it.lineCount, static_cast<std::uint32_t>(placed));
                r.firstLine = it.firstLine + done;
                r.lineCount = it.lineCount - done;
                if (r.lineCount == 0)
                    continue;
                r.y = 0;
                r.h = std::max(static_cast<int>(r.lineCount) * lh, it.y + it.h - cut);
            } else {
                r.y = it.y - cut;
            }
            rest.items.push_back(r);
        }
        // Texts and lines are copied whole; the moved items still index into them by firstLine.
        rest.lines = d.band.lines;
        d.band = std::move(rest);
        // Makes the next page place the rest with keepLoose, as items.
        d.bandIsRest = true;
        d.closePage(out);
        return Step::Page;
    }
}

// Loose bands are copied item by item, with text and line indices renumbered for this page.
// Compact bands are laid out again from the records and their stored wraps, then placed whole.
// This calls layoutBand, which changes the paginator's grown, shift and resolvedChild.
DisplayPage Paginator::expand(const CompactPage& compact)
{
    Impl& d = *m_impl;
    DisplayPage page;
    page.number = compact.number;
    page.width = compact.width;
    page.height = compact.height;
    Band band;
    for (const PlacedBand& placed : compact.bands) {
        if (placed.loose) {
            const DisplayPage& loose = *compact.loose;
            for (std::uint32_t i = placed.parentRecord; i < placed.parentRecord + placed.childRecord; ++i) {
                DisplayItem item = loose.items[i];
                if (item.kind != ItemKind::Rect) {
                    page.texts.push_back(loose.texts[item.text]);
                    item.text = static_cast<std::uint32_t>(page.texts.size() - 1);
                }
                const std::uint32_t first = static_cast<std::uint32_t>(page.lines.size());
                for (std::uint32_t l = 0; l < item.lineCount; ++l)
                    page.lines.push_back(loose.lines[item.firstLine + l]);
                item.firstLine = first;
                page.items.push_back(item);
            }
            continue;
        }
        Context ctx;
        if (placed.parentRecord != PlacedBand::kNone) {
            ctx.parent = d.records.get();
            ctx.parentRecord = placed.parentRecord;
        }
        ctx.child = placed.child;
        ctx.childRecord = placed.childRecord;
        const std::uint32_t* stored = placed.wraps == PlacedBand::kNone ? nullptr : &compact.wraps[placed.wraps];
        d.layoutBand(placed.section, ctx, band, stored);
        d.place(band, placed.y, 0, band.height, page);
    }
    return page;
}

// Collects every page. Cancellation returns a State error "cancelled", and a failure returns the
// paginator's error.
data::Result<std::vector<DisplayPage>> layoutReport(const PreparedReport& report, const ReportRecordSource& source,
                                                    const std::atomic<bool>* cancel)
{
    auto records = source.records(report.definition().dataMember);
    if (!records)
        return records.error();
    auto paginator = Paginator::create(report, std::move(records.value()));
    if (!paginator)
        return paginator.error();
    std::vector<DisplayPage> pages;
    // Reused for every call; each finished page is moved into `pages`.
    DisplayPage page;
    for (;;) {
        switch ((*paginator)->next(page, cancel)) {
        case Paginator::Step::Page: pages.push_back(std::move(page)); break;
        case Paginator::Step::Done: return pages;
        case Paginator::Step::Cancelled: return data::makeError(data::ErrorCode::State, "cancelled");
        case Paginator::Step::Failed: return (*paginator)->error();
        }
    }
}

}  // namespace porutomu::reports
