/*
 * Builds the detail column for the shown tile and keeps it current from whole presentations.
 * setPresentation compares the new value with the stored one, rebuilds the buttons and notices
 * that differ, and sends the progress text either to the block in the column or to the card over
 * the analysis. Dimming is shared work: the box holds the flag, two opacity effects do the fading,
 * and the end of a fade reads the flag again before it hides the card. Presses on buttons and
 * notices leave as acted, those in the analysis as analysisActed.
 */
#include "containers/views/ContainerDetailPane.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include <functional>

#include "containers/views/ContainerAnalysisView.h"
#include "containers/views/VirtualMachineList.h"
#include "design/views/ActivitySpinner.h"
#include "design/views/DesignAccessibility.h"
#include "design/views/DesignAnimation.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignPainting.h"
#include "design/views/InlineNotice.h"
#include "design/views/QtText.h"
#include "design/views/TessikButton.h"

namespace dravik {

namespace views {

// A spinner and the status text, and while a cleanup runs the line about
// keeping Dravik open.
class ContainerProgressBlock : public QWidget {
public:
    explicit ContainerProgressBlock(QWidget* parent) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto* line = new QHBoxLayout;
        line->setSpacing(10);
        auto* spinner = new ActivitySpinner(this);
        spinner->setFixedSize(16, 16);
        line->addWidget(spinner);
        m_text = new DesignLabel({}, TXType::secondary, TXColor::text, this);
        m_text->setLines(DesignLabel::Lines::single);
        m_text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        line->addWidget(m_text, 1);
        column->addLayout(line);
        m_cleaning = new DesignLabel({}, TXType::metadata, TXColor::secondary, this);
        // Hidden until set() gets a cleaning line, so the layout keeps no gap for it under the
        // spinner.
        m_cleaning->hide();
        column->addWidget(m_cleaning);
    }
    // A missing text becomes an empty label, and the same string serves as the block's accessible
    // name. The second line is shown by presence, not by content: an empty but present string
    // still takes up its row.
    void set(const std::optional<std::string>& text, const std::optional<std::string>& cleaning) {
        m_text->setText(QString::fromStdString(text.value_or("")));
        setAccessibleName(m_text->text());
        m_cleaning->setText(QString::fromStdString(cleaning.value_or("")));
        m_cleaning->setVisible(cleaning.has_value());
    }

private:
    DesignLabel* m_text;
    DesignLabel* m_cleaning;
};

// Holds the analysis; while dimmed, assistive technologies skip it whole.
class ContainerDimmableBox : public QWidget, public AccessibleElement {
public:
    explicit ContainerDimmableBox(QWidget* parent) : QWidget(parent) {}
    // Records the flag for the accessibility answers below and nothing more; the pane's setDimmed
    // does the fading and the disabling next to it.
    void setDimmed(bool dimmed) { m_dimmed = dimmed; }
    bool isDimmed() const { return m_dimmed; }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Grouping; }
    bool isAccessibilityDecoration() const override { return m_dimmed; }
    bool combinesAccessibleChildren() const override { return m_dimmed; }

private:
    bool m_dimmed = false;
};

