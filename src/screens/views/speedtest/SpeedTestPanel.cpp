/*
 * Lays out the speed test's result panel and passes each new presentation down to its parts. The
 * constructor builds the widget tree once, with empty texts; setPresentation() then fills it and
 * compares the panel's own texts with those shown before. The gauge row has no layout: it places
 * its three children in resizeEvent(), using the same width and height helpers that answer its
 * height for a width. The two helper widgets carry Q_OBJECT in a .cpp, so the .moc include at the
 * end must stay.
 */
#include "screens/views/speedtest/SpeedTestPanel.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "design/views/DesignAccessibility.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignText.h"
#include "design/views/Divider.h"
#include "design/views/SymbolGlyph.h"
#include "screens/views/speedtest/SpeedGauge.h"
#include "screens/views/speedtest/SpeedTestCard.h"
#include "screens/views/speedtest/SpeedTestColors.h"
#include "screens/views/speedtest/SpeedTestDetailText.h"
#include "screens/views/speedtest/SpeedTestButton.h"

namespace dravik::views {

// The gauges with the button between them, centred: each gauge as wide as
// the row allows up to 300, 36 points apart, all vertically centred.
class SpeedTestGaugeRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSpacing = 36;

    SpeedTestGaugeRow(SpeedGauge* write, SpeedTestButton* button, SpeedGauge* read, QWidget* parent)
        : QWidget(parent), m_write(write), m_button(button), m_read(read) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The panel creates the three without a parent; this makes the row own and delete them. No
        // layout manages them, so resizeEvent() must set their geometry.
        for (QWidget* child : {static_cast<QWidget*>(write), static_cast<QWidget*>(button), static_cast<QWidget*>(read)})
            child->setParent(this);
    }

    QSize sizeHint() const override {
        // The width at which gaugeWidth() just reaches its maximum: 2 × 300 + 100 + 2 × 36 = 772,
        // plus the glow's room on both sides. More width than this goes to the margins, not to the
        // gauges.
        const int width = 2 * static_cast<int>(kGaugeMaximumWidth) + SpeedTestButton::kSide + 2 * kSpacing +
                          2 * SpeedGauge::kGlowRoom;
        return {width, heightForWidth(width)};
    }
    QSize minimumSizeHint() const override {
        // Only the circle and the two gaps count here: at this width gaugeWidth() is clamped to 0,
        // so the gauges give way and the button keeps its size.
        return {SpeedTestButton::kSide + 2 * kSpacing, SpeedTestButton::kSide + SpeedGauge::kGlowRoom};
    }
    bool hasHeightForWidth() const override { return true; }
    // The dials and the button, with room above for the glow; the glow
    // beside the dials reaches into the row's sides.
    int heightForWidth(int width) const override { return SpeedGauge::kGlowRoom + contentHeight(width); }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int room = SpeedGauge::kGlowRoom;
        const double gauge = gaugeWidth(width());
        const int gaugeHeight = static_cast<int>(std::ceil(gauge / kGaugeAspectRatio));
        const double total = 2 * gauge + SpeedTestButton::kSide + 2 * kSpacing;
        // While the gauges are between 0 and their maximum, `total` is the row's width less twice
        // the glow's room, so `left` equals that room and the write gauge's widget starts at x =
        // 0. In a row 100 wider than the size hint the group is centred, with 50 more on each
        // side.
        const double left = (width() - total) / 2;
        // The centre line that all three share. It comes from the width, not from height(), so
        // extra height stays below the content. When the dials are the taller part, their widgets
        // start at y = 0 and end at the height that heightForWidth() gives.
        const int middle = room + contentHeight(width()) / 2;
        // Rounded down so that the read gauge's widget stays inside the row: a gauge of 200.5 may
        // have its start rounded up by half a point, and a width of 201 would then end one point
        // past the right edge.
        const int g = static_cast<int>(std::floor(gauge));
        // Each gauge widget is its dial grown by the glow's room on the sides and the top.
        m_write->setGeometry(static_cast<int>(std::lround(left)) - room, middle - gaugeHeight / 2 - room, g + 2 * room,
                             gaugeHeight + room);
        // The button's widget reaches past its circle for the shadow.
        const int shadow = SpeedTestButton::kShadowRoom;
        m_button->setGeometry(static_cast<int>(std::lround(left + gauge + kSpacing)) - shadow,
                              middle - SpeedTestButton::kSide / 2 - shadow, SpeedTestButton::kWidgetSide,
                              SpeedTestButton::kWidgetSide);
        m_read->setGeometry(static_cast<int>(std::lround(left + gauge + 2 * kSpacing + SpeedTestButton::kSide)) - room,
                            middle - gaugeHeight / 2 - room, g + 2 * room, gaugeHeight + room);
    }

