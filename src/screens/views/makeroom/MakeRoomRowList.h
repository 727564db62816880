#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "screens/makeroom/MakeRoomPresentation.h"
#include "screens/views/makeroom/MakeRoomItemRow.h"

class QAbstractScrollArea;

namespace dravik::views {

class MakeRoomGroupHeader;

// The rows of one plan panel: group headings and item rows stacked at
// fixed heights, as tall as all of them. Only the rows in or near the
// scroll area's viewport are widgets, kept by candidate id while in reach
// and recycled out of it, so a plan of thousands costs the rows on screen.
// The focused row is kept wherever it is; the materialised rows follow
// each other in the tab chain in list order.
//
// Threads: main thread only. The hover outlives the list; the plan held in
// Rows keeps the groups' candidates alive.
class MakeRoomRowList : public QWidget {
    Q_OBJECT
public:
    struct Rows {
        std::shared_ptr<const MakeRoomPlan> plan;
        std::vector<MakeRoomRowGroup> groups;
        bool rowsEnabled = true;
        Date now;
    };

    MakeRoomRowList(MakeRoomHover& hover, MakeRoomItemRow::Actions actions, QWidget* parent = nullptr);

    // The scroll area whose viewport decides which rows are widgets.
    void followScrolling(QAbstractScrollArea* area);
    // Rows on show keep their widgets; headings are rebuilt only when they change.
    void setRows(Rows rows);
    // The widget of a listed row, or null while it is out of reach.
    MakeRoomItemRow* row(const Uuid& id) const;
    // Makes the row of `id` a widget even out of reach; null when not listed.
    MakeRoomItemRow* materialise(const Uuid& id);
    std::size_t itemCount() const { return m_itemCount; }
    std::size_t materialisedCount() const { return m_shown.size(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        int group = 0;
        int index = -1;  // -1: the group's heading
        int top = 0;
        int height = 0;
    };

    void place();
    MakeRoomItemRow* acquire(const Entry& entry);
    void release(MakeRoomItemRow* row);
    const ScanCandidate& candidate(const Entry& e) const;
    const Entry* entry(const Uuid& id) const;
    QRect reach() const;

    MakeRoomHover& m_hover;
    MakeRoomItemRow::Actions m_actions;
    // The followed area's viewport, never the area itself: the list may be
    // placed again while the area is being destroyed.
    QPointer<QWidget> m_viewport;
    Rows m_rows;
    MakeRoomPresentation m_rowPresenter;  // only its rows' inputs are set
    std::vector<Entry> m_entries;
    std::size_t m_itemCount = 0;
    int m_height = 0;
    std::vector<std::optional<std::string>> m_headingTexts;
    std::vector<MakeRoomGroupHeader*> m_headings;  // one per group with a heading, else null
    std::unordered_map<Uuid, MakeRoomItemRow*> m_shown;
    std::vector<MakeRoomItemRow*> m_spare;
    bool m_placing = false;
};

}  // namespace dravik::views