// The card that floats over a dimmed analysis.
class ContainerProgressCard : public QWidget {
public:
    explicit ContainerProgressCard(QWidget* parent) : QWidget(parent) { DesignContext::repaintOnChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        const DesignContext& context = DesignContext::shared();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The painted card is smaller than the widget: 12 points in at the left and right, 9 at
        // the top and 15 at the bottom. A widget 100 high gets a card 76 high. The bottom has more
        // room because the shadow falls downwards.
        const QRectF card = QRectF(rect()).adjusted(kShadow, kShadow - 3, -kShadow, -kShadow - 3);
        // A soft shadow, 3 points down.
        for (int i = 0; i < 5; ++i) {
            // Spreads run 10, 8, 6, 4, 2, so the layers overlap most next to the card and thin out
            // away from it. The widest one, moved down by 3, reaches 13 points below the card and
            // 7 above it, which stays inside the 15 and 9 left free.
            const double spread = 2.0 * (5 - i);
            QColor shade(0, 0, 0);
            shade.setAlphaF(0.14f / 5);
            p.fillPath(DesignPainting::roundedRect(card.translated(0, 3).adjusted(-spread, -spread, spread, spread),
                                                   12 + spread),
                       shade);
        }
        p.fillPath(DesignPainting::roundedRect(card, 12), context.color(TXColor::surfaceRaised));
        QColor line = context.color(TXColor::line);
        // Scales the alpha the colour already has, so a line colour that is itself translucent
        // stays in proportion.
        line.setAlphaF(line.alphaF() * 0.6f);
        p.setPen(QPen(line, 0.5));
        p.setBrush(Qt::NoBrush);
        // A stroke is centred on its path; moving the path in by half the 0.5 pen keeps the
        // hairline within the card.
        p.drawPath(DesignPainting::roundedRect(card.adjusted(0.25, 0.25, -0.25, -0.25), 12));
    }

public:
    static constexpr int kShadow = 12;  // room around the card for its shadow
};

}  // namespace views