private:
    static double gaugeWidth(int width) {
        const double room = SpeedGauge::kGlowRoom;
        // The gauges share what the button, the gaps and the glow's room leave. In a row of 572
        // plus the glow's two sides, each gets (572 − 100 − 72) / 2 = 200. The lower bound keeps a
        // narrow row from giving a negative width.
        return std::clamp((width - SpeedTestButton::kSide - 2.0 * kSpacing - 2 * room) / 2, 0.0, kGaugeMaximumWidth);
    }
    static int contentHeight(int width) {
        // The button's 100 is the lower limit, so the row keeps room for the circle when the dials
        // shrink below it.
        return std::max(SpeedTestButton::kSide, static_cast<int>(std::ceil(gaugeWidth(width) / kGaugeAspectRatio)));
    }

    SpeedGauge* m_write;
    SpeedTestButton* m_button;
    SpeedGauge* m_read;
};

// One small-file figure, aligned on the text baseline: a dot in the
// direction's colour, the label, and the figure; at least 130 wide,
// trailing-aligned. One accessibility element.
class SpeedTestSmallFileValue : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    static constexpr double kMinimumWidth = 130;
    static constexpr double kSpacing = 6;
    static constexpr double kDot = 7;
    static constexpr FontSpec kLabelFont = TXType::metadata;
    static constexpr FontSpec kValueFont = TXType::body.withWeight(FontWeight::semibold).withMonospacedDigits();

    explicit SpeedTestSmallFileValue(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        DesignContext::repaintOnChange(this);
    }

    void setPresentation(const SmallFileValuePresentation& p) {
        // An equal presentation stops here, so the panel can pass one on with each update.
        // Otherwise the new texts can change the width, which is why the layout has to ask for the
        // size hint again.
        if (p == m_presentation) return;
        m_presentation = p;
        setAccessibleName(QString::fromStdString(p.accessibilityLabel));
        updateGeometry();
        update();
    }
    const SmallFileValuePresentation& presentation() const { return m_presentation; }

    QSize sizeHint() const override {
        // The same widths and gaps as in paintEvent(), so the two must change together. A label of
        // 40 and a value of 60 need 7 + 6 + 40 + 6 + 60 = 119, which is raised to 130.
        const double natural = kDot + kSpacing + DesignText::width(label(), kLabelFont) + kSpacing +
                               DesignText::width(value(), kValueFont);
        const QFontMetricsF metrics(DesignFonts::font(kValueFont));
        return {static_cast<int>(std::ceil(std::max(natural, kMinimumWidth))),
                static_cast<int>(std::ceil(metrics.height()))};
    }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }
    QString accessibleElementValue() const override {
        return QString::fromStdString(m_presentation.accessibilityValue);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QFontMetricsF metrics(DesignFonts::font(kValueFont));
        const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        const double valueWidth = DesignText::width(value(), kValueFont);
        const double labelWidth = DesignText::width(label(), kLabelFont);
        // Placed from the right edge leftwards, so spare width ends up before the dot. With a
        // label of 40 and a value of 60 in a width of 130, the value starts at 70, the label at 24
        // and the dot at 11.
        double x = width() - valueWidth;
        p.setPen(speedTestColor(m_presentation.valueColor));
        DesignText::draw(p, QPointF(x, baseline), value(), kValueFont);
        x -= kSpacing + labelWidth;
        p.setPen(speedTestColor(TXColor::secondary));
        DesignText::draw(p, QPointF(x, baseline), label(), kLabelFont);
        x -= kSpacing + kDot;
        // The dot's bottom edge lies one point below the baseline.
        p.setPen(Qt::NoPen);
        p.setBrush(speedTestColor(gaugePalette(m_presentation.direction, DesignContext::shared().appearance()).end));
        p.drawEllipse(QRectF(x, baseline + 1 - kDot, kDot, kDot));
    }

private:
    QString label() const { return QString::fromStdString(m_presentation.label); }
    QString value() const { return QString::fromStdString(m_presentation.value); }

    SmallFileValuePresentation m_presentation;
};

}  // namespace dravik::views

