/*
 * Keeps laid-out pages small until they are drawn, then rebuilds their display lists. keepBand
 * records a whole band by its section, its records and copies of the shaped lines of its boxes.
 * keepPart draws the piece of a split band into a scratch page and stores the drawn items as a
 * BandPart, tagged with how many bands were kept before it. expandPage lays each kept band out
 * again from its records, with the stored lines so that no text is measured. It places each band
 * at its kept y and slips each part in before the band it was tagged with.
 */
#include "reports/layout/page_store.h"

namespace porutomu::reports {
void keepBand(CompactPage& page, const LaidOutBand& band, int atY)
{
    if (band.items.empty())
        return;  // an empty band only takes its height
    KeptBand kept;
    kept.section = band.section;
    kept.y = atY;
    kept.hasParentRecord = band.records.parent != nullptr;
    kept.parentRecord = static_cast<std::uint32_t>(band.records.parentRecord);
    kept.childList = band.records.child;
    kept.childRecord = static_cast<std::uint32_t>(band.records.childRecord);
    // Taken before this band's boxes are appended, so [firstWrapped, firstWrapped + wrappedCount)
    // covers exactly them.
    kept.firstWrapped = static_cast<std::uint32_t>(page.wrappedBoxes.size());
    kept.wrappedCount = static_cast<std::uint16_t>(band.shapedBoxes.size());
    // Each entry indexes band.items; that item's lines are copied to the page and the box's
    // firstLine is rebased to their new place in page.wrappedLines.
    for (const std::uint16_t control : band.shapedBoxes) {
        const DisplayItem& item = band.items[control];
        WrappedBox box;
        box.control = control;
        box.firstLine = static_cast<std::uint32_t>(page.wrappedLines.size());
        box.lineCount = item.lineCount;
        page.wrappedLines.insert(page.wrappedLines.end(), band.lines.begin() + item.firstLine,
                                 band.lines.begin() + item.firstLine + item.lineCount);
        page.wrappedBoxes.push_back(box);
    }
    page.bands.push_back(kept);
}

void keepPart(CompactPage& page, const BandLayout& layout, const LaidOutBand& band, int atY, int bottom)
{
    DisplayPage drawn;
    layout.place(band, atY, bottom, drawn);
    if (drawn.items.empty())
        return;
    BandPart part;
    // The count of bands kept so far, so expansion draws this part before whichever band is kept
    // next, or after all bands if none follows.
    part.beforeBand = static_cast<std::uint32_t>(page.bands.size());
    part.items = std::move(drawn.items);
    part.texts = std::move(drawn.texts);
    part.lines = std::move(drawn.lines);
    // Allocated on first use, so a page with no split band carries only a null pointer.
    if (!page.parts)
        page.parts = std::make_unique<std::vector<BandPart>>();
    page.parts->push_back(std::move(part));
}

DisplayPage expandPage(const CompactPage& compact, BandLayout& layout, const RecordList& records)
{
    DisplayPage page;
    page.number = compact.number;
    page.width = compact.width;
    page.height = compact.height;
    static const std::vector<BandPart> kNoParts;
    const std::vector<BandPart>& parts = compact.parts ? *compact.parts : kNoParts;
    std::size_t nextPart = 0;
    // nextPart only moves forward: each call emits every part not yet drawn whose beforeBand is at
    // most `band`, rebasing its text and line indices onto the page's vectors; a Rect item keeps
    // no text index.
    const auto partsBefore = [&](std::size_t band) {
        for (; nextPart < parts.size() && parts[nextPart].beforeBand <= band; ++nextPart) {
            const BandPart& part = parts[nextPart];
            for (DisplayItem item : part.items) {
                if (item.kind != ItemKind::Rect) {
                    page.texts.push_back(part.texts[item.text]);
                    item.text = static_cast<std::uint32_t>(page.texts.size() - 1);
                }
                const auto first = part.lines.begin() + item.firstLine;
                item.firstLine = static_cast<std::uint32_t>(page.lines.size());
                page.lines.insert(page.lines.end(), first, first + item.lineCount);
                page.items.push_back(item);
            }
        }
    };

    LaidOutBand band;
    for (std::size_t i = 0; i < compact.bands.size(); ++i) {
        partsBefore(i);
        const KeptBand& kept = compact.bands[i];
        BandRecords current;
        if (kept.hasParentRecord) {
            current.parent = &records;
            current.parentRecord = kept.parentRecord;
        }
        current.child = kept.childList;
        current.childRecord = kept.childRecord;
        const StoredLines stored{
            std::span<const WrappedBox>(compact.wrappedBoxes).subspan(kept.firstWrapped, kept.wrappedCount),
            compact.wrappedLines};
        // The stored lines stand in for measuring; `band` is reused from one kept band to the
        // next.
        layout.layout(kept.section, current, band, &stored);
        // A bottom of band.height places the whole band at the y it was kept at.
        layout.place(band, kept.y, band.height, page);
    }
    // Parts kept after the last band (beforeBand == bands.size()) are drawn last.
    partsBefore(compact.bands.size());
    return page;
}

}  // namespace porutomu::reports