namespace {

// Distance from the top of the body to the top of the painted card, not of the widget around it;
// placeCard converts between the two.
constexpr int kCardTop = 40;

// Eases the opacity to `to` over 0.2 seconds (at once under reduce motion);
// `done` runs at the end.
void fade(QGraphicsOpacityEffect* effect, double to, QWidget* widget, std::function<void()> done = {}) {
    // Without animation `done` runs before fade returns, so callers must have their state in place
    // before the call.
    if (!DesignAnimation::shouldAnimate(widget)) {
        effect->setOpacity(to);
        if (done) done();
        return;
    }
    // The effect is target and parent, so the animation cannot outlive what it changes. It is also
    // the context of the connection below, which ends with it.
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(200);
    animation->setEasingCurve(DesignAnimation::easeOut());
    // Starts from the present opacity, so a fade that turns back halfway, say at 0.6, goes on from
    // there without a jump.
    animation->setStartValue(effect->opacity());
    animation->setEndValue(to);
    if (done) QObject::connect(animation, &QAbstractAnimation::finished, effect, std::move(done));
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace

ContainerDetailPane::ContainerDetailPane(std::shared_ptr<ContainerStoragePort::Machines> machines,
                                         Workspace& workspace, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("containerDetailPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(14);
    m_message = new DesignLabel({}, TXType::body, TXColor::text, m_header);
    m_message->setObjectName(QStringLiteral("containerPaneMessage"));
    // The message takes the spare width, which pushes the buttons to the trailing edge.
    header->addWidget(m_message, 1);
    header->addSpacing(2);
    m_buttons = new QHBoxLayout;
    m_buttons->setSpacing(8);
    header->addLayout(m_buttons);
    column->addWidget(m_header);

    // The notices have a box of their own so that setNotices can hide it whole; a hidden widget
    // costs the column neither height nor spacing.
    m_noticesBox = new QWidget(this);
    m_notices = new QVBoxLayout(m_noticesBox);
    m_notices->setContentsMargins(0, 0, 0, 0);
    m_notices->setSpacing(10);
    column->addWidget(m_noticesBox);

    m_progress = new views::ContainerProgressBlock(this);
    m_progress->setObjectName(QStringLiteral("containerProgress"));
    column->addWidget(m_progress);

    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    m_dimmable = new views::ContainerDimmableBox(m_body);
    auto* dimmable = new QVBoxLayout(m_dimmable);
    dimmable->setContentsMargins(0, 0, 0, 0);
    m_analysis = new ContainerAnalysisView(m_dimmable);
    dimmable->addWidget(m_analysis);
    // setGraphicsEffect below hands the effect to the box, which then owns it; the member is a
    // plain pointer for fade.
    m_analysisOpacity = new QGraphicsOpacityEffect(m_dimmable);
    m_analysisOpacity->setOpacity(1);
    m_dimmable->setGraphicsEffect(m_analysisOpacity);
    body->addWidget(m_dimmable);
    // The card floats over the analysis, outside its layout and outside the
    // part hidden from assistive technologies.
    m_card = new views::ContainerProgressCard(m_body);
    m_card->setObjectName(QStringLiteral("containerProgressCard"));
    auto* card = new QVBoxLayout(m_card);
    const int shadow = views::ContainerProgressCard::kShadow;
    // The margins add the shadow room to the padding: 28 at the sides, 19 at the top, 25 at the
    // bottom. Less the 12, 9 and 15 that paintEvent leaves free, the text sits 16 and 10 points
    // inside the painted card. Change these together with the card's rectangle.
    card->setContentsMargins(16 + shadow, 10 + shadow - 3, 16 + shadow, 10 + shadow + 3);
    m_cardProgress = new views::ContainerProgressBlock(m_card);
    card->addWidget(m_cardProgress);
    m_cardOpacity = new QGraphicsOpacityEffect(m_card);
    m_cardOpacity->setOpacity(0);
    m_card->setGraphicsEffect(m_cardOpacity);
    // Starts both transparent and hidden, the state that setDimmed(false) also ends in.
    m_card->hide();
    // No layout manages the card, so the pane watches the body to learn when it has to be placed
    // again.
    m_body->installEventFilter(this);
    column->addWidget(m_body);

    m_machines = new VirtualMachineList(std::move(machines), workspace, this);
    column->addWidget(m_machines);
    connect(m_analysis, &ContainerAnalysisView::acted, this, &ContainerDetailPane::analysisActed);
}

QWidget* ContainerDetailPane::progressCard() const { return m_card; }
QWidget* ContainerDetailPane::progressBlock() const { return m_progress; }
QWidget* ContainerDetailPane::analysisBox() const { return m_dimmable; }

bool ContainerDetailPane::eventFilter(QObject* watched, QEvent* event) {
    // Resize covers a change of the body's width, LayoutRequest a change of the contents' size.
    // The event is observed, not consumed: it goes on to the base class.
    if (watched == m_body && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) placeCard();
    return QWidget::eventFilter(watched, event);
}

void ContainerDetailPane::placeCard() {
    m_card->adjustSize();
    // A card wider than the body is cut to the body's width and then starts at 0. Otherwise it is
    // centred: a hint of 220 in a body of 300 gives x = 40.
    const int width = std::min(m_card->sizeHint().width(), m_body->width());
    // The widget goes to y = 40 - 12 + 3 = 31; the painted card begins 9 points lower, at
    // kCardTop.
    m_card->setGeometry((m_body->width() - width) / 2, kCardTop - views::ContainerProgressCard::kShadow + 3, width,
                        m_card->sizeHint().height());
    m_card->raise();
}

void ContainerDetailPane::setButtons(const std::vector<ContainerPageButton>& buttons) {
    // Deleting a widget also takes it out of its layout, so m_buttons needs no cleaning of its
    // own. The list is cleared next because its pointers now dangle.
    for (QWidget* w : m_buttonWidgets) delete w;
    m_buttonWidgets.clear();
    for (const auto& b : buttons) {
        auto* button = new TessikButton(toQt(b.title), b.primary ? TessikButtonKind::primary : TessikButtonKind::secondary,
                                        m_header);
        button->setEnabled(b.enabled);
        // The action is copied into the handler, since `buttons` belongs to the caller and may be
        // gone by the time of the click.
        connect(button, &QAbstractButton::clicked, this, [this, action = b.action] { emit acted(action); });
        m_buttons->addWidget(button);
        m_buttonWidgets.push_back(button);
    }
}

void ContainerDetailPane::setNotices(const std::vector<ContainerPageNotice>& notices) {
    for (QWidget* w : m_noticeWidgets) delete w;
    m_noticeWidgets.clear();
    for (const auto& n : notices) {
        // Stays empty for a notice without an action, and is handed to the notice that way.
        std::function<void()> press;
        if (n.action) press = [this, action = *n.action] { emit acted(action); };
        auto* notice = new InlineNotice(toQt(n.symbol), toQt(n.title), toQt(n.message), n.tint,
                                        n.actionTitle ? std::optional<QString>(toQt(*n.actionTitle)) : std::nullopt,
                                        std::move(press), m_noticesBox);
        // The id in the object name lets a single notice be found among its siblings.
        notice->setObjectName(toQt("containerNotice:" + n.id));
        if (n.selectable)
            for (auto* label : notice->findChildren<QLabel*>()) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_notices->addWidget(notice);
        m_noticeWidgets.push_back(notice);
    }
    // An empty list hides the box, which also removes the column's 16 points of spacing around it.
    m_noticesBox->setVisible(!notices.empty());
}

void ContainerDetailPane::setDimmed(bool dimmed) {
    m_dimmable->setDimmed(dimmed);
    // Disabling keeps mouse and keyboard away from the analysis while it is dimmed; opacity alone
    // would leave it usable.
    m_dimmable->setEnabled(!dimmed);
    fade(m_analysisOpacity, dimmed ? 0.35 : 1, this);
    if (dimmed) {
        // Shown while still transparent, then placed, so that the fade below starts with the card
        // in its position.
        m_card->show();
        placeCard();
    }
    // Gone once faded out, so that it takes no clicks meant for the analysis.
    fade(m_cardOpacity, dimmed ? 1 : 0, this, [this] {
        // Looks at the flag as it is when the fade ends, not when it began. If the analysis was
        // dimmed again meanwhile, the card stays; after a fade in, this does nothing.
        if (!m_dimmable->isDimmed()) m_card->hide();
    });
}

// Applies a whole presentation. Buttons and notices are rebuilt only when they differ, so an
// update that merely changes progress text leaves those widgets, and the focus in them, alone.
void ContainerDetailPane::setPresentation(const ContainerDetailPanePresentation& p) {
    // The stored presentation starts as a default value, which the first real one may equal in
    // part; `first` makes the compared parts apply anyway.
    const bool first = !m_shown;
    m_shown = true;
    using Body = ContainerDetailPanePresentation::Body;
    if (first || p.message != m_presentation.message) {
        m_message->setText(p.message ? toQt(*p.message) : QString());
        m_message->setVisible(p.message.has_value());
    }
    if (first || p.buttons != m_presentation.buttons) setButtons(p.buttons);
    m_header->setVisible(p.showsHeader);
    if (first || p.notices != m_presentation.notices) setNotices(p.notices);

    m_progress->setVisible(p.body == Body::progress);
    if (p.body == Body::progress) m_progress->set(p.progress, p.cleaningLine);
    m_body->setVisible(p.body == Body::analysis);
    // Goes by the presence of the analysis, not by the body shown, so the view can be filled while
    // it is hidden.
    if (p.analysis) m_analysis->setPresentation(*p.analysis);
    // The card's text is left alone once dimming ends, so the card keeps its last words while it
    // fades out.
    if (p.dimmed) m_cardProgress->set(p.progress, p.cleaningLine);
    // setDimmed runs on a change of the flag, so that steady progress updates don't restart the
    // fades. While the pane stays dimmed, the new text may need another width, hence placeCard
    // alone.
    if (first || p.dimmed != m_presentation.dimmed) setDimmed(p.dimmed);
    else if (p.dimmed) placeCard();

    m_machines->setVisible(p.machineList.has_value());
    if (p.machineList) m_machines->setMachines(p.machines, *p.machineList);
    // Stored last: the comparisons above need the previous presentation.
    m_presentation = p;
}

}  // namespace dravik
