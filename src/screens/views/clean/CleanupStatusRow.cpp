/*
 * Draws a one-line banner and keeps its tile, text line and link button in step with one
 * presentation value. The constructor builds the children once and ends in setPresentation(),
 * which later callers use to swap the content in place. StatusLine paints title and detail itself
 * so that both share one baseline and one cut at the tail, while the row paints the tinted rounded
 * frame behind its children.
 */
#include "screens/views/clean/CleanupStatusRow.h"

#include <QHBoxLayout>
#include <QPainter>

#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignText.h"
#include "design/views/SymbolTile.h"
#include "design/views/TessikLinkButton.h"

namespace dravik {

namespace {
constexpr FontSpec kTitle = TXType::secondary.withWeight(FontWeight::semibold);
constexpr FontSpec kDetail = TXType::metadata;

// The title and, after the separator, the detail on one line cut at the tail.
class StatusLine : public QWidget {
public:
    explicit StatusLine(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Mouse events over the text go to the row underneath instead of stopping here.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void set(const QString& title, const QString& detail) {
        m_title = title;
        m_detail = detail;
        update();
    }
    QSize sizeHint() const override {
        // The cast drops the fraction, so one point is added to keep the text from being elided at
        // its own hint: widths of 80.4 and 40.2 give 120 + 1 = 121.
        return {static_cast<int>(DesignText::width(m_title, kTitle) + DesignText::width(m_detail, kDetail)) + 1, 20};
    }
    QSize minimumSizeHint() const override { return {40, 20}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const DesignContext& context = DesignContext::shared();
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFontMetricsF m(DesignFonts::font(kTitle));
        // Centres the font's full height, then steps down to the baseline. At height 20 with a
        // font height of 16 and an ascent of 12, that is 10 - 8 + 12 = 14.
        const double baseline = height() / 2.0 - m.height() / 2 + m.ascent();
        const QString title = DesignText::elided(m_title, kTitle, width());
        p.setPen(context.color(TXColor::text));
        DesignText::draw(p, QPointF(0, baseline), title, kTitle);
        const double left = DesignText::width(title, kTitle);
        // A shortened title already ends the line, so the detail is drawn only after a complete
        // title and only if room is left.
        if (left >= width() || title != m_title) return;
        p.setPen(context.color(TXColor::secondary));
        DesignText::draw(p, QPointF(left, baseline), DesignText::elided(m_detail, kDetail, width() - left), kDetail);
    }

private:
    QString m_title;
    QString m_detail;
};
}  // namespace

CleanupStatusRow::CleanupStatusRow(CleanupStatusRowPresentation presentation, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cleanupStatusRow"));
    setFixedHeight(46);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(10);
    SymbolTile::Style tile;
    tile.side = 26;
    tile.cornerRadius = 7;
    tile.symbolSize = 13;
    tile.fillOpacity = 0.10;
    m_tile = new SymbolTile({}, tile, this);
    row->addWidget(m_tile, 0, Qt::AlignVCenter);
    m_line = new StatusLine(this);
    row->addWidget(m_line, 1);
    // The layout already puts 10 between the line and the button, so 2 more makes a gap of 12.
    row->addSpacing(12 - 10);
    m_button = new TessikLinkButton({}, this);
    m_button->setFontSpec(TXType::secondary.withWeight(FontWeight::semibold));
    // Connected once; the action is read from m_presentation at the moment of the click, so a
    // later setPresentation() needs no new connection.
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (m_presentation.action) m_presentation.action();
    });
    row->addWidget(m_button, 0, Qt::AlignVCenter);
    DesignContext::repaintOnChange(this);
    // Must come last, since it writes to the tile, the line and the button.
    setPresentation(std::move(presentation));
}

void CleanupStatusRow::setPresentation(CleanupStatusRowPresentation presentation) {
    m_presentation = std::move(presentation);
    m_tile->setSymbol(QString::fromStdString(m_presentation.symbol));
    m_tile->setTint(m_presentation.tint);
    // The cast holds because the constructor stores a StatusLine in m_line; the member is a plain
    // QWidget because that type is local to this file.
    static_cast<StatusLine*>(m_line)->set(
        QString::fromStdString(m_presentation.title),
        QString::fromStdString(CleanupStatusRowPresentation::kSeparator + m_presentation.detail));
    m_button->setVisible(m_presentation.showsButton());
    if (m_presentation.actionTitle) m_button->setTitle(QString::fromStdString(*m_presentation.actionTitle));
    setAccessibleName(text());
    update();
}

QString CleanupStatusRow::text() const {
    return QString::fromStdString(m_presentation.title + CleanupStatusRowPresentation::kSeparator +
                                  m_presentation.detail);
}

void CleanupStatusRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = DesignContext::shared().color(m_presentation.tint);
    QColor fill = tint;
    // Scales the tint's own alpha instead of replacing it: a tint at 0.5 fills at 0.03.
    fill.setAlphaF(tint.alphaF() * 0.06f);
    // Insets by half the 0.7 pen width, so the outline lies fully inside the widget and is not
    // clipped.
    const QRectF shape = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
    DesignPainting::fillRoundedRect(p, shape, 12, fill);
    QColor stroke = tint;
    stroke.setAlphaF(tint.alphaF() * 0.25f);
    p.setPen(QPen(stroke, 0.7));
    p.setBrush(Qt::NoBrush);
    p.drawPath(DesignPainting::roundedRect(shape, 12));
}

}  // namespace dravik
