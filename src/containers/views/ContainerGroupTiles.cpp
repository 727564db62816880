/*
 * Paints the tiles for container groups and the tile for adding one, and arranges them in a grid.
 * The tiles are buttons without child widgets: paintEvent draws their contents, and the height
 * comes from the same line heights the painting uses. The grid keeps its tiles in a map by id, so
 * an update changes existing tiles in place and lays out again only when the ids, their order or
 * the shape change. Clicks leave the grid as chosen with the tile's id, or as addPressed.
 */
#include "containers/views/ContainerGroupTiles.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "design/views/FocusRings.h"
#include "design/views/GlassPanelBackground.h"
#include "design/views/QtText.h"
#include "design/views/SymbolIcon.h"

namespace dravik {

namespace {

constexpr double kPadding = 16;
constexpr double kRowSpacing = 8;
// Shared by the painted outline and by insideShape, so that what can be clicked matches what is
// seen.
constexpr double kRadius = ContainerGroupTilePresentation::kCornerRadius;
const FontSpec kNameFont = TXType::body.withWeight(FontWeight::semibold);
const FontSpec kSizeFont = FontSpec{24, FontWeight::semibold, true};
const FontSpec kStatusFont = TXType::metadata;

// tileHeight and paintEvent both measure rows with this, which keeps the last row within the
// bottom padding.
double lineHeight(const FontSpec& font) { return QFontMetricsF(DesignFonts::font(font)).height(); }

// Draws `text` on one line from the left of `box`, centred vertically, cut at its end.
void drawLine(QPainter& p, const QRectF& box, const QString& text, const FontSpec& font, const QColor& color) {
    const QFontMetricsF metrics(DesignFonts::font(font));
    p.setPen(color);
    // Text is drawn from its baseline, so the ascent is added to the centred top. In a box at 16
    // that is 20 high, a font 16 high with an ascent of 12 gets its baseline at 16 + 2 + 12 = 30.
    DesignText::draw(p, QPointF(box.left(), box.top() + (box.height() - metrics.height()) / 2 + metrics.ascent()),
                     DesignText::elided(text, font, box.width()), font);
}

bool insideShape(const QWidget* widget, const QPoint& pos) {
    // Tests the rounded shape rather than the rectangle, so a click in the cut-off corners does
    // not count as a hit.
    return DesignPainting::roundedRect(QRectF(widget->rect()), kRadius).contains(QPointF(pos));
}

}  // namespace

ContainerGroupTile::ContainerGroupTile(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("containerGroupTile"));
    // Focus comes by the Tab key and not by a click, so the ring that paintEvent draws doesn't
    // appear after a mouse press.
    setFocusPolicy(Qt::TabFocus);
    setProperty(FocusRings::kOwnRing, true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

int ContainerGroupTile::tileHeight() {
    // Two paddings, two row gaps and three lines of text: lines of 17.2, 29.4 and 13.1 give 32 +
    // 16 + 59.7 = 107.7, rounded up to 108 so that the last line isn't cut. A row added to
    // paintEvent has to be added here too.
    return static_cast<int>(std::ceil(2 * kPadding + lineHeight(kNameFont) + kRowSpacing + lineHeight(kSizeFont) +
                                      kRowSpacing + lineHeight(kStatusFont)));
}

QSize ContainerGroupTile::sizeHint() const {
    return {static_cast<int>(ContainerGroupTilePresentation::kMinimumWidth), tileHeight()};
}
// The small minimum width lets the grid squeeze a tile below its preferred width; drawLine then
// shortens the texts. The height does not give way.
QSize ContainerGroupTile::minimumSizeHint() const { return {10, tileHeight()}; }

void ContainerGroupTile::setPresentation(const ContainerGroupTilePresentation& p) {
    // Equal values return early, which matters because the grid passes each tile its presentation
    // on every update.
    if (p == m_presentation) return;
    m_presentation = p;
    setAccessibleName(toQt(p.accessibilityLabel));
    // An empty string removes the tooltip left from an earlier presentation that had a size help.
    setToolTip(p.sizeHelp ? plainToolTip(toQt(*p.sizeHelp)) : QString());
    update();
}

// Selection is otherwise visible only as a painted border, so it is reported to assistive
// technologies here.
void ContainerGroupTile::adjustAccessibleState(QAccessible::State& state) const {
    state.selectable = true;
    state.selected = m_presentation.selected;
}

bool ContainerGroupTile::hitButton(const QPoint& pos) const { return insideShape(this, pos); }

void ContainerGroupTile::paintEvent(QPaintEvent*) {
    const DesignContext& context = DesignContext::shared();
    const auto& t = m_presentation;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = rect();
    GlassPanelBackground::paint(p, shape, kRadius);
    if (t.selected) {
        p.setPen(QPen(context.color(TXColor::accent), 2));
        p.setBrush(Qt::NoBrush);
        // The 2-point pen is moved in by half its width so that it isn't cut at the widget's edge;
        // the radius shrinks by the same 1 to keep the curves concentric.
        p.drawPath(DesignPainting::roundedRect(shape.adjusted(1, 1, -1, -1), kRadius - 1));
    }
    // Set after the panel and the selection border are drawn, so a press fades the contents but
    // not the frame.
    if (isDown()) p.setOpacity(0.8);
    const double left = kPadding;
    const double width = shape.width() - 2 * kPadding;
    // Top of the current row; it moves down by a row's height and the gap, in the same sequence
    // that tileHeight adds up.
    double y = kPadding;
    const double nameHeight = lineHeight(kNameFont);
    const double symbolBox = SymbolIcon::boxSide(14);
    SymbolIcon::paint(p, QRectF(left, y + (nameHeight - symbolBox) / 2, symbolBox, symbolBox), t.symbol, 14,
                      DesignContext::toQColor(t.color));
    // The name starts 8 points after the symbol and has its width reduced by as much, so it is cut
    // at the right padding.
    drawLine(p, QRectF(left + symbolBox + 8, y, width - symbolBox - 8, nameHeight), toQt(t.name), kNameFont,
             context.color(TXColor::text));
    y += nameHeight + kRowSpacing;
    const double sizeHeight = lineHeight(kSizeFont);
    drawLine(p, QRectF(left, y, width, sizeHeight), toQt(t.size), kSizeFont, context.color(t.sizeColor));
    y += sizeHeight + kRowSpacing;
    const double statusHeight = lineHeight(kStatusFont);
    p.setPen(Qt::NoPen);
    p.setBrush(context.color(t.dotTint));
    // The dot is 7 wide and the status starts at 13, which leaves 6 points between them.
    p.drawEllipse(QRectF(left, y + (statusHeight - 7) / 2, 7, 7));
    drawLine(p, QRectF(left + 13, y, width - 13, statusHeight), toQt(t.status), kStatusFont,
             context.color(TXColor::secondary));
    if (hasFocus()) {
        QColor ring = context.color(TXColor::accent);
        ring.setAlphaF(0.55f);
        // Undoes the fading of a pressed tile, so the focus ring keeps its strength.
        p.setOpacity(1);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        // Drawn last, over the contents. With its 1.5 pen the ring covers 1.75 to 3.25 points from
        // the edge, so it can be told from the selection border in the outer 2.
        p.drawPath(DesignPainting::roundedRect(shape.adjusted(2.5, 2.5, -2.5, -2.5), kRadius - 2));
    }
}

ContainerAddTile::ContainerAddTile(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("containerAddTile"));
    setFocusPolicy(Qt::TabFocus);
    setProperty(FocusRings::kOwnRing, true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

QSize ContainerAddTile::sizeHint() const {
    return {static_cast<int>(ContainerGroupTilePresentation::kMinimumWidth), ContainerGroupTile::tileHeight()};
}
// Shares the group tile's height, so the add tile lines up with its neighbours in a row.
QSize ContainerAddTile::minimumSizeHint() const { return {10, ContainerGroupTile::tileHeight()}; }

void ContainerAddTile::setPresentation(const ContainerAddTilePresentation& p) {
    m_presentation = p;
    // Disabling stops the clicks as well as changing the look; paintEvent reads the state back
    // through isEnabled.
    setEnabled(p.enabled);
    setAccessibleName(toQt(p.accessibilityLabel));
    setToolTip(plainToolTip(toQt(p.help)));
    update();
}

bool ContainerAddTile::hitButton(const QPoint& pos) const { return insideShape(this, pos); }

void ContainerAddTile::paintEvent(QPaintEvent*) {
    const DesignContext& context = DesignContext::shared();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The disabled look is tested first and wins over the pressed one.
    if (!isEnabled()) p.setOpacity(0.5);
    else if (isDown()) p.setOpacity(0.7);
    QPen dashed(context.color(TXColor::tertiary), 1.5);
    dashed.setDashPattern({5 / 1.5, 4 / 1.5});  // in pen widths: 5 points drawn, 4 left out
    p.setPen(dashed);
    p.setBrush(Qt::NoBrush);
    p.drawPath(DesignPainting::roundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), kRadius));
    const QColor secondary = context.color(TXColor::secondary);
    const double symbolBox = SymbolIcon::boxSide(22);
    const double titleHeight = lineHeight(TXType::metadata);
    // Symbol, a gap of 6 and title are centred as one block: a block 50 high in a tile of 108
    // starts at 29.
    const double block = symbolBox + 6 + titleHeight;
    const double top = (height() - block) / 2;
    SymbolIcon::paint(p, QRectF((width() - symbolBox) / 2, top, symbolBox, symbolBox), m_presentation.symbol, 22,
                      secondary);
    const QString title = toQt(m_presentation.title);
    const double titleWidth = DesignText::width(title, TXType::metadata);
    // The box is one point wider than the measured title, so that a rounding difference doesn't
    // make drawLine shorten a title that fits.
    drawLine(p, QRectF((width() - titleWidth) / 2, top + symbolBox + 6, titleWidth + 1, titleHeight), title,
             TXType::metadata, secondary);
    if (hasFocus()) {
        QColor ring = context.color(TXColor::accent);
        ring.setAlphaF(0.55f);
        p.setPen(QPen(ring, 1.5));
        p.drawPath(DesignPainting::roundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), kRadius - 2));
    }
}

