/*
 * Shows a long grouped list with widgets only for the rows near the viewport and the focused one.
 * setRows() works out a top and height for each heading and row, in list order, and place() then
 * matches widgets to that table: rows that leave the reach go to a spare pool, and rows that enter
 * take one from it. Scrolling, resizing, moving and showing lead back to place(). Row widgets are
 * looked up by item id, so an id must occur once in the whole list.
 */
#include "screens/views/makeroom/MakeRoomRowList.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <unordered_set>

#include "design/views/QtText.h"
#include "screens/views/makeroom/MakeRoomItemSection.h"

namespace dravik::views {

MakeRoomRowList::MakeRoomRowList(MakeRoomHover& hover, MakeRoomItemRow::Actions actions, QWidget* parent)
    : QWidget(parent), m_hover(hover), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("planRows"));
    // The height is the sum of the entries, so a layout may not stretch or squeeze it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void MakeRoomRowList::followScrolling(QAbstractScrollArea* area) {
    if (m_viewport) m_viewport->removeEventFilter(this);
    m_viewport = area ? area->viewport() : nullptr;
    if (!area) return;
    connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &MakeRoomRowList::place);
    connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, &MakeRoomRowList::place);
    m_viewport->installEventFilter(this);
    place();
}

void MakeRoomRowList::setRows(Rows rows) {
    m_rows = std::move(rows);
    // Rows are presented as the page's presentation presents them, from the two inputs they read.
    m_rowPresenter.rowsEnabled = m_rows.rowsEnabled;
    m_rowPresenter.now = m_rows.now;
    m_entries.clear();
    m_itemCount = 0;

    // Headings first: they are few and keep their widgets while their text stands.
    std::vector<std::optional<std::string>> texts;
    for (const MakeRoomRowGroup& g : m_rows.groups) texts.push_back(g.heading);
    if (texts != m_headingTexts) {
        for (MakeRoomGroupHeader* h : m_headings) delete h;
        m_headings.clear();
        for (const auto& text : texts) {
            MakeRoomGroupHeader* h = nullptr;
            if (text) {
                h = new MakeRoomGroupHeader(toQt(*text), this);
                h->show();
            }
            // A group without a heading stores null, which keeps this list in step with the groups
            // by index.
            m_headings.push_back(h);
        }
        m_headingTexts = std::move(texts);
    }

    const int rowHeight = MakeRoomItemRow::preferredHeight();
    // Entries are stacked without gaps, and -1 marks a heading. A heading 34 high over two rows of
    // 50 gives tops 0, 34 and 84 and a list height of 134.
    int top = 0;
    for (std::size_t g = 0; g < m_rows.groups.size(); ++g) {
        if (MakeRoomGroupHeader* h = m_headings[g]) {
            const int height = h->sizeHint().height();
            m_entries.push_back({static_cast<int>(g), -1, top, height});
            top += height;
        }
        const auto& items = m_rows.groups[g].items;
        for (std::size_t i = 0; i < items.size(); ++i) {
            m_entries.push_back({static_cast<int>(g), static_cast<int>(i), top, rowHeight});
            top += rowHeight;
        }
        m_itemCount += items.size();
    }
    if (top != m_height) {
        m_height = top;
        updateGeometry();
    }
    place();
}

// Only for row entries: a heading's index of -1 would become a huge position.
const ScanCandidate& MakeRoomRowList::candidate(const Entry& e) const {
    return *m_rows.groups[static_cast<std::size_t>(e.group)].items[static_cast<std::size_t>(e.index)];
}

MakeRoomItemRow* MakeRoomRowList::row(const Uuid& id) const {
    const auto it = m_shown.find(id);
    return it == m_shown.end() ? nullptr : it->second;
}

const MakeRoomRowList::Entry* MakeRoomRowList::entry(const Uuid& id) const {
    // A walk, not a map: only a focused row out of reach asks, and a map
    // rebuilt on every refresh would cost more than the rows on show.
    for (const Entry& e : m_entries)
        if (e.index >= 0 && candidate(e).id == id) return &e;
    return nullptr;
}

// Makes a row's widget wherever it is, or returns null for an unknown id. The next place() takes
// it back unless it is in reach or has focus by then.
MakeRoomItemRow* MakeRoomRowList::materialise(const Uuid& id) {
    const Entry* e = entry(id);
    return e ? acquire(*e) : nullptr;
}

QSize MakeRoomRowList::sizeHint() const { return {480, m_height}; }

