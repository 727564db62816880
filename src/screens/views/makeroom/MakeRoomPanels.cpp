/*
 * Draws three parts of the page: a tinted status panel, a row of numbered steps and the card of a
 * running search. Each takes a presentation struct, keeps a copy and passes its text on to child
 * labels; later updates go through setPanel() or setCard(), while the steps are fixed once built.
 * Clicks go back through the callback given to the constructor, with the action read from the kept
 * copy at that moment. Inside the search card, setCard() hands the progress to an easing bar and
 * each category to a row that starts or stops its own spinner.
 */
#include "screens/views/makeroom/MakeRoomPanels.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

#include "design/views/AnimatedValue.h"
#include "design/views/DesignAnimation.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignPainting.h"
#include "design/views/GlassPanelBackground.h"
#include "design/views/QtText.h"
#include "design/views/SymbolIcon.h"
#include "design/views/SymbolTile.h"
#include "design/views/TXCard.h"
#include "design/views/TessikButton.h"
#include "screens/views/makeroom/MakeRoomHeading.h"

namespace dravik::views {

namespace {

QColor color(TXColor token) { return DesignContext::shared().color(token); }
// Scales the alpha the colour already has instead of replacing it: a token at 0.5 with 0.12 gives
// 0.06.
QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(c.alphaF() * alpha));
    return c;
}

// One numbered step on a glass card.
class StepCard : public QWidget, public AccessibleElement {
public:
    StepCard(const MakeRoomHowItWorksStep& step, QWidget* parent) : QWidget(parent), m_number(step.number) {
        setAccessibleName(toQt(step.title + ". " + step.message));
        DesignContext::repaintOnChange(this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(8);
        // Keeps the text clear of the number, which is painted and not laid out: the margin of 16
        // plus 26 ends at 42, the circle's lower edge.
        column->addSpacing(26);
        auto* title = new MakeRoomLabel(toQt(step.title), TXType::body.withWeight(FontWeight::semibold),
                                      TXColor::text, this);
        auto* message = new MakeRoomLabel(toQt(step.message), TXType::secondary, TXColor::secondary, this);
        column->addWidget(title);
        column->addWidget(message);
        // Takes up the extra height when a neighbour is taller, so the text stays at the top.
        column->addStretch(1);
    }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        GlassPanelBackground::paint(p, rect(), 12);
        const QRectF circle(16, 16, 26, 26);
        p.setPen(Qt::NoPen);
        p.setBrush(color(TXColor::accentSoft));
        p.drawEllipse(circle);
        p.setFont(DesignFonts::font(FontSpec{13, FontWeight::bold}));
        p.setPen(color(TXColor::accentDeep));
        p.drawText(circle, Qt::AlignCenter, QString::number(m_number));
    }

private:
    int m_number;
};

// The search's determinate bar, easing to each new value.
class SearchBar : public QWidget, public AccessibleElement {
public:
    explicit SearchBar(QWidget* parent)
        : QWidget(parent), m_value(this, 300, DesignAnimation::easeOut()) {
        setObjectName(QStringLiteral("searchProgress"));
        setFixedHeight(6);
        DesignContext::repaintOnChange(this);
    }
    // Clamps the fraction, so 1.2 fills the bar and no more, and sets where it eases to. The label
    // and the text are for accessibility and aren't painted.
    void setValue(double value, const QString& label, const QString& text) {
        m_value.setTarget(std::clamp(value, 0.0, 1.0));
        setAccessibleName(label);
        m_text = text;
    }
    double target() const { return m_value.target(); }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::ProgressBar; }
    QString accessibleElementValue() const override { return m_text; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF track(rect());
        DesignPainting::fillRoundedRect(p, track, 3, withAlpha(DesignContext::shared().color(SystemColor::label), 0.08));
        // At zero the fill is left out and only the track shows. At 0.25 a bar 400 wide gets a
        // fill of 100.
        if (m_value.value() > 0)
            DesignPainting::fillRoundedRect(p, QRectF(0, 0, track.width() * m_value.value(), track.height()), 3,
                                            color(TXColor::accent));
    }

private:
    AnimatedValue m_value;
    QString m_text;
};