ContainerGroupGrid::ContainerGroupGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("containerGroupGrid"));
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setSpacing(static_cast<int>(ContainerGridShape::kSpacing));
    m_add = new ContainerAddTile(this);
    connect(m_add, &QAbstractButton::clicked, this, &ContainerGroupGrid::addPressed);
}

// Returns null for an id the grid doesn't show.
ContainerGroupTile* ContainerGroupGrid::tile(const std::string& id) const {
    const auto it = m_tiles.find(id);
    return it == m_tiles.end() ? nullptr : it->second;
}

// Brings the grid in line with `tiles` in two stages: contents first, for every tile, then the
// layout if it has to change. Tiles that stay keep their widget, and with it their focus.
void ContainerGroupGrid::setPresentation(const std::vector<ContainerGroupTilePresentation>& tiles,
                                         const ContainerAddTilePresentation& addTile,
                                         const ContainerGridShape& shape) {
    std::vector<std::string> order;
    bool made = false;
    for (const auto& t : tiles) {
        order.push_back(t.id);
        // A reference into the map: an unknown id creates a null entry here, which the branch
        // below fills.
        ContainerGroupTile*& view = m_tiles[t.id];
        if (!view) {
            made = true;
            view = new ContainerGroupTile(this);
            // The handler holds its own copy of the id, because `t` belongs to the caller's list.
            connect(view, &QAbstractButton::clicked, this, [this, id = QString::fromStdString(t.id)] { emit chosen(id); });
        }
        view->setPresentation(t);
    }
    m_add->setPresentation(addTile);
    // A change of sizes or states alone ends here. A removed tile shows up as a different order,
    // so it needs no flag of its own.
    if (m_laidOut && !made && order == m_order && shape == m_shape) return;
    m_laidOut = true;
    for (auto it = m_tiles.begin(); it != m_tiles.end();) {
        if (std::find(order.begin(), order.end(), it->first) == order.end()) {
            // The widget is deleted before its entry is erased; erase returns the next iterator,
            // which keeps the loop valid.
            delete it->second;
            it = m_tiles.erase(it);
        } else {
            ++it;
        }
    }
    while (QLayoutItem* item = m_grid->takeAt(0)) delete item;
    // Emptying the layout deleted its items, not the tiles. QGridLayout keeps its column count,
    // though, so after going from 4 columns to 2 the unused ones would still claim width if their
    // stretch stayed at 1.
    for (int c = 0; c < m_grid->columnCount(); ++c) m_grid->setColumnStretch(c, 0);
    // At least one column, since the count is a divisor below.
    const int columns = std::max(1, shape.columns);
    int cell = 0;
    auto place = [&](QWidget* widget) {
        // Fills row by row: with 3 columns, cell 4 goes to row 1, column 1.
        m_grid->addWidget(widget, cell / columns, cell % columns);
        // A child made after its parent became visible starts out hidden.
        widget->show();
        ++cell;
    };
    // at() finds every id, because the first loop entered them all and the removal loop spared
    // them.
    for (const auto& id : order) place(m_tiles.at(id));
    // The add tile comes after the groups, so with no groups it takes the first cell.
    place(m_add);
    // Equal stretch shares the spare width evenly, also in columns that a short last row leaves
    // empty.
    for (int c = 0; c < columns; ++c) m_grid->setColumnStretch(c, 1);
    // Moved only now, after its last use; the next call compares against it.
    m_order = std::move(order);
    m_shape = shape;
}

}  // namespace dravik
