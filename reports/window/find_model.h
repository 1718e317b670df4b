// Find in a report document: every hit of a pattern on every page, the
// pages still being paginated included. Pages are scanned in short slices
// from the event loop, as they are laid out, so typing never waits for a
// long report. A step that needs pages not scanned yet (past the last hit
// found so far, or back around to the last hit of the report) goes on in
// the same slices, laying out pages ahead, until it lands or is cancelled:
// the window answers all along.
#pragma once

#include <QObject>
#include <QRectF>
#include <QTimer>
#include <span>
#include <vector>

#include "reports/layout/text_search.h"

namespace porutomu::reports {

class ReportDocument;

struct FoundHit {
    int page = 0;  // 0-based
    PageHit at;
};

class FindModel : public QObject {
    Q_OBJECT
public:
    // `document` outlives the model.
    explicit FindModel(ReportDocument& document, QObject* parent = nullptr);

    // Starts a new search; the current hit becomes the first one on or
    // after page `fromPage` (0-based) once it is found.
    void setPattern(const QString& pattern, int fromPage = 0);
    const QString& pattern() const { return m_pattern.text(); }

    const std::vector<FoundHit>& hits() const { return m_hits; }
    // The hits on one page, in drawing order.
    std::span<const FoundHit> hitsOnPage(int page) const;
    int current() const { return m_current; }  // index into hits(), -1: none
    // True while pages remain to be scanned or laid out (and the search was
    // not cancelled).
    bool searching() const;
    // True while a step waits for its hit to be found.
    bool stepping() const { return m_goal != Goal::None; }
    bool cancelled() const { return m_cancelled; }
    // Pages scanned so far, from the first.
    int scannedPages() const { return m_scanned; }
    // "n / total"; the total ends in "…" while the search goes on.
    QString status() const;
    // How far the search has got, "（scanned / laid out ページ）", or that it
    // was cancelled; empty once it has ended.
    QString progress() const;

    // The next hit (F3), wrapping to the first after the last one; the
    // previous one (Shift+F3), wrapping to the last of the whole report.
    // Each searches for one slice at once: true when it moved within it;
    // otherwise the step goes on in the background (stepping()) and moves
    // the current hit when it lands. False at once with no pattern.
    bool next();
    bool previous();
    // Stops the search and any step waiting for it; the hits found so far
    // stay. A new pattern or step searches again.
    void cancel();
    // Scans every page laid out so far at once.
    void scanNow();

    // Short enough that the document's own pagination slice and this one,
    // run back to back, leave the window answering within 50 ms.
    static constexpr int kSliceMs = 20;
    // A slice does at least one page whatever its length: 0 makes it one
    // page exactly, which lets a test watch a search go on.
    void setSliceMs(int ms) { m_sliceMs = ms; }

signals:
    void hitsChanged();              // hits were added or dropped
    void currentChanged(int index);  // the current hit moved, -1: none
    void progressed();               // more pages were scanned

private:
    enum class Goal { None, Next, Previous };

    void restart();
    void scanSlice();
    // Scans pages for up to `ms`, and for a waiting step lays out pages
    // ahead of the document's own pagination.
    void work(int ms);
    // Moves the current hit when the waiting step can land; true when it moved.
    bool settle();
    // F3 and Shift+F3: one slice now, the rest from the event loop.
    bool step(Goal goal);
    bool stepCanLand() const;
    void scanPage(int index);
    void pickFirst();
    void setCurrent(int index);

    ReportDocument& m_document;
    SearchPattern m_pattern;
    std::vector<FoundHit> m_hits;
    int m_scanned = 0;  // pages scanned, from the first
    int m_current = -1;
    int m_fromPage = 0;
    Goal m_goal = Goal::None;
    bool m_goalFresh = false;  // the step was asked before any hit was current
    bool m_cancelled = false;
    int m_sliceMs = kSliceMs;
    QTimer m_timer;
};

}  // namespace porutomu::reports

namespace porutomu::reports {

class PreparedReport;

// Where a hit is drawn on its page, in twips: the line's box, from the
// advance of the text before the hit to the end of the hit.
QRectF hitRect(const PreparedReport& report, const DisplayPage& page, const PageHit& hit);

}  // namespace porutomu::reports