// One category of the search: its state, title, activity and findings.
class SearchRow : public QWidget, public AccessibleElement {
public:
    explicit SearchRow(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("searchRow"));
        setFixedHeight(30);
        DesignContext::repaintOnChange(this);
        // One turn a second in degrees, repeated until stopped: a loop count of -1 has no end.
        m_spin.setStartValue(0.0);
        m_spin.setEndValue(360.0);
        m_spin.setDuration(1000);
        m_spin.setLoopCount(-1);
        // The icon is 20 wide, so a tick repaints only the left edge and leaves the text alone.
        connect(&m_spin, &QVariantAnimation::valueChanged, this, [this] { update(QRect(0, 0, 24, height())); });
    }
    void setRow(const ::dravik::MakeRoomSearchCard::Row& row) {
        m_row = row;
        setAccessibleName(toQt(row.accessibilityLabel));
        // The new row may have gained or lost its symbol, which decides whether the spinner runs.
        spin();
        update();
    }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }

protected:
    void showEvent(QShowEvent* event) override {
        QWidget::showEvent(event);
        // A row filled while hidden could not start its spinner, so the choice is made again here.
        spin();
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        // The endless animation would otherwise go on ticking for a row out of sight.
        m_spin.stop();
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // Centred by height: in a row of 30 the icon takes 5 to 25.
        const QRectF icon(0, (height() - 20) / 2.0, 20, 20);
        if (m_row.symbol) {
            SymbolIcon::paint(p, icon, *m_row.symbol, 16, color(m_row.symbolColor));
        } else {
            // The spinner: a turning arc (still under reduce motion).
            p.setPen(QPen(color(TXColor::secondary), 2, Qt::SolidLine, Qt::RoundCap));
            // drawArc() counts in sixteenths of a degree and anticlockwise, so the negated start
            // turns the arc clockwise. A quarter turn is 90 * 16 = 1440, and the arc itself spans
            // three quarters of the circle.
            const int start = static_cast<int>(m_spin.currentValue().toDouble() * 16);
            p.drawArc(icon.adjusted(3, 3, -3, -3), -start, 270 * 16);
        }
        const double x = icon.right() + 12;
        const QFont titleFont = DesignFonts::font(FontSpec{14, m_row.titleSemibold ? FontWeight::semibold : FontWeight::regular});
        const QFontMetricsF titleMetrics(titleFont);
        const QFont metaFont = DesignFonts::font(TXType::metadata.withMonospacedDigits());
        const QFontMetricsF metaMetrics(metaFont);
        const QString status = toQt(m_row.status);
        const double statusWidth = metaMetrics.horizontalAdvance(status);
        // The status is measured first and keeps its full width at the right; the title and the
        // activity share what is left. In a row 400 wide with a status of 60, they end at 332.
        const double right = width() - statusWidth - 8;
        p.setFont(titleFont);
        p.setPen(color(m_row.titleColor));
        // In a very narrow row the status can reach past the title's start, and the limit of 0
        // keeps the width from going negative.
        const QString title = titleMetrics.elidedText(toQt(m_row.title), Qt::ElideRight, std::max(0.0, right - x));
        p.drawText(QRectF(x, 0, right - x, height()), Qt::AlignVCenter | Qt::AlignLeft, title);
        const double after = x + titleMetrics.horizontalAdvance(title) + 12;
        // The activity gets what the title leaves, and is dropped when nothing is left. A title
        // 120 wide from 32 puts it at 164, which leaves 168 before 332.
        if (m_row.activity && after < right) {
            p.setFont(metaFont);
            p.setPen(color(TXColor::secondary));
            p.drawText(QRectF(after, 0, right - after, height()), Qt::AlignVCenter | Qt::AlignLeft,
                       metaMetrics.elidedText(toQt(*m_row.activity), Qt::ElideRight, right - after));
        }
        p.setFont(metaFont);
        p.setPen(color(TXColor::secondary));
        p.drawText(QRectF(0, 0, width(), height()), Qt::AlignVCenter | Qt::AlignRight, status);
    }

private:
    // Brings the spinner in line with the row: it turns while there is no symbol, the row is
    // visible and motion is allowed. setRow() and showEvent() call it, as either can change the
    // answer.
    void spin() {
        const bool spins = !m_row.symbol && isVisible() && DesignAnimation::shouldAnimate(this);
        if (spins && m_spin.state() != QAbstractAnimation::Running) m_spin.start();
        if (!spins) m_spin.stop();
    }

    ::dravik::MakeRoomSearchCard::Row m_row;
    QVariantAnimation m_spin;
};

}  // namespace

