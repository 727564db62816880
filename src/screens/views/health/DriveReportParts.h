#pragma once

// The pieces of a drive's report: a titled card, a line of text that can
// be copied, the fact grid and the SMART attribute table.
//
// Threads: main thread only.

#include <QWidget>

#include "design/TXColor.h"
#include "design/TXType.h"
#include "design/views/DesignAccessibility.h"
#include "screens/health/DriveReport.h"

class QGridLayout;
class QVBoxLayout;

namespace dravik {

// A card whose column starts with a title row: the title (a heading), then
// the accessory at its natural size at the trailing end; the content
// follows.
class DriveReportCard : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPadding = 18;

    // Takes ownership of `accessory` (may be null).
    DriveReportCard(const QString& title, QWidget* accessory, QWidget* parent = nullptr);
    // Appends `widget` below the title row; takes ownership.
    void addContent(QWidget* widget);
    QVBoxLayout* column() const { return m_column; }

private:
    QVBoxLayout* m_column;
};

// One line of text in a design font, cut in the middle when it does not
// fit, whose whole text can be copied (context menu, or Ctrl+C once it
// has focus).
class CopyableLine : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    CopyableLine(const QString& text, const FontSpec& font, TXColor color, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setAlignment(Qt::Alignment alignment);
    void copy() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_text;
    FontSpec m_font;
    TXColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
};

// One fact: the value large, its label under it; one accessibility element
// "<label>: <value>" with the help as its tooltip.
class DriveFactCell : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit DriveFactCell(const DriveReport::FactCell& cell, QWidget* parent = nullptr);
    CopyableLine* value() const { return m_value; }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }

private:
    CopyableLine* m_value;
};

// The facts in rows of three equal, top-aligned columns; an empty cell
// keeps its column's width.
class DriveFactGrid : public QWidget {
    Q_OBJECT
public:
    explicit DriveFactGrid(const std::vector<DriveReport::FactRow>& rows, QWidget* parent = nullptr);
};

// The SMART attribute table: the header row, a divider, one row per
// attribute; "ID" and "Attribute" lead, the numbers trail.
class DriveAttributeTable : public QWidget {
    Q_OBJECT
public:
    explicit DriveAttributeTable(const DriveReport::AttributeTable& table, QWidget* parent = nullptr);
    // The cell at `row` (0: the header) and `column`.
    CopyableLine* cell(int row, int column) const;

private:
    QGridLayout* m_grid;
};

}  // namespace dravik
