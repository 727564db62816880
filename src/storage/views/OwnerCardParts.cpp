/*
 * Paints the two kinds of line in an owner card, the header and the location rows, and describes
 * them to assistive technologies. Both are buttons that draw everything themselves from a
 * presentation, placing the size and mark from the right edge and giving the text what is left.
 * Whether a line is interactive decides its focus, its mouse handling and its accessible role
 * together. The accessibility factory is installed by whichever constructor runs first, and its
 * interfaces read the current presentation at every query.
 */
#include "storage/views/OwnerCardParts.h"

#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "design/TextFit.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TextCut.h"
#include "storage/OverviewRowPresentation.h"
#include "storage/views/StoragePainting.h"

namespace dravik {
namespace {

using namespace OwnerCardLayout;
constexpr FontSpec kIconFont{14, FontWeight::semibold};
// The name and size fonts serve both measuring and painting, so a change here moves the size hint
// and the drawn columns together.
constexpr FontSpec kNameFont = TXType::secondary.withWeight(FontWeight::medium);
constexpr FontSpec kBytesFont = TXType::secondary.withWeight(FontWeight::medium).withMonospacedDigits();
constexpr FontSpec kArrowFont{10, FontWeight::semibold};
constexpr FontSpec kChevronFont = TXType::metadata;
// The least clear space between the text on the left and the size on the right, in the header and
// in the location rows.
constexpr double kMinimumSpacer = 8;

constexpr FontSpec kLocationIconFont{12, FontWeight::medium};
constexpr FontSpec kLabelFont = TXType::metadata.withWeight(FontWeight::medium);
constexpr FontSpec kPathFont{11, FontWeight::regular};
constexpr FontSpec kLocationBytesFont = TXType::metadata.withWeight(FontWeight::medium).withMonospacedDigits();
constexpr FontSpec kLocationArrowFont{9, FontWeight::semibold};
constexpr double kLineSpacing = 2;

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QColor areaColor(OverviewStorageKind kind) { return StoragePainting::color(color(kind)); }

// Only the centre of the frame matters; the symbol's square comes from the font size and is
// neither stretched nor shrunk to fit. A side of 20 in a frame 30 wide starts 5 points in.
void paintSymbol(QPainter& painter, const QRectF& frame, const std::string& symbol, const FontSpec& font,
                 const QColor& color) {
    const double side = SymbolIcon::boxSide(font.size);
    SymbolIcon::paint(painter, QRectF(frame.center().x() - side / 2, frame.center().y() - side / 2, side, side), symbol,
                      font.size, color);
}

double textWidth(const std::string& text, const FontSpec& font) {
    return DesignText::width(StoragePainting::text(text), font);
}

struct PartTexts {
    bool interactive = false;
    QString name;
    QString value;
    QString hint;
};

// Expects a header or a location row, which partFactory() guarantees. An inert part puts all its
// words into the name, so a header named Music with the size 3 GB reads as "Music, 3 GB".
PartTexts texts(QObject* object) {
    if (auto* header = qobject_cast<OwnerCardHeader*>(object)) {
        const auto& p = header->presentation();
        if (!header->isInteractive())
            return {false,
                    StoragePainting::text(p.name) + QStringLiteral(", ") + StoragePainting::text(p.bytesLabel),
                    {},
                    {}};
        return {true, StoragePainting::text(p.accessibilityLabel), StoragePainting::text(p.accessibilityValue),
                StoragePainting::text(p.accessibilityHint)};
    }
    // Whatever is not a header must be a row here, hence the unchecked cast.
    const auto& p = static_cast<OwnerLocationRow*>(object)->presentation();
    // The remainder is not a control: its texts merged into one element.
    if (!p.isInteractive)
        return {false, StoragePainting::text(p.label + ", " + p.secondLine + ", " + p.bytesLabel), {}, {}};
    return {true, StoragePainting::text(p.accessibilityLabel), {}, {}};
}

// What assistive technologies read of a header or location row: one
// button (or, inert, one text) with the card's words, read afresh each
// time because Qt keeps the interface for the widget's lifetime.
class PartInterface : public QAccessibleWidget {
public:
    explicit PartInterface(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::Button) {}