// --- Status panel ----------------------------------------------------------------------------

MakeRoomStatusPanel::MakeRoomStatusPanel(const ::dravik::MakeRoomStatusPanel& panel,
                                         std::function<void(MakeRoomAction)> act, QWidget* parent)
    : QWidget(parent), m_act(std::move(act)) {
    setObjectName(QStringLiteral("statusPanel"));
    DesignContext::repaintOnChange(this);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(14, 14, 14, 14);
    m_row->setSpacing(14);
    SymbolTile::Style tile;
    tile.side = 38;
    tile.cornerRadius = 10;
    tile.symbolSize = 17;
    tile.tint = panel.tint;
    tile.fillOpacity = 0.12;
    m_tile = new SymbolTile(toQt(panel.systemImage), tile, this);
    m_row->addWidget(m_tile, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    m_title = new MakeRoomLabel(toQt(panel.title), FontSpec{15, FontWeight::semibold, true}, TXColor::text, this);
    m_title->setObjectName(QStringLiteral("statusTitle"));
    m_message = new MakeRoomLabel(toQt(panel.message), TXType::secondary, TXColor::secondary, this);
    m_message->setObjectName(QStringLiteral("statusMessage"));
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    m_row->addLayout(texts, 1);
    // Kept before placeButton(), which reads the button's title, kind and image from it.
    m_panel = panel;
    setAccessibleName(toQt(panel.title));
    placeButton(nullptr);
}

void MakeRoomStatusPanel::setPanel(const ::dravik::MakeRoomStatusPanel& panel) {
    if (panel == m_panel) return;
    // The old panel is held back so that each part below is touched only if it changed; the button
    // needs it for the same test.
    const ::dravik::MakeRoomStatusPanel was = std::exchange(m_panel, panel);
    if (panel.systemImage != was.systemImage) m_tile->setSymbol(toQt(panel.systemImage));
    if (panel.tint != was.tint) {
        m_tile->setTint(panel.tint);
        // The panel's own background is painted with the tint too.
        update();
    }
    if (panel.title != was.title) {
        m_title->setText(toQt(panel.title));
        setAccessibleName(toQt(panel.title));
    }
    if (panel.message != was.message) m_message->setText(toQt(panel.message));
    placeButton(&was);
}

// The button follows the panel: made when it first shows, updated in place
// (`was` is what it showed), dropped when the panel no longer has one.
void MakeRoomStatusPanel::placeButton(const ::dravik::MakeRoomStatusPanel* was) {
    // From here on the title is dereferenced, which relies on showsButton() being true only with a
    // title present.
    if (!m_panel.showsButton()) {
        delete m_button;
        // The null makes the next panel with an action build a new button.
        m_button = nullptr;
        return;
    }
    const TessikButtonKind kind = m_panel.prominent ? TessikButtonKind::primary : TessikButtonKind::secondary;
    if (!m_button) {
        m_button = new TessikButton(toQt(*m_panel.actionTitle), kind, this);
        if (m_panel.actionImage) m_button->setSymbol(toQt(*m_panel.actionImage));
        m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The action is looked up at the click, so one connection serves each later panel and a
        // changed action needs no update below.
        connect(m_button, &QAbstractButton::clicked, this, [this] {
            if (m_act && m_panel.action) m_act(*m_panel.action);
        });
        m_row->addWidget(m_button, 0, Qt::AlignVCenter);
        return;
    }
    if (!was) return;
    if (m_panel.actionTitle != was->actionTitle) m_button->setTitle(toQt(*m_panel.actionTitle));
    if (m_panel.prominent != was->prominent) m_button->setKind(kind);
    if (m_panel.actionImage != was->actionImage)
        m_button->setSymbol(m_panel.actionImage ? toQt(*m_panel.actionImage) : QString());
}

QString MakeRoomStatusPanel::accessibleElementValue() const { return toQt(m_panel.message); }

void MakeRoomStatusPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    DesignPainting::fillRoundedRect(p, rect(), 12, withAlpha(color(m_panel.tint), 0.065));
}

