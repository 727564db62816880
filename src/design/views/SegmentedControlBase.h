#pragma once

#include <QWidget>

#include <optional>
#include <vector>

#include "design/SegmentedControlPresentation.h"
#include "design/views/AnimatedValue.h"
#include "design/views/DesignAccessibility.h"

class QHBoxLayout;

namespace dravik {

class SegmentButton;

// The untyped part of `TXSegmentedControl`: segments by position, the
// highlight behind the selected one and its slide between segments. Takes
// its ideal size. One accessibility container whose segments stay separate.
class SegmentedControlBase : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    std::size_t segmentCount() const { return m_buttons.size(); }
    SegmentButton* segment(std::size_t index) const { return m_buttons.at(index); }
    std::optional<std::size_t> highlightedIndex() const { return m_presentation.highlighted; }
    // Where the highlight is drawn now (mid-slide while it moves).
    std::optional<QRectF> highlightRect() const;
    bool isSliding() const { return m_slide.isRunning(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Grouping; }
    bool combinesAccessibleChildren() const override { return false; }

protected:
    SegmentedControlBase(const QString& accessibilityLabel, QWidget* parent);
    void setSegments(std::vector<SegmentInput> segments, std::optional<std::size_t> selected);
    // Moves the highlight; it slides only when `animated` and motion is allowed.
    void showSelection(std::optional<std::size_t> selected, bool animated);
    virtual void segmentChosen(std::size_t index) = 0;

    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<SegmentInput> m_segments;
    SegmentedControlPresentation m_presentation;
    std::vector<SegmentButton*> m_buttons;
    QHBoxLayout* m_row;
    AnimatedValue m_slide;
    std::optional<QRectF> m_slideFrom;
};

}  // namespace dravik