namespace dravik {

SpeedTestPanel::SpeedTestPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("speedTestPanel"));
    const SpeedTestCard card = SpeedTestCard::install(this);
    QWidget* content = card.content;
    QVBoxLayout* column = card.column;

    auto* summary = new QVBoxLayout();
    summary->setSpacing(4);
    m_title = new DesignLabel(QString(), TXType::rowTitle.withWeight(FontWeight::semibold), TXColor::text, content);
    m_title->setObjectName(QStringLiteral("speedTestTitle"));
    m_title->setLines(DesignLabel::Lines::single);
    summary->addWidget(m_title);
    auto* detailRow = new QHBoxLayout();
    detailRow->setSpacing(6);
    m_detailSymbol = new SymbolGlyph(QStringLiteral("exclamationmark.circle"), TXType::secondary.size, TXColor::review,
                                     content);
    detailRow->addWidget(m_detailSymbol, 0, Qt::AlignTop);
    m_detail = new SpeedTestDetailText(TXType::secondary, TXColor::secondary, content);
    m_detail->setObjectName(QStringLiteral("speedTestDetail"));
    detailRow->addWidget(m_detail, 1);
    summary->addLayout(detailRow);
    column->addLayout(summary);

    m_writeGauge = new SpeedGauge();
    m_button = new SpeedTestButton();
    m_readGauge = new SpeedGauge();
    m_gauges = new views::SpeedTestGaugeRow(m_writeGauge, m_button, m_readGauge, content);
    column->addWidget(m_gauges);
    // The mode is read at the click, not when connecting, so the signal carries the one last given
    // to setPresentation().
    connect(m_button, &QAbstractButton::clicked, this, [this] { emit buttonClicked(m_presentation.button.mode); });

    column->addWidget(new Divider(content));

    auto* smallFiles = new QHBoxLayout();
    smallFiles->setSpacing(20);
    auto* smallText = new QVBoxLayout();
    smallText->setSpacing(2);
    m_smallFilesTitle = new DesignLabel(QString(), TXType::secondary.withWeight(FontWeight::medium), TXColor::text, content);
    m_smallFilesDetail = new DesignLabel(QString(), TXType::metadata, TXColor::secondary, content);
    smallText->addWidget(m_smallFilesTitle);
    smallText->addWidget(m_smallFilesDetail);
    smallFiles->addLayout(smallText, 1);
    smallFiles->addSpacing(12);
    m_smallWrite = new views::SpeedTestSmallFileValue(content);
    m_smallRead = new views::SpeedTestSmallFileValue(content);
    smallFiles->addWidget(m_smallWrite, 0, Qt::AlignVCenter);
    smallFiles->addWidget(m_smallRead, 0, Qt::AlignVCenter);
    column->addLayout(smallFiles);

}

QWidget* SpeedTestPanel::smallFileWrite() const { return m_smallWrite; }
QWidget* SpeedTestPanel::smallFileRead() const { return m_smallRead; }

void SpeedTestPanel::setPresentation(const SpeedTestPanelPresentation& p) {
    // Without m_shown, a first presentation equal to the default-constructed one would be skipped
    // and the parts would stay unfilled.
    if (m_shown && p == m_presentation) return;
    // From here on m_presentation is the new state and `before` the old one for the comparisons
    // below; `first` overrides them, so the first call sets each part.
    const SpeedTestPanelPresentation before = std::exchange(m_presentation, p);
    const bool first = !std::exchange(m_shown, true);
    if (first || p.title != before.title) m_title->setText(QString::fromStdString(p.title));
    if (first || p.detail != before.detail) m_detail->setText(QString::fromStdString(p.detail));
    if (first || p.detailColor != before.detailColor) m_detail->setColor(p.detailColor);
    // Without a symbol the glyph is hidden and gives up its place in the row, so the detail text
    // starts at the left edge.
    if (first || p.detailSymbol != before.detailSymbol) {
        m_detailSymbol->setVisible(p.detailSymbol.has_value());
        m_detailSymbol->setSymbol(QString::fromStdString(p.detailSymbol.value_or(std::string())));
    }
    if (first || p.smallFilesTitle != before.smallFilesTitle)
        m_smallFilesTitle->setText(QString::fromStdString(p.smallFilesTitle));
    if (first || p.smallFilesDetail != before.smallFilesDetail)
        m_smallFilesDetail->setText(QString::fromStdString(p.smallFilesDetail));
    m_writeGauge->setPresentation(p.writeGauge);
    m_readGauge->setPresentation(p.readGauge);
    m_button->setPresentation(p.button);
    m_smallWrite->setPresentation(p.smallFileWrite);
    m_smallRead->setPresentation(p.smallFileRead);
}

}  // namespace dravik

#include "SpeedTestPanel.moc"