// --- How it works ----------------------------------------------------------------------------

MakeRoomHowItWorks::MakeRoomHowItWorks(const ::dravik::MakeRoomHowItWorks& steps, QWidget* parent)
    : QWidget(parent), m_steps(steps) {
    setObjectName(QStringLiteral("howItWorks"));
    setAccessibleName(toQt(steps.accessibilityLabel));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // Each card takes the row's height, so all three are as tall as the tallest.
    for (const MakeRoomHowItWorksStep& step : steps.steps) row->addWidget(new StepCard(step, this), 1);
}

// Reads the steps out as one string, built from the kept copy, such as "1. Title. Message 2.
// Title. Message"; trimming drops the space after the last.
QString MakeRoomHowItWorks::accessibleElementValue() const {
    QString out;
    for (const MakeRoomHowItWorksStep& step : m_steps.steps)
        out += QString::number(step.number) + ". " + toQt(step.title) + ". " + toQt(step.message) + ' ';
    return out.trimmed();
}

// --- Search card -----------------------------------------------------------------------------

MakeRoomSearchCard::MakeRoomSearchCard(std::function<void(MakeRoomAction)> act, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("searchCard"));
    // Everything is laid out in one content widget, which the last line of the constructor puts
    // into the card.
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    auto* header = new QHBoxLayout();
    header->setSpacing(14);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(4);
    m_title = new MakeRoomHeading(QString(), TXType::sectionTitle, TXColor::text, content);
    m_summary = new MakeRoomLabel(QString(), TXType::secondary.withMonospacedDigits(), TXColor::secondary, content);
    m_summary->setObjectName(QStringLiteral("foundSummary"));
    titles->addWidget(m_title);
    titles->addWidget(m_summary);
    header->addLayout(titles, 1);
    header->addSpacing(12);
    m_stop = tessikSecondaryAction(QStringLiteral("Stop search"), content);
    m_stop->setObjectName(QStringLiteral("stopSearch"));
    m_stop->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Captures its own copy of the callback, while the stop action comes from the card shown at
    // the click.
    connect(m_stop, &QAbstractButton::clicked, this, [this, act] {
        if (act) act(m_card.stopAction);
    });
    header->addWidget(m_stop, 0, Qt::AlignTop);
    column->addLayout(header);
    m_bar = new SearchBar(content);
    column->addWidget(m_bar);
    auto* rows = new QVBoxLayout();
    rows->setSpacing(2);
    // The rows are made once, one for each array slot; setCard() fills and hides them but makes
    // none.
    for (QWidget*& row : m_rows) {
        row = new SearchRow(content);
        rows->addWidget(row);
    }
    column->addLayout(rows);
    auto* note = new QHBoxLayout();
    note->setSpacing(6);
    SymbolTile::Style plain;
    plain.side = 16;
    plain.symbolSize = 13;
    plain.tint = TXColor::secondary;
    plain.fillOpacity = 0;
    note->addWidget(new SymbolTile(QStringLiteral("lock.shield"), plain, content), 0, Qt::AlignTop);
    m_note = new MakeRoomLabel(QString(), TXType::metadata, TXColor::secondary, content);
    note->addWidget(m_note, 1);
    column->addLayout(note);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TXCard(content, 22, this));
}

void MakeRoomSearchCard::setCard(const ::dravik::MakeRoomSearchCard& card) {
    m_card = card;
    m_title->setText(toQt(card.title));
    m_title->setAccessibleName(toQt(card.title));
    m_summary->setText(toQt(card.foundSummary));
    m_stop->setTitle(toQt(card.stopTitle));
    // The bar and the rows are held as plain QWidget because their classes are local here. The
    // casts match what the constructor stored.
    static_cast<SearchBar*>(m_bar)->setValue(card.progressValue, toQt(card.progressAccessibilityLabel),
                                             toQt(card.progressAccessibilityValue));
    // Slots without a row are hidden: a card with five rows fills 0 to 4 and hides 5 and 6. Hiding
    // also stops a spinner that was turning in that slot.
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        const bool has = i < card.rows.size();
        m_rows[i]->setVisible(has);
        if (has) static_cast<SearchRow*>(m_rows[i])->setRow(card.rows[i]);
    }
    m_note->setText(toQt(card.note));
}

}  // namespace dravik::views
