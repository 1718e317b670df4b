/*
 * Paginates a report page by page: BandSequence supplies body bands, BandLayout lays each one into
 * Impl::band, and decidePlacement chooses whether it fits, moves to the next page or is split at a
 * cut. openPage places the report header (first page only) and the page header, then fixes the
 * body's top and bottom; closePage adds the page footer and hands the page out. Impl keeps all the
 * state between next() calls: the pending band, the y cursor and the open page.
 */
#include "reports/layout/layout.h"

#include <algorithm>

#include "reports/layout/band_layout.h"
#include "reports/layout/band_sequence.h"
#include "reports/layout/placement.h"
#include "reports/model/field_binding.h"

namespace porutomu::reports {

struct Paginator::Impl {
    const PreparedReport& report;
    const ReportDefinition& def;
    std::shared_ptr<const RecordList> records;
    SectionRoles roles;
    FieldBinding binding;
    // bands and sequence hold references to the binding member, which is declared above them so it
    // is built first. Reordering these fields would hand them an unbuilt binding.
    BandLayout bands;
    BandSequence sequence;

    // The page being filled.
    CompactPage page;
    bool pageOpen = false;
    int pageNumber = 0;
    int y = 0;
    int bodyTop = 0;
    int bodyBottom = 0;
    // The band waiting to be placed: a whole band, or what is left of a
    // split one (kept as drawn, since its records no longer describe it).
    LaidOutBand band;
    // pending means band holds a laid-out band that is not yet on a page. bandIsRest marks it as a
    // remainder from restBelow, whose items are already shifted.
    bool pending = false;
    bool bandIsRest = false;
    LaidOutBand scratch;
    bool finished = false;
    // An empty reason means no failure: next() uses it to tell Done from Failed once finished is
    // set.
    data::Error error{data::ErrorCode::State, {}};

    Impl(const PreparedReport& r, std::shared_ptr<const RecordList> recs, FieldBinding b)
        : report(r), def(r.definition()), records(std::move(recs)), roles(SectionRoles::of(def)), binding(std::move(b)),
          bands(r, binding), sequence(def, *records, binding.childMember())
    {}

