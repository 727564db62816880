/*
 * Declares two self-painted widgets that show one presentation value each. The owner passes a
 * value at construction and replaces it through the setter, so a widget can be kept and reused for
 * another segment. Neither handles input; the accessible role, name and value stand in for what is
 * only painted.
 */
#pragma once

// The small views of the segment detail: the compatibility chip ("Mac",
// "Windows") and the fill bar of used space, each one element for
// assistive technologies.
//
// Threads: main thread only.

#include <QWidget>

#include "design/views/DesignAccessibility.h"
#include "screens/partitioning/PartitionPalette.h"
#include "screens/partitioning/SegmentDetailPresentation.h"

namespace dravik::views {

// The minimum size equals the preferred one, so a layout has no room to squeeze the text, which is
// painted without eliding.
class CompatibilityChip : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit CompatibilityChip(CompatibilityChipPresentation chip, QWidget* parent = nullptr);
    void setChip(CompatibilityChipPresentation chip);
    const CompatibilityChipPresentation& presentation() const { return m_chip; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CompatibilityChipPresentation m_chip;
};

// The width is free to grow from 20, with 160 preferred, while the height stays at the
// presentation's constant. The colour is stored beside the bar because the presentation alone does
// not carry it to the painting.
class FillBar : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    FillBar(FillBarPresentation bar, PartitionColor color, QWidget* parent = nullptr);
    void setBar(FillBarPresentation bar, PartitionColor color);
    const FillBarPresentation& presentation() const { return m_bar; }

    QSize sizeHint() const override { return {160, static_cast<int>(FillBarPresentation::kHeight)}; }
    QSize minimumSizeHint() const override { return {20, static_cast<int>(FillBarPresentation::kHeight)}; }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::ProgressBar; }
    QString accessibleElementValue() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    FillBarPresentation m_bar;
    PartitionColor m_color;
};

}  // namespace dravik::views
