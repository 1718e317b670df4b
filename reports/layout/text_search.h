// Finding text in laid-out pages, without widgets. Matching ignores case
// and the width of characters: the pattern and the text are both folded to
// compatibility form (NFKC: ｱｰﾃｨｽﾄ becomes アーティスト, ＡＢＣ becomes
// ABC) and then case-folded, and every hit is mapped back to the original
// characters it covers.
#pragma once

#include <QString>
#include <vector>

#include "reports/layout/display_list.h"

namespace porutomu::reports {

// A range of UTF-16 code units of an original (unfolded) text.
struct TextHit {
    int start = 0;
    int length = 0;
    friend bool operator==(const TextHit&, const TextHit&) = default;
};

// A text folded for matching, with for every folded code unit the range of
// the original it stands for.
struct FoldedText {
    QString text;
    std::vector<int> from;  // original start of the cluster each unit came from
    std::vector<int> to;    // original end of that cluster
};

// NFKC plus case folding, cluster by cluster: a character together with the
// marks that compose onto it (ｶﾞ is one cluster) folds as one unit.
FoldedText foldForSearch(const QString& text);

class SearchPattern {
public:
    SearchPattern() = default;
    explicit SearchPattern(const QString& pattern);

    bool empty() const { return m_folded.isEmpty(); }
    const QString& text() const { return m_text; }

    // Every hit in `text`, left to right, not overlapping.
    std::vector<TextHit> findIn(const QString& text) const;

private:
    QString m_text;
    QString m_folded;
};

// A hit on a page: a range of one line of one drawn text.
struct PageHit {
    int item = 0;   // index into DisplayPage::items
    int line = 0;   // line of that item
    int start = 0;  // within the line
    int length = 0;
    friend bool operator==(const PageHit&, const PageHit&) = default;
};

// The hits on `page` in drawing order, line by line. A hit never spans two
// lines: each laid-out line is matched on its own.
std::vector<PageHit> findInPage(const DisplayPage& page, const SearchPattern& pattern);

}  // namespace porutomu::reports