QSize MakeRoomRowList::minimumSizeHint() const {
    // Measured once on a throwaway row and then shared, so that layout queries don't build a row
    // each time.
    static const int width = MakeRoomItemRow(m_hover, {}).minimumSizeHint().width();
    return {width, m_height};
}

void MakeRoomRowList::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void MakeRoomRowList::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    place();
}

void MakeRoomRowList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    place();
}

bool MakeRoomRowList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_viewport && event->type() == QEvent::Resize) place();
    return QWidget::eventFilter(watched, event);
}

// The band of the list whose rows are widgets: the part in the viewport
// and one viewport's height on either side, so scrolling and tabbing find
// their next rows ready.
QRect MakeRoomRowList::reach() const {
    const QWidget* port = m_viewport ? m_viewport.data() : window();
    // mapFrom() needs an ancestor; without one the whole list counts as in reach.
    if (!port || !port->isAncestorOf(this)) return rect();
    const QRect visible(mapFrom(port, QPoint(0, 0)), port->size());
    // A viewport 600 high at offset 1000 sees 1000 to 1599, and the reach becomes 400 to 2199, cut
    // to the list.
    return visible.adjusted(0, -port->height(), 0, port->height()).intersected(rect());
}

MakeRoomItemRow* MakeRoomRowList::acquire(const Entry& e) {
    const ScanCandidate& c = candidate(e);
    MakeRoomItemRow* r = row(c.id);
    if (!r) {
        if (!m_spare.empty()) {
            r = m_spare.back();
            m_spare.pop_back();
        } else {
            r = new MakeRoomItemRow(m_hover, m_actions, this);
        }
        m_shown.emplace(c.id, r);
    }
    const MakeRoomRowGroup& g = m_rows.groups[static_cast<std::size_t>(e.group)];
    // Applied to rows already shown too, since setRows() may have changed what they present or
    // where they stand.
    r->setItem(c, m_rowPresenter.row(g, static_cast<std::size_t>(e.index)));
    r->setGeometry(0, e.top, width(), e.height);
    r->show();
    return r;
}

void MakeRoomRowList::release(MakeRoomItemRow* r) {
    r->hide();
    r->clearItem();
    m_spare.push_back(r);
}

void MakeRoomRowList::place() {
    // Hidden, nothing is in sight: rows are made when the list shows.
    if (m_placing || !isVisible()) return;
    // Moving and showing widgets can raise events that lead back here; the flag turns such calls
    // away.
    m_placing = true;
    for (std::size_t g = 0; g < m_headings.size(); ++g) {
        MakeRoomGroupHeader* h = m_headings[g];
        if (!h) continue;
        const auto at = std::find_if(m_entries.begin(), m_entries.end(),
                                     [g](const Entry& e) { return e.index < 0 && e.group == static_cast<int>(g); });
        if (at != m_entries.end()) h->setGeometry(0, at->top, width(), at->height);
    }

    // The rows in reach, and the focused one wherever it is.
    const QRect band = reach();
    // The entries are sorted by top, which the binary search needs. With rows of 50, no headings
    // and a reach of 400 to 2199, it picks rows 8 to 43.
    const auto first = std::partition_point(m_entries.begin(), m_entries.end(),
                                            [&](const Entry& e) { return e.top + e.height <= band.top(); });
    const auto last = std::partition_point(first, m_entries.end(), [&](const Entry& e) { return e.top <= band.bottom(); });
    const Entry* focused = nullptr;
    // Hiding the focused row would send the focus elsewhere, so it keeps its widget even far out
    // of reach.
    if (auto* f = qobject_cast<MakeRoomItemRow*>(QApplication::focusWidget()); f && f->parentWidget() == this)
        focused = entry(f->id());

    std::unordered_set<Uuid> wanted;
    for (auto e = first; e != last; ++e)
        if (e->index >= 0) wanted.insert(candidate(*e).id);
    if (focused) wanted.insert(candidate(*focused).id);
    // Rows are released before any is acquired, so the ones just freed are reused in this pass.
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        if (wanted.contains(it->first)) {
            ++it;
        } else {
            release(it->second);
            it = m_shown.erase(it);
        }
    }
    QWidget* previous = nullptr;
    for (auto e = first; e != last; ++e) {
        if (e->index < 0) continue;
        MakeRoomItemRow* r = acquire(*e);
        // Tab walks the rows in list order, whichever widget each one reuses.
        if (previous) QWidget::setTabOrder(previous, r);
        previous = r;
    }
    // The focused row may lie outside the loop above; inside it, this only applies the same values
    // again.
    if (focused) acquire(*focused);
    m_placing = false;
}

}  // namespace dravik::views
