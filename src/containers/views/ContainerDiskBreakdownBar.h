#pragma once

#include <QWidget>

#include <vector>

#include "containers/ContainerDiskBreakdownBarPresentation.h"
#include "design/views/DesignAccessibility.h"

class QPainter;

namespace dravik {

class DesignLabel;
class FlowLayout;

// The legend dot of a kind of part, 8 by 8 points: filled, or a ring for
// empty and unaccounted space. A decoration to assistive technologies.
class ContainerBreakdownDot : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit ContainerBreakdownDot(ContainerDiskBreakdown::Kind kind, QWidget* parent = nullptr);
    void setKind(ContainerDiskBreakdown::Kind kind);
    ContainerDiskBreakdown::Kind kind() const { return m_kind; }
    QSize sizeHint() const override { return {8, 8}; }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Graphic; }
    bool isAccessibilityDecoration() const override { return true; }

    static void paint(QPainter& painter, const QRectF& box, ContainerDiskBreakdown::Kind kind);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ContainerDiskBreakdown::Kind m_kind;
};

// A line that assistive technologies read as one element: its accessible
// name, the help as its description.
class ContainerBreakdownElement : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    using QWidget::QWidget;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }
};

// The disk breakdown bar: the total "on disk", one painted segment per
// part (hidden from assistive technologies) and a legend that wraps.
//
// Threads: main thread only.
class ContainerDiskBreakdownBar : public QWidget {
    Q_OBJECT
public:
    explicit ContainerDiskBreakdownBar(QWidget* parent = nullptr);

    void setPresentation(const ContainerDiskBreakdownBarPresentation& presentation);
    const ContainerDiskBreakdownBarPresentation& presentation() const { return m_presentation; }

    // The legend dot of `kind`; the section headers of the analysis use it too.
    static ContainerBreakdownDot* dot(ContainerDiskBreakdown::Kind kind, QWidget* parent = nullptr);
    static QColor color(const ContainerBreakdownColor& color);

    QWidget* totalLine() const { return m_totalLine; }
    QWidget* bar() const { return m_bar; }
    const std::vector<QWidget*>& legendItems() const { return m_legendItems; }

private:
    ContainerDiskBreakdownBarPresentation m_presentation;
    bool m_presented = false;
    ContainerBreakdownElement* m_totalLine;
    DesignLabel* m_total;
    DesignLabel* m_caption;
    QWidget* m_bar;
    QWidget* m_legend;
    FlowLayout* m_legendLayout;
    std::vector<QWidget*> m_legendItems;
};

}  // namespace dravik
