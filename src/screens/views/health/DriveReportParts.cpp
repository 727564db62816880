/*
 * Provides the pieces that the drive report's cards are made of: a titled card, a line of text
 * that can be copied, a grid of facts and the table of attributes. CopyableLine is the shared base
 * piece: fact cells use it for their value, and the table uses it for its headers and cells. It
 * paints its own text, shortened in the middle to fit, while copying gives the full text. The grid
 * and the table set size policies on their cells, which decide which columns give way when space
 * is short.
 */
#include "screens/views/health/DriveReportParts.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "design/views/Divider.h"
#include "design/views/TXCard.h"

namespace dravik {
namespace {

QString reportText(const std::string& text) { return QString::fromStdString(text); }

// Gives the card's title the heading role for assistive technologies. Q_OBJECT in a .cpp file
// needs the .moc include at the end of the file.
class DriveReportHeading : public DesignLabel, public AccessibleElement {
    Q_OBJECT
public:
    using DesignLabel::DesignLabel;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }
};

// Digits of equal width keep numbers from shifting as they change, and line them up in the table's
// right-aligned columns.
const FontSpec kFactValueFont = TXType::body.withWeight(FontWeight::semibold).withMonospacedDigits();
const FontSpec kAttributeFont = TXType::metadata.withMonospacedDigits();
const FontSpec kAttributeHeaderFont = TXType::metadata.withWeight(FontWeight::semibold);

}  // namespace

DriveReportCard::DriveReportCard(const QString& title, QWidget* accessory, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(14);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    auto* heading = new DriveReportHeading(title, TXType::rowTitle.withWeight(FontWeight::semibold), TXColor::text, body);
    heading->setAccessibleName(title);
    titleRow->addWidget(heading, 0, Qt::AlignVCenter);
    titleRow->addStretch(1);
    // After the stretch, so the accessory sits at the right end of the title row.
    if (accessory) titleRow->addWidget(accessory, 0, Qt::AlignVCenter);
    m_column->addLayout(titleRow);
    outer->addWidget(new TXCard(body, kPadding, this));
}

void DriveReportCard::addContent(QWidget* widget) { m_column->addWidget(widget); }

CopyableLine::CopyableLine(const QString& text, const FontSpec& font, TXColor color, QWidget* parent)
    : QWidget(parent), m_text(text), m_font(font), m_color(color) {
    // Ignored lets the layout set the width without regard to the text's length; paintEvent()
    // shortens the text to whatever width results.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Key events go to the focused widget, so a click has to give focus before the Copy shortcut
    // can work.
    setFocusPolicy(Qt::ClickFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setAccessibleName(text);
    DesignContext::repaintOnChange(this);
}

void CopyableLine::setAlignment(Qt::Alignment alignment) {
    m_alignment = alignment;
    update();
}

// Uses m_text and not the shortened form on screen, so a long value is copied whole.
void CopyableLine::copy() const { QApplication::clipboard()->setText(m_text); }

QSize CopyableLine::sizeHint() const {
    // Rounded up: a text 41.2 wide asks for 42, since 41 would already be too narrow and cause it
    // to be shortened.
    return {static_cast<int>(std::ceil(DesignText::width(m_text, m_font))),
            static_cast<int>(std::ceil(QFontMetricsF(DesignFonts::font(m_font)).height()))};
}

// A minimum width of 0 allows shrinking below the text where the size policy permits it; the
// height stays that of one line.
QSize CopyableLine::minimumSizeHint() const { return {0, sizeHint().height()}; }

void CopyableLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(DesignContext::shared().color(m_color));
    const QString shown = DesignText::elidedMiddle(m_text, m_font, width());
    const double shownWidth = DesignText::width(shown, m_font);
    // Right alignment starts the text where it will end at the edge: 50 wide in a width of 200
    // starts at 150. Other alignments start at 0.
    const double x = m_alignment & Qt::AlignRight ? width() - shownWidth : 0;
    const QFontMetricsF metrics(DesignFonts::font(m_font));
    // The text is placed by its baseline. With a height of 20, a line height of 16 and an ascent
    // of 12, the baseline is at (20 - 16) / 2 + 12 = 14.
    DesignText::draw(p, QPointF(x, (height() - metrics.height()) / 2 + metrics.ascent()), shown, m_font);
}

