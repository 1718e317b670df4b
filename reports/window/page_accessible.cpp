/*
 * Gives the page view, and combo boxes with an accessible name, their own accessibility interfaces
 * through a factory installed once. The page view offers the page in view as read-only text.
 * pageTextOf rebuilds it on every request from the view's lines in copy order, recording where
 * each line starts. Selections map between whole lines of the view and ranges of that text.
 * notifyPageTurned and notifySelectionChanged send name, text and selection events while
 * accessibility is active, and pageViewName builds the name read for the page in view.
 */
#include "reports/window/page_accessible.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <mutex>

#include "reports/window/page_view.h"

namespace porutomu::reports {
namespace {

// The text of the page in view as assistive technology reads it: the lines
// in reading order, as they are copied, and where each starts in it.
struct PageText {
    // -1 until it is filled from a view.
    int page = -1;
    std::vector<PageLine> lines;
    std::vector<int> starts;
    QString text;

    // The line holding `offset` (the line break after a line counts as its).
    int lineAt(int offset) const
    {
        for (std::size_t i = lines.size(); i-- > 0;)
            if (offset >= starts[i])
                return static_cast<int>(i);
        return lines.empty() ? -1 : 0;
    }
    // The range of `line` in the text, or nothing when it is not on this page.
    std::optional<std::pair<int, int>> rangeOf(const PageLine& line) const
    {
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].item == line.item && lines[i].line == line.line)
                return std::pair{starts[i], starts[i] + static_cast<int>(lines[i].text.size())};
        return std::nullopt;
    }
};

PageText pageTextOf(PageView& view)
{
    PageText t;
    t.page = view.currentPage();
    t.lines = view.linesOfPage(t.page);
    t.text = copiedText(t.lines);
    int at = 0;
    for (const PageLine& line : t.lines) {
        t.starts.push_back(at);
        // Each line counts one more character: lines "abc" and "de" start at 0 and 4.
        at += static_cast<int>(line.text.size()) + 1;  // and its tab or line break
    }
    return t;
}

// The selected lines of the page in view as ranges of its text.
std::vector<std::pair<int, int>> selectionRanges(PageView& view, const PageText& text)
{
    std::vector<std::pair<int, int>> ranges;
    // A selection on a page other than the one in view gives no ranges.
    if (view.selectionPage() != text.page)
        return ranges;
    for (const PageLine& line : view.selection())
        if (auto range = text.rangeOf(line))
            ranges.push_back(*range);
    return ranges;
}

class PageViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit PageViewAccessible(PageView* view) : QAccessibleWidget(view, QAccessible::Document) {}

    PageView& view() const { return *static_cast<PageView*>(widget()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The text interface is this same object.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            ReportDocument& document = view().document();
            // currentPage is 0-based; the name reads it 1-based.
            return pageViewName(view().currentPage() + 1, document.pageCount(), document.paginating());
        }
        // The name holds the page position, so the widget's accessible name is offered as its
        // description.
        case QAccessible::Description: return view().accessibleName();
        default: return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    // The text interface: the page in view.
    void selection(int index, int* start, int* end) const override
    {
        // Nothing is cached: each call rebuilds the page text, so it follows page turns.
        const auto ranges = selectionRanges(view(), pageTextOf(view()));
        if (index < 0 || index >= static_cast<int>(ranges.size())) {
            *start = *end = 0;
            return;
        }
        std::tie(*start, *end) = ranges[static_cast<std::size_t>(index)];
    }
    int selectionCount() const override { return static_cast<int>(selectionRanges(view(), pageTextOf(view())).size()); }
    // Selections are whole lines: asked for a range, the lines it touches.
    void addSelection(int start, int end) override
    {
        const PageText t = pageTextOf(view());
        // A selection on another page is replaced rather than added to.
        std::vector<PageLine> lines = view().selectionPage() == t.page ? view().selection() : std::vector<PageLine>{};
        for (std::size_t i = 0; i < t.lines.size(); ++i) {
            const int lineEnd = t.starts[i] + static_cast<int>(t.lines[i].text.size());
            if (t.starts[i] < std::max(end, start + 1) && lineEnd >= start &&
                std::find(lines.begin(), lines.end(), t.lines[i]) == lines.end())
                lines.push_back(t.lines[i]);
        }
        // The view gets the lines in reading order, by row and then from the left, whatever order
        // they were added in.
        std::stable_sort(lines.begin(), lines.end(), [](const PageLine& a, const PageLine& b) {
            return a.row != b.row ? a.row < b.row : a.box.left() < b.box.left();
        });
        view().setSelection(t.page, std::move(lines));
    }
    // Any index clears the whole selection.
    void removeSelection(int) override { view().clearSelection(); }
    void setSelection(int, int start, int end) override
    {
        view().clearSelection();
        addSelection(start, end);
    }
    int cursorPosition() const override
    {
        const auto ranges = selectionRanges(view(), pageTextOf(view()));
        // The caret is reported at the start of the first selected range, or at 0.
        return ranges.empty() ? 0 : ranges.front().first;
    }
    void setCursorPosition(int) override {}  // read-only text: no caret
    QString text(int start, int end) const override
    {
        const QString all = pageTextOf(view()).text;
        // An end out of range means the end of the text and start is clamped to 0..end: text(-5,
        // 100) on 10 characters gives all 10.
        if (end < 0 || end > all.size())
            end = static_cast<int>(all.size());
        start = std::clamp(start, 0, end);
        return all.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(pageTextOf(view()).text.size()); }
    // The box of the line holding the character: lines are what the view
    // selects, and the line's characters are not measured here.
    QRect characterRect(int offset) const override
    {
        const PageText t = pageTextOf(view());
        const int line = t.lineAt(offset);
        if (line < 0)
            return {};
        const QRect onView =
            view().onViewport(t.page, QRectF(t.lines[static_cast<std::size_t>(line)].box)).toAlignedRect();
        // The box is mapped from page to viewport, then to screen coordinates.
        return QRect(view().viewport()->mapToGlobal(onView.topLeft()), onView.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        // -1 when the point is not on the page in view or lies between lines; otherwise the offset
        // where the line under it starts.
        const auto at = view().pageAt(view().viewport()->mapFromGlobal(point));
        const PageText t = pageTextOf(view());
        if (!at || at->first != t.page)
            return -1;
        for (std::size_t i = 0; i < t.lines.size(); ++i)
            if (t.lines[i].box.contains(at->second))
                return t.starts[i];
        return -1;
    }
    void scrollToSubstring(int, int) override {}  // the text is the page in view already
    QString attributes(int, int* start, int* end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }
};

// Qt names a combo box by its value on Linux (its label is meant to name
// it through a relation); this one is named by its accessible name, and
// its value is its text.
class NamedComboBoxAccessible : public QAccessibleWidget {
public:
    explicit NamedComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    QComboBox& box() const { return *static_cast<QComboBox*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: return box().accessibleName();
        case QAccessible::Value: return box().currentText();
        default: return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // Expanded while the popup list is visible.
        s.expanded = box().view() && box().view()->isVisible();
        s.editable = box().isEditable();
        return s;
    }
    QStringList actionNames() const override
    {
        // Showing the popup is offered first, ahead of the widget's own actions.
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& name) override
    {
        if (name == showMenuAction())
            box().showPopup();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* interfaceFor(const QString&, QObject* object)
{
    // Returning null for other objects leaves them to Qt's default interfaces; a combo box with no
    // accessible name keeps Qt's own.
    if (auto* view = qobject_cast<PageView*>(object))
        return new PageViewAccessible(view);
    if (auto* box = qobject_cast<QComboBox*>(object); box && !box->accessibleName().isEmpty())
        return new NamedComboBoxAccessible(box);
    return nullptr;
}

}  // namespace

void installAccessibleInterfaces()
{
    static std::once_flag once;
    // The factory is registered once, however many times this is called.
    std::call_once(once, [] { QAccessible::installFactory(interfaceFor); });
}

QString pageViewName(int current, int total, bool counting)
{
    // Checked first, so an empty document reads as having no pages even while pages are still
    // being counted. For example (3, 10, false) gives "10 ページ中 3 ページ目".
    if (total == 0)
        return QStringLiteral("ページはありません");
    if (counting)
        return QStringLiteral("%1 ページ目 (ページ数を数えています)").arg(current);
    return QStringLiteral("%1 ページ中 %2 ページ目").arg(total).arg(current);
}

void notifyPageTurned(PageView& view)
{
    // Without assistive technology, the page text is not rebuilt.
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent named(&view, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&named);
    // Announced as the whole page text inserted at offset 0, with no old text.
    QAccessibleTextUpdateEvent text(&view, 0, QString(), pageTextOf(view).text);
    QAccessible::updateAccessibility(&text);
}

void notifySelectionChanged(PageView& view)
{
    if (!QAccessible::isActive())
        return;
    const PageText t = pageTextOf(view);
    const auto ranges = selectionRanges(view, t);
    // Only the first selected range is reported; with none, 0 to 0.
    QAccessibleTextSelectionEvent event(&view, ranges.empty() ? 0 : ranges.front().first,
                                        ranges.empty() ? 0 : ranges.front().second);
    QAccessible::updateAccessibility(&event);
}

}  // namespace porutomu::reports