    // Asked of the presentation each time, because setPresentation() can turn a header from a
    // button into plain text while the interface stays the same.
    QAccessible::Role role() const override {
        return texts(object()).interactive ? QAccessible::Button : QAccessible::StaticText;
    }
    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: return texts(object()).name;
            case QAccessible::Value: return texts(object()).value;
            case QAccessible::Description: return texts(object()).hint;
            default: return QAccessibleWidget::text(t);
        }
    }
    // No children are reported, so the line is read as a single element.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QStringList actionNames() const override {
        return texts(object()).interactive ? QStringList{pressAction()} : QStringList{};
    }
    void doAction(const QString& name) override {
        // The check is needed because click() does not pass through hitButton() and would
        // otherwise trigger an inert line. When it goes through, it emits the same clicked signal
        // as the mouse.
        if (texts(object()).interactive && name == pressAction()) static_cast<QAbstractButton*>(widget())->click();
    }
};

// Decides by the object's type and ignores the class name passed in. Returning null for other
// objects leaves them to Qt's remaining factories.
QAccessibleInterface* partFactory(const QString&, QObject* object) {
    if (auto* header = qobject_cast<OwnerCardHeader*>(object)) return new PartInterface(header);
    if (auto* row = qobject_cast<OwnerLocationRow*>(object)) return new PartInterface(row);
    return nullptr;
}

}  // namespace

void installOwnerCardAccessibility() {
    // The initialiser of a function-local static runs on the first call only, so both constructors
    // can call this without registering the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(partFactory);
        return true;
    }();
    (void)installed;
}

OwnerCardHeader::OwnerCardHeader(const OverviewOwnerCardPresentation& presentation, OverviewStorageKind kind,
                                 QWidget* parent)
    : QAbstractButton(parent), m_kind(kind) {
    // Comes before the accessible name is set, since that can already make Qt look up the widget's
    // interface and keep the one it finds.
    installOwnerCardAccessibility();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setPresentation(presentation);
    DesignContext::repaintOnChange(this);
}

// Applies everything that depends on the mode, so a header can move between interactive and plain
// without being replaced. In plain mode Tab skips it and the cursor stays an arrow.
void OwnerCardHeader::setPresentation(const OverviewOwnerCardPresentation& presentation) {
    m_presentation = presentation;
    setFocusPolicy(isInteractive() ? Qt::StrongFocus : Qt::NoFocus);
    setCursor(isInteractive() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setToolTip(presentation.toolTip.empty() ? QString() : plainToolTip(StoragePainting::text(presentation.toolTip)));
    setAccessibleName(StoragePainting::text(presentation.accessibilityLabel));
    setAccessibleDescription(StoragePainting::text(presentation.accessibilityHint));
    update();
}

// QAbstractButton asks this before it accepts a mouse press; answering false in plain mode means
// no press and no clicked signal.
bool OwnerCardHeader::hitButton(const QPoint& pos) const { return isInteractive() && rect().contains(pos); }

QSize OwnerCardHeader::sizeHint() const {
    const double w = 2 * horizontalPadding + tileSide + 3 * headerSpacing + textWidth(m_presentation.name, kNameFont) +
                     kMinimumSpacer + textWidth(m_presentation.bytesLabel, kBytesFont) + markWidth;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(headerMinimumHeight)};
}

// A minimum width of 0 lets the card become narrower than its texts; paintEvent() then shrinks or
// cuts the name.
QSize OwnerCardHeader::minimumSizeHint() const { return {0, static_cast<int>(headerMinimumHeight)}; }

void OwnerCardHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const DesignContext& context = DesignContext::shared();
    const auto& p = m_presentation;
    const double h = height();
    const QColor area = areaColor(m_kind);
    const double tileOpacity = OverviewOwnerCardPresentation::tileOpacity(context.appearance());

    const QRectF tile(horizontalPadding, (h - tileSide) / 2, tileSide, tileSide);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, tileRadius, tileRadius);
    // The remainder belongs to no particular owner colour, so its tile and symbol use neutral
    // colours in place of the area's.
    painter.fillPath(tilePath, withOpacity(p.isRemainder ? context.color(TXColor::surfaceMuted) : area, tileOpacity));
    paintSymbol(painter, tile, p.icon, kIconFont, p.isRemainder ? context.color(TXColor::secondary) : area);

    const double right = width() - horizontalPadding;
    const QRectF mark(right - markWidth, 0, markWidth, h);
    const double bytesWidth = textWidth(p.bytesLabel, kBytesFont);
    const QString name = StoragePainting::text(p.name);
    const double nameLeft = tile.right() + headerSpacing;
    const double nameNeeds = DesignText::width(name, kNameFont);
    // The flexible space keeps at least 8 points, with the item spacing on
    // either side of it.
    const auto nameRoom = [&](double bytesLeft) { return bytesLeft - headerSpacing - kMinimumSpacer - headerSpacing - nameLeft; };
    // Placed from the right: the mark, a spacing, then the size at its full measured width. The
    // name gets the rest, so it alone gives way in a narrow header. With a spacing of 10, a size
    // starting at 300 and a name starting at 50, the name has 300 - 10 - 8 - 10 - 50 = 222 points.
    double bytesLeft = mark.left() - headerSpacing - bytesWidth;
    // Without a mark its space is kept so the sizes line up, unless the name
    // needs it.
    if (p.mode == OwnerCardMode::plain && nameRoom(bytesLeft) < nameNeeds) bytesLeft = right - bytesWidth;
    const QRectF bytes(bytesLeft, 0, bytesWidth, h);
    // In a very narrow header the room turns negative; the clamp keeps the name's rectangle valid
    // and simply empty.
    const double nameWidth = std::max(0.0, nameRoom(bytesLeft));
    // A little smaller before it is cut, as the area rows do.
    const TextFit fit = fitText(nameNeeds, nameWidth, OverviewRowLayout::titleMinimumScale);
    FontSpec nameFont = kNameFont;
    // Only the point size changes, weight and family stay: 12 points at a scale of 0.9 are drawn
    // at 10.8.
    nameFont.size *= fit.scale;
    // drawLine() reports whether the name was cut even at the reduced size. The note is renewed on
    // every paint with the full name, so it follows the current width.
    TextCut::note(this, name,
                  StoragePainting::drawLine(painter, QRectF(nameLeft, 0, nameWidth, h), name, nameFont,
                                            context.color(p.nameColor)));
    // One point wider than measured, which gives fractional text widths some slack before the size
    // would count as too long.
    StoragePainting::drawLine(painter, bytes.adjusted(0, 0, 1, 0), StoragePainting::text(p.bytesLabel), kBytesFont,
                              context.color(TXColor::secondary), StoragePainting::Align::trailing);

    // In direct mode the mark keeps one quiet colour, while in expandable mode it takes the area's
    // colour as long as the card is open.
    switch (p.mode) {
        case OwnerCardMode::direct:
            paintSymbol(painter, mark, p.mark, kArrowFont, context.color(TXColor::tertiary));
            break;
        case OwnerCardMode::expandable:
            paintSymbol(painter, mark, p.mark, kChevronFont, p.isExpanded ? area : context.color(TXColor::tertiary));
            break;
        case OwnerCardMode::plain: break;  // clear space, so sizes line up
    }
}

// A row keeps the presentation it was built with; the card makes new rows when something changes.
// The body reads the member, because the parameter has been moved from.
OwnerLocationRow::OwnerLocationRow(OwnerLocationRowPresentation presentation, OverviewStorageKind kind, QWidget* parent)
    : QAbstractButton(parent), m_presentation(std::move(presentation)), m_kind(kind) {
    installOwnerCardAccessibility();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(m_presentation.isInteractive ? Qt::StrongFocus : Qt::NoFocus);
    if (m_presentation.isInteractive) setCursor(Qt::PointingHandCursor);
    setAccessibleName(StoragePainting::text(m_presentation.accessibilityLabel));
    DesignContext::repaintOnChange(this);
}