void CopyableLine::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copy"), this, [this] { copy(); });
    // exec() returns once the menu closes, so the menu can live on the stack.
    menu.exec(event->globalPos());
}

void CopyableLine::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        copy();
        event->accept();
        return;
    }
    // Keys other than Copy go to QWidget, which leaves them unaccepted so that a parent can handle
    // them.
    QWidget::keyPressEvent(event);
}

DriveFactCell::DriveFactCell(const DriveReport::FactCell& cell, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    m_value = new CopyableLine(reportText(cell.fact.value), kFactValueFont, cell.valueColor, this);
    m_value->setObjectName(QStringLiteral("factValue"));
    auto* label = new DesignLabel(reportText(cell.fact.label), TXType::metadata, TXColor::secondary, this);
    label->setLines(DesignLabel::Lines::single);
    column->addWidget(m_value);
    column->addWidget(label);
    setAccessibleName(reportText(cell.accessibilityLabel));
    setToolTip(plainToolTip(reportText(cell.tooltip)));
}

DriveFactGrid::DriveFactGrid(const std::vector<DriveReport::FactRow>& rows, QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(14);
    // Set for three columns even when a row has fewer cells, so each fact keeps a third of the
    // width and grids in different cards line up.
    for (int column = 0; column < 3; ++column) grid->setColumnStretch(column, 1);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            // An empty cell is a spacer of the same flexible width.
            QWidget* cell = rows[r][c] ? static_cast<QWidget*>(new DriveFactCell(*rows[r][c], this)) : new QWidget(this);
            // With the width ignored, a long value cannot widen its column; the equal stretches
            // alone share the width.
            cell->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            grid->addWidget(cell, static_cast<int>(r), static_cast<int>(c), Qt::AlignTop);
        }
}

DriveAttributeTable::DriveAttributeTable(const DriveReport::AttributeTable& table, QWidget* parent) : QWidget(parent) {
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(22);
    m_grid->setVerticalSpacing(6);
    // Replaces the line's own size policy by column. The name in column 1 takes the width left
    // over and is shortened when there is little; the others have Minimum, which keeps them at
    // least as wide as their text. Columns 0 and 1 align left, 2 to 5 right.
    const auto place = [this](int row, int column, CopyableLine* line) {
        line->setAlignment(column < 2 ? Qt::AlignLeft : Qt::AlignRight);
        line->setSizePolicy(column == 1 ? QSizePolicy::Ignored : QSizePolicy::Minimum, QSizePolicy::Fixed);
        m_grid->addWidget(line, row, column);
    };
    // Reads six headers by index, so table.headers must hold at least six.
    for (int column = 0; column < 6; ++column)
        place(0, column, new CopyableLine(reportText(table.headers[static_cast<std::size_t>(column)]),
                                          kAttributeHeaderFont, TXColor::secondary, this));
    m_grid->addWidget(new Divider(this), 1, 0, 1, 6);
    m_grid->setColumnStretch(1, 1);
    // Grid row 0 holds the headers and row 1 the divider, so the first attribute goes in row 2.
    int row = 2;
    for (const DriveReport::AttributeRow& a : table.rows) {
        place(row, 0, new CopyableLine(reportText(a.id), kAttributeFont, table.idColor, this));
        place(row, 1, new CopyableLine(reportText(a.name), kAttributeFont, a.color, this));
        place(row, 2, new CopyableLine(reportText(a.current), kAttributeFont, a.color, this));
        place(row, 3, new CopyableLine(reportText(a.worst), kAttributeFont, a.color, this));
        place(row, 4, new CopyableLine(reportText(a.threshold), kAttributeFont, table.thresholdColor, this));
        place(row, 5, new CopyableLine(reportText(a.raw), kAttributeFont, a.color, this));
        ++row;
    }
}

// Row 0 means the headers and row 1 the first attribute, which is grid row 2; row 3 is grid row 4.
// A position with no item gives null.
CopyableLine* DriveAttributeTable::cell(int row, int column) const {
    // The divider takes grid row 1.
    QLayoutItem* item = m_grid->itemAtPosition(row == 0 ? 0 : row + 1, column);
    return item ? qobject_cast<CopyableLine*>(item->widget()) : nullptr;
}

}  // namespace dravik

#include "DriveReportParts.moc"
