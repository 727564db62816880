#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>

#include "diskmap/OverviewStorageInventory.h"
#include "storage/OverviewRowPresentation.h"

class QAbstractButton;

namespace dravik {

class HoverPillText;
class OverviewRowBar;

// One storage area in a 50-point line: symbol, title, relative bar, size,
// change and chevron; compact below 535 points. A click (or Space, or the
// accessibility default action) selects the area; a meaningful change
// leads to the Story through its pill and through the row's custom
// accessibility action. Assistive technologies see one button.
class OverviewStorageCategoryRow : public QWidget {
    Q_OBJECT
public:
    struct Content {
        OverviewStorageItem item;
        std::int64_t relativeMaximum = 0;
        bool isSelected = false;
        bool isMeasuring = false;
        bool showsChange = true;
    };
    using Action = std::function<void()>;

    // `openChange` may be empty: the page offers no link to the Story.
    OverviewStorageCategoryRow(const Content& content, Action openChange, Action action, QWidget* parent = nullptr);

    void setContent(const Content& content);
    const OverviewCategoryRowPresentation& presentation() const { return m_presentation; }
    OverviewRowMetrics metrics() const { return overviewRowMetrics(width()); }
    // The change pill; nullptr unless the change leads to the Story.
    HoverPillText* changePill() const { return m_pill; }
    OverviewRowBar* bar() const { return m_bar; }

    void select();
    void openChange();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Answers for the rows of every assistive technology; installed once.
    static void installAccessibility();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Columns {
        QRectF symbol, title, bar, size, change, chevron;
    };
    Columns columns() const;
    void rebuildChange();
    void placeChildren();

    Content m_content;
    OverviewCategoryRowPresentation m_presentation;
    Action m_openChange;
    Action m_action;
    OverviewRowBar* m_bar = nullptr;
    QAbstractButton* m_changeButton = nullptr;
    HoverPillText* m_pill = nullptr;
    QWidget* m_changeText = nullptr;
};

}  // namespace dravik