// Keeps the remainder from taking mouse presses, as the header does in plain mode.
bool OwnerLocationRow::hitButton(const QPoint& pos) const {
    return m_presentation.isInteractive && rect().contains(pos);
}

QSize OwnerLocationRow::sizeHint() const {
    // Two text lines, the gap between them and the padding above and below. Rounded up, since a
    // height of 37.4 cut to 37 would squeeze the lines.
    const double h = 2 * locationVerticalPadding + StoragePainting::lineHeight(kLabelFont) + kLineSpacing +
                     StoragePainting::lineHeight(kPathFont);
    return {320, static_cast<int>(std::ceil(h))};
}

// The height is not negotiable but the width is: both texts can be shortened, so the row never
// forces the card wider.
QSize OwnerLocationRow::minimumSizeHint() const { return {0, sizeHint().height()}; }

void OwnerLocationRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const DesignContext& context = DesignContext::shared();
    const auto& p = m_presentation;
    const double h = height();

    // Uses the header's padding and tile width, so the location symbols stand centred beneath the
    // header's tile.
    const QRectF icon(horizontalPadding, 0, tileSide, h);
    paintSymbol(painter, icon, p.symbol, kLocationIconFont, withOpacity(areaColor(m_kind), 0.9));

    const double right = width() - horizontalPadding;
    const double arrowSide = SymbolIcon::boxSide(kLocationArrowFont.size);
    // The arrow's space is reserved even when no arrow is drawn, which keeps the sizes of all rows
    // in one column.
    const QRectF arrow(right - arrowSide, 0, arrowSide, h);
    if (p.isInteractive)
        paintSymbol(painter, arrow, "arrow.up.right", kLocationArrowFont, context.color(TXColor::tertiary));
    const double bytesWidth = textWidth(p.bytesLabel, kLocationBytesFont);
    const QRectF bytes(arrow.left() - locationSpacing - bytesWidth, 0, bytesWidth + 1, h);
    StoragePainting::drawLine(painter, bytes, StoragePainting::text(p.bytesLabel), kLocationBytesFont,
                              context.color(TXColor::secondary), StoragePainting::Align::trailing);

    const double textLeft = icon.right() + locationSpacing;
    // Both lines share this width. It leaves the minimum spacer with a spacing on either side, and
    // is clamped to 0 when the row is too narrow for any text.
    const double textWidthLeft =
        std::max(0.0, bytes.left() - locationSpacing - kMinimumSpacer - locationSpacing - textLeft);
    const double first = StoragePainting::lineHeight(kLabelFont);
    const double second = StoragePainting::lineHeight(kPathFont);
    // Centres the two lines as one block: in a height of 38, lines of 16 and 14 with the gap of 2
    // leave 6, so the block starts at 3.
    const double top = (h - first - kLineSpacing - second) / 2;
    const QString label = StoragePainting::text(p.label);
    const bool labelCut = StoragePainting::drawLine(painter, QRectF(textLeft, top, textWidthLeft, first), label,
                                                    kLabelFont, context.color(p.labelColor));
    // A path keeps its start and its end; the middle gives way.
    const QString path = QFontMetricsF(DesignFonts::font(kPathFont))
                             .elidedText(StoragePainting::text(p.secondLine), Qt::ElideMiddle, textWidthLeft);
    // The path has already been shortened to the available width. The extra point keeps drawLine()
    // from cutting it a second time at its end.
    StoragePainting::drawLine(painter, QRectF(textLeft, top + first + kLineSpacing, textWidthLeft + 1, second), path,
                              kPathFont, context.color(TXColor::tertiary));
    // Only the label's cut is noted; a path shortened in the middle is not reported here.
    TextCut::note(this, label, labelCut);
}

}  // namespace dravik