    // Lays out the next body band into `band`; false at the end or on failure.
    bool takeNextBand();
    void openPage();
    void closePage(CompactPage& out);
    Step fail(data::Error e)
    {
        error = std::move(e);
        finished = true;
        return Step::Failed;
    }
    // The body of the next page, which has no report header. A page
    // header that grew leaves less: from any page but the first, no more
    // than this page's body, so that no band waits for a page that never
    // comes.
    int nextPageBody() const
    {
        const int header = roles.pageHeader ? def.sections[*roles.pageHeader].height : 0;
        const int footer = roles.pageFooter ? def.sections[*roles.pageFooter].height : 0;
        const int body = report.pageHeight() - def.topMargin - def.bottomMargin - header - footer;
        // For example, page height 16838, margins 1000 each, header 500 and footer 300 give a body
        // of 14038. Past the first page, if the header grew so that this body is 13500, 13500 is
        // returned.
        return pageNumber > 1 ? std::min(body, bodyBottom - bodyTop) : body;
    }
};

void Paginator::Impl::openPage()
{
    page = CompactPage{};
    page.number = ++pageNumber;
    page.width = report.pageWidth();
    page.height = report.pageHeight();
    pageOpen = true;
    y = def.topMargin;
    // The sequence has already handed out the band that will go first on this page, so the page
    // header shows that band's record.
    const BandRecords current = sequence.pageRecords();
    for (const auto section : {pageNumber == 1 ? roles.reportHeader : std::nullopt, roles.pageHeader}) {
        if (!section)
            continue;
        // scratch is used because band may hold the pending band.
        bands.layout(*section, current, scratch);
        keepBand(page, scratch, y);
        // The laid-out height includes growth, so a grown header lowers bodyTop.
        y += scratch.height;
    }
    bodyTop = y;
    bodyBottom =
        report.pageHeight() - def.bottomMargin - (roles.pageFooter ? def.sections[*roles.pageFooter].height : 0);
}

void Paginator::Impl::closePage(CompactPage& out)
{
    if (roles.pageFooter) {
        // These are the records of the last band handed out, which after a NextPage is the pending
        // band that goes on the following page.
        bands.layout(*roles.pageFooter, sequence.pageRecords(), scratch);
        keepBand(page, scratch, bodyBottom);
    }
    out = std::move(page);
    page = CompactPage{};
    pageOpen = false;
}

Paginator::Paginator(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
Paginator::~Paginator() = default;

const data::Error& Paginator::error() const { return m_impl->error; }
// A page that is still open has a number but is not done.
int Paginator::pagesDone() const { return m_impl->pageNumber - (m_impl->pageOpen ? 1 : 0); }

data::Result<std::unique_ptr<Paginator>> Paginator::create(const PreparedReport& report,
                                                           std::shared_ptr<const RecordList> records)
{
    if (!records)
        return data::makeError(data::ErrorCode::State, "no records");
    const ReportDefinition& def = report.definition();
    if (!findSection(def, SectionKind::Detail))
        return data::makeError(data::ErrorCode::Semantic, "the report " + def.name + " has no Detail section");
    auto binding = FieldBinding::bind(def, *records);
    if (!binding)
        return binding.error();
    auto impl = std::make_unique<Impl>(report, std::move(records), std::move(binding.value()));
    return std::unique_ptr<Paginator>(new Paginator(std::move(impl)));
}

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
        // Cancel is checked before finished, so a cancelled caller gets Cancelled even after the
        // end.
        if (cancel && cancel->load(std::memory_order_relaxed))
            return Step::Cancelled;
        if (d.finished)
            return d.error.reason.empty() ? Step::Done : Step::Failed;
        if (!d.pending) {
            auto next = d.sequence.next();
            if (!next)
                return d.fail(next.error());
            // At the end the open page is closed and returned. If no page was ever opened, one is
            // opened so the report has a page; otherwise the call returns Done.
            if (!next.value()) {
                d.finished = true;
                if (!d.pageOpen) {
                    if (d.pageNumber > 0)
                        return Step::Done;
                    d.openPage();  // a report without body bands still has its page
                }
                d.closePage(out);
                return Step::Page;
            }
            const BandRef& ref = *next.value();
            // BandLayout::layout requires the child list to be resolved in the binding first.
            if (ref.records.child)
                if (auto st = d.binding.resolveChildren(*ref.records.child); !st)
                    return d.fail(st.error());
            d.bands.layout(ref.section, ref.records, d.band);
            d.pending = true;
            d.bandIsRest = false;
        }
        if (!d.pageOpen)
            d.openPage();

        // This is the room left on this page, the body of the next page, and whether nothing has
        // been placed in this body yet.
        const PageRoom room{d.bodyBottom - d.y, d.nextPageBody(), d.y == d.bodyTop};
        std::vector<int> cuts;
        if (placementNeedsCuts(d.band.height, room))
            cuts = d.bands.cutPositions(d.band);
        const Placement placement = decidePlacement(d.band.height, cuts, room);
        switch (placement.outcome) {
        case PlacementOutcome::FitsHere:
            // A rest band cannot be laid out again from its records, so its items are kept as they
            // stand.
            if (d.bandIsRest)
                keepPart(d.page, d.bands, d.band, d.y, d.band.height);
            else
                keepBand(d.page, d.band, d.y);
            d.y += d.band.height;
            d.pending = false;
            // The band is placed, so the loop takes the next band within the same call.
            continue;
        // The band stays pending and is placed on the page the next call opens.
        case PlacementOutcome::NextPage: d.closePage(out); return Step::Page;
        case PlacementOutcome::SplitAtCut:
        case PlacementOutcome::ClippedOnEmptyPage:
            // What reaches below the page's body is left off it.
            keepPart(d.page, d.bands, d.band, d.y, std::min(placement.cut, room.left));
            // A cut short of the band's height leaves a remainder as the new pending band;
            // otherwise the whole band is consumed.
            if (placement.cut < d.band.height) {
                d.band = d.bands.restBelow(d.band, placement.cut);
                d.bandIsRest = true;
            } else {
                d.pending = false;
            }
            d.closePage(out);
            return Step::Page;
        }
    }
}

DisplayPage Paginator::expand(const CompactPage& compact)
{
    // The records are the shared list Impl keeps alive, so any page this paginator made can be
    // expanded later.
    return expandPage(compact, m_impl->bands, *m_impl->records);
}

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
    DisplayPage page;
    for (;;) {
        switch ((*paginator)->next(page, cancel)) {
        // The moved-from page is reused and is overwritten by the next call to next().
        case Paginator::Step::Page: pages.push_back(std::move(page)); break;
        case Paginator::Step::Done: return pages;
        case Paginator::Step::Cancelled: return data::makeError(data::ErrorCode::State, "cancelled");
        case Paginator::Step::Failed: return (*paginator)->error();
        }
    }
}

}  // namespace porutomu::reports
