// Find in a report document: every hit of a pattern on every page, the
// pages still being paginated included. Pages are scanned in short slices
// from the event loop, as they are laid out, so typing never waits for a
// long report; stepping past the last hit found so far lays out pages
// ahead until the next one turns up.
#pragma once

#include <QObject>
#include <QRectF>
#include <QTimer>
#include <span>
#include <vector>

#include "reports/text_search.h"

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
    // True while pages remain to be scanned or laid out.
    bool searching() const;
    // "n / total"; the total ends in "…" while the search goes on.
    QString status() const;

    // The next hit (F3), wrapping to the first after the last one; the
    // previous one (Shift+F3), wrapping to the last of the whole report.
    // False when there is no hit at all.
    bool next();
    bool previous();
    // Scans every page laid out so far at once.
    void scanNow();

    static constexpr int kSliceMs = 25;

signals:
    void hitsChanged();              // hits were added or dropped
    void currentChanged(int index);  // the current hit moved, -1: none

private:
    void restart();
    void scanSlice();
    void scanPage(int index);
    void pickFirst();
    void setCurrent(int index);

    ReportDocument& m_document;
    SearchPattern m_pattern;
    std::vector<FoundHit> m_hits;
    int m_scanned = 0;  // pages scanned, from the first
    int m_current = -1;
    int m_fromPage = 0;
    QTimer m_timer;
};

}  // namespace porutomu::reports

namespace porutomu::reports {

class PreparedReport;

// Where a hit is drawn on its page, in twips: the line's box, from the
// advance of the text before the hit to the end of the hit.
QRectF hitRect(const PreparedReport& report, const DisplayPage& page, const PageHit& hit);

}  // namespace porutomu::reports
