#pragma once

#include <QWidget>

#include <vector>

#include "screens/cleanup/CleanupSheetFooter.h"

class QHBoxLayout;

namespace dravik {

// The review sheet's footer row: lays out a CleanupSheetFooter left to
// right and reports presses. Each control's object name is its
// accessibility id. A footer with the same elements in the same places is
// updated in place, so focus survives a tick or a progress report; any
// other change lays the row out anew. Main thread only.
class CleanupSheetFooterView : public QWidget {
    Q_OBJECT
public:
    explicit CleanupSheetFooterView(QWidget* parent = nullptr);

    void setFooter(const CleanupSheetFooter& footer);
    const CleanupSheetFooter& footer() const { return m_footer; }

signals:
    // Queued after the click, so the row may be laid out anew in between.
    void pressed(CleanupSheetAction action);

private:
    void rebuild();
    void apply(const CleanupSheetFooterElement& element, QWidget* widget);

    CleanupSheetFooter m_footer;
    QHBoxLayout* m_row;
    // One per element; null for spacers.
    std::vector<QWidget*> m_widgets;
    bool m_built = false;
};

}  // namespace dravik
