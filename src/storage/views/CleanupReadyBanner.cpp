/*
 * Draws a one-line banner by hand around a single child button: rounded background, glyph tile,
 * then an amount and its detail. resizeEvent places the button, and messageBox reads that geometry
 * to find the room left for text. shownMessage repeats the cutting rules of paintEvent without
 * drawing, so the two must change together. setBanner stores new contents, refreshes the button
 * title and accessible name and asks for a repaint.
 */
#include "storage/views/CleanupReadyBanner.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

#include "design/TXType.h"
#include "design/views/CleanupGlyph.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignText.h"
#include "design/views/TessikButton.h"
#include "storage/views/StoragePainting.h"

namespace dravik {
namespace {

constexpr double kHeight = 46;
constexpr double kPadding = 10;
constexpr double kSpacing = 10;
constexpr double kTile = 26;
constexpr double kGlyph = 15;
constexpr double kMinimumGap = 12;
// Measuring and drawing must both use this font, since the detail starts where the measured amount
// ends.
const FontSpec kAmountFont = TXType::secondary.withWeight(FontWeight::semibold);

}  // namespace

CleanupReadyBanner::CleanupReadyBanner(const OverviewBanner& banner, std::function<void()> openCleanup,
                                       QWidget* parent)
    : QWidget(parent), m_banner(banner) {
    setObjectName(QStringLiteral("cleanupReadyBanner"));
    m_button = tessikPrimaryAction(StoragePainting::text(banner.buttonTitle), this);
    m_button->setObjectName(QStringLiteral("openCleanup"));
    m_button->setSymbol(StoragePainting::text(banner.buttonSymbol));
    // The callback moves into the connection and is called without a check, so it must not be
    // empty.
    connect(m_button, &QAbstractButton::clicked, this, [openCleanup = std::move(openCleanup)] { openCleanup(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
    // Runs last because it writes to the button created above.
    setBanner(banner);
}

void CleanupReadyBanner::setBanner(const OverviewBanner& banner) {
    m_banner = banner;
    m_button->setTitle(StoragePainting::text(banner.buttonTitle));
    setAccessibleName(StoragePainting::text(banner.amountRun + banner.detailRun));
    update();
}

QSize CleanupReadyBanner::sizeHint() const { return {600, static_cast<int>(kHeight)}; }
QSize CleanupReadyBanner::minimumSizeHint() const {
    // The fixed parts come to 20 + 26 + 10 + 12 = 68, plus the button; no width is reserved for
    // the message.
    return {static_cast<int>(2 * kPadding + kTile + kSpacing + kMinimumGap) + m_button->sizeHint().width(),
            static_cast<int>(kHeight)};
}

void CleanupReadyBanner::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QSize button = m_button->sizeHint();
    // The button's outer margin may reach into the padding, so that its body ends 10 from the
    // edge. At width 600, with a button 120 wide and a right margin of 4, x is 474 and the widget
    // ends at 594.
    m_button->setGeometry(width() - static_cast<int>(kPadding) - button.width() + TessikButton::outerMargins().right(),
                          (height() - button.height()) / 2, button.width(), button.height());
}

QRectF CleanupReadyBanner::messageBox() const {
    const double left = kPadding + kTile + kSpacing;
    // Adding the left outer margin measures the gap from the button's body, not from its widget
    // edge. If the result falls left of the text start at 46, the width is held at 0.
    const double right = m_button->geometry().left() + TessikButton::outerMargins().left() - kMinimumGap;
    return {left, 0, std::max(0.0, right - left), static_cast<double>(height())};
}

QString CleanupReadyBanner::shownMessage() const {
    const QString amount = StoragePainting::text(m_banner.amountRun);
    const QString detail = StoragePainting::text(m_banner.detailRun);
    const double room = messageBox().width();
    const double amountWidth = DesignText::width(amount, kAmountFont);
    // An amount that fills the room leaves nothing for the detail, so it is cut alone. Otherwise
    // the detail gets the remainder, such as 180 of 300 after an amount of 120.
    if (amountWidth >= room) return DesignText::elided(amount, kAmountFont, room);
    return amount + DesignText::elided(detail, TXType::metadata, room - amountWidth);
}

void CleanupReadyBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DesignContext& design = DesignContext::shared();
    QColor fill = design.color(TXColor::accentSoft);
    fill.setAlphaF(fill.alphaF() * 0.35);
    QColor outline = design.color(TXColor::accent);
    outline.setAlphaF(outline.alphaF() * 0.25);
    // Inset by half the 0.7 outline, whose stroke straddles the path; otherwise its outer half
    // would be clipped at the widget's edge.
    DesignPainting::fillRoundedRect(painter, QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35), 12, fill, outline,
                                    0.7);

    const QRectF tile(kPadding, (height() - kTile) / 2, kTile, kTile);
    DesignPainting::fillRoundedRect(painter, tile, 7, design.color(TXColor::accentSoft));
    const QRectF glyph(tile.center().x() - kGlyph / 2, tile.center().y() - kGlyph / 2, kGlyph, kGlyph);
    CleanupGlyph::paint(painter, glyph, design.color(TXColor::accentDeep));

    // Two runs on one baseline: the amount, then the explanation, cut at the end.
    const QRectF box = messageBox();
    const QString amount = StoragePainting::text(m_banner.amountRun);
    const QString detail = StoragePainting::text(m_banner.detailRun);
    const QFontMetricsF amountMetrics(DesignFonts::font(kAmountFont));
    // Centres the text's height, not its baseline: with the centre at 23, ascent 12 and descent 4,
    // the baseline is 27 and the line spans 15 to 31.
    const double baseline = box.center().y() + (amountMetrics.ascent() - amountMetrics.descent()) / 2;
    const double amountWidth = DesignText::width(amount, kAmountFont);
    painter.setPen(design.color(TXColor::text));
    if (amountWidth >= box.width()) {
        DesignText::draw(painter, {box.left(), baseline}, DesignText::elided(amount, kAmountFont, box.width()),
                         kAmountFont);
        return;
    }
    DesignText::draw(painter, {box.left(), baseline}, amount, kAmountFont);
    painter.setPen(design.color(TXColor::secondary));
    DesignText::draw(painter, {box.left() + amountWidth, baseline},
                     DesignText::elided(detail, TXType::metadata, box.width() - amountWidth), TXType::metadata);
}

}  // namespace dravik
