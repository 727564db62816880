/*
 * Shows the outcome of one cleanup and passes its button presses on to the model. The view asks
 * the status port for inputs at construction and after each relay signal, computes a fresh
 * presentation and hands it to its one card. The card compares that with what it showed before, so
 * that it rebuilds only the problem entries or buttons that differ and moves focus only for a new
 * record. Presses travel the other way, through the card's action callbacks to the port, and the
 * resulting model change comes back as another render. Emptying the Trash takes a confirmation in
 * between.
 */
#include "screens/views/clean/CleanupCompletionView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

#include "design/TXType.h"
#include "design/views/AlertPresenter.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignText.h"
#include "design/views/QtText.h"
#include "design/views/SymbolIcon.h"
#include "design/views/SymbolTile.h"
#include "design/views/TXCard.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "model/views/ModelChangeRelay.h"
#include "screens/clean/CleanStatusPort.h"

namespace dravik {

namespace {
constexpr int kSpacing = 10;
constexpr int kMinimumGap = 12;
constexpr int kRowGap = 12;
constexpr FontSpec kToggleFont = TXType::secondary.withWeight(FontWeight::medium);

// The disclosure of the problems: a chevron and the label, in the review colour.
class ProblemsToggle : public QAbstractButton {
public:
    explicit ProblemsToggle(QWidget* parent) : QAbstractButton(parent) {
        // Being checkable makes a click flip the state and emit toggled, which the card listens
        // to; the chevron is painted from the same state.
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        DesignContext::repaintOnChange(this);
    }
    // The text starts 18 pixels in, after the chevron's column. Fractions are rounded up so the
    // label is not cut: a text 80.2 wide gives ceil(98.2) + 1 = 100, and a font height of 16.5
    // gives 17 + 4 = 21.
    QSize sizeHint() const override {
        const QFontMetricsF m(DesignFonts::font(kToggleFont));
        return {static_cast<int>(std::ceil(18 + DesignText::width(text(), kToggleFont))) + 1,
                static_cast<int>(std::ceil(m.height())) + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QColor color = DesignContext::shared().color(TXColor::review);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const double side = SymbolIcon::boxSide(10);
        SymbolIcon::paint(p, QRectF(0, (height() - side) / 2, side, side),
                          isChecked() ? "chevron.down" : "chevron.right", 10, color);
        const QFontMetricsF m(DesignFonts::font(kToggleFont));
        p.setPen(color);
        // The text is drawn from its baseline, so half the font height is taken off the middle and
        // the ascent added. With a height of 21, a font height of 17 and an ascent of 13 the
        // baseline is at 10.5 - 8.5 + 13 = 15.
        DesignText::draw(p, QPointF(18, height() / 2.0 - m.height() / 2 + m.ascent()), text(), kToggleFont);
    }
};
}  // namespace

// The card's actions: in one row when they fit (secondary buttons, a gap of
// at least 12, the receipt, Done), else in two (the secondary buttons; then
// the receipt, a flexible gap and Done).
class CompletionActionArea : public QWidget {
public:
    explicit CompletionActionArea(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Lets the enclosing layout ask heightForWidth, so the card grows when the actions wrap to
        // a second row.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setObjectName(QStringLiteral("completionActions"));
        receipt = new TessikLinkButton({}, this);
        receipt->setObjectName(QStringLiteral("viewReceipt"));
        done = tessikPrimaryAction({}, this);
        done->setObjectName(QStringLiteral("done"));
    }

    // Takes over the buttons, which must already be children of this widget, and deletes the
    // previous ones. A child added to a parent that is already on screen stays hidden until show()
    // is called. The explicit arrange() is needed because new buttons may leave the widget's size
    // unchanged, and then no resize event would place them.
    void setSecondary(std::vector<TessikButton*> buttons) {
        for (TessikButton* b : secondary) delete b;
        secondary = std::move(buttons);
        for (TessikButton* b : secondary) b->show();
        updateGeometry();
        arrange();
    }

    int secondaryWidth() const {
        int w = 0;
        for (TessikButton* b : secondary) w += b->sizeHint().width();
        // Gaps lie only between buttons: widths 100 and 80 give 100 + 80 + 10 = 190. The check for
        // an empty list keeps size() - 1 from wrapping around.
        if (!secondary.empty()) w += kSpacing * static_cast<int>(secondary.size() - 1);
        return w;
    }
    // The narrowest width that holds everything in one row. With secondary buttons of 190 in
    // total, a receipt of 90 and a Done of 70 it is 190 + 10 + 12 + 10 + 90 + 10 + 70 = 392;
    // without secondary buttons it is 192.
    int oneRowWidth() const {
        return secondaryWidth() + (secondary.empty() ? 0 : kSpacing) + kMinimumGap + kSpacing +
               receipt->sizeHint().width() + kSpacing + done->sizeHint().width();
    }
    int rowHeight() const {
        int h = std::max(receipt->sizeHint().height(), done->sizeHint().height());
        for (TessikButton* b : secondary) h = std::max(h, b->sizeHint().height());
        return h;
    }
    bool fitsOneRow(int width) const { return oneRowWidth() <= width; }
    bool inOneRow() const { return fitsOneRow(width()); }

    QSize sizeHint() const override { return {oneRowWidth(), rowHeight()}; }
    QSize minimumSizeHint() const override {
        // The wider of the two rows, so a layout may squeeze the area below its one-row width and
        // make it wrap. With the widths 190, 90 and 70 that is max(190, 170) = 190.
        return {std::max(secondaryWidth(), receipt->sizeHint().width() + kSpacing + done->sizeHint().width()), rowHeight()};
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // Without secondary buttons there is nothing to put in a first row, so the height stays at
        // one row however narrow the area is. Otherwise a row height of 28 gives 28, or 2 * 28 +
        // 12 = 68 when wrapped.
        if (fitsOneRow(width) || secondary.empty()) return rowHeight();
        return 2 * rowHeight() + kRowGap;
    }

    TessikLinkButton* receipt;
    TessikButton* done;
    std::vector<TessikButton*> secondary;

protected:
    // No layout manages these children, so each size change has to place them again.
    void resizeEvent(QResizeEvent*) override { arrange(); }

private:
    void place(QWidget* w, int x, int rowTop, int rowH) {
        const QSize s = w->sizeHint();
        // Each button keeps its preferred size and is centred in the row: a hint of 24 in a row of
        // 30 starts 3 pixels down.
        w->setGeometry(x, rowTop + (rowH - s.height()) / 2, s.width(), s.height());
    }
    void arrange() {
        const int h = rowHeight();
        int x = 0;
        // This must stay the same test as in heightForWidth, or the second row would be placed in
        // a height meant for one.
        const bool one = inOneRow() || secondary.empty();
        for (TessikButton* b : secondary) {
            place(b, x, 0, h);
            x += b->sizeHint().width() + kSpacing;
        }
        const int top = one ? 0 : h + kRowGap;
        // Done comes first because the one-row receipt is placed from its x. At a width of 392, a
        // Done of 70 starts at 322 and a receipt of 90 at 322 - 10 - 90 = 222, which leaves 32
        // pixels after secondary buttons that end at 190.
        place(done, width() - done->sizeHint().width(), top, h);
        if (one)
            place(receipt, done->x() - kSpacing - receipt->sizeHint().width(), top, h);
        else
            place(receipt, 0, top, h);
    }
};

// Builds all widgets once, empty; setPresentation fills them in and decides what is visible.
CleanupCompletionCard::CleanupCompletionCard(std::shared_ptr<AlertPresenting> alerts, Actions actions, QWidget* parent)
    : QWidget(parent), m_alerts(std::move(alerts)), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("completionCard"));
    auto* content = new QWidget();
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(18);
    SymbolTile::Style icon;
    icon.side = 44;
    icon.cornerRadius = 12;
    icon.symbolSize = 22;
    icon.fillOpacity = 0.12;
    m_icon = new SymbolTile({}, icon, content);
    row->addWidget(m_icon, 0, Qt::AlignTop);

    auto* stack = new QVBoxLayout();
    stack->setSpacing(6);
    m_title = new DesignLabel({}, TXType::title2.withWeight(FontWeight::semibold), TXColor::text, content);
    m_title->setObjectName(QStringLiteral("completionTitle"));
    // Makes the heading a stop for Tab and clicks as well as the target of focusHeading.
    m_title->setFocusPolicy(Qt::StrongFocus);
    stack->addWidget(m_title);
    m_detail = new DesignLabel({}, TXType::body, TXColor::secondary, content);
    m_detail->setObjectName(QStringLiteral("completionDetail"));
    stack->addWidget(m_detail);
    m_facts = new DesignLabel({}, TXType::metadata.withMonospacedDigits(), TXColor::tertiary, content);
    m_facts->setObjectName(QStringLiteral("completionFacts"));
    stack->addWidget(m_facts);

    m_problemsBox = new QWidget(content);
    m_problemsBox->setObjectName(QStringLiteral("completionProblems"));
    auto* problems = new QVBoxLayout(m_problemsBox);
    problems->setContentsMargins(0, 4, 0, 0);
    problems->setSpacing(0);
    m_problemsToggle = new ProblemsToggle(m_problemsBox);
    connect(m_problemsToggle, &QAbstractButton::toggled, this, [this](bool on) { setShowsProblems(on); });
    problems->addWidget(m_problemsToggle, 0, Qt::AlignLeft);
    // The gap is a widget and not layout spacing, so it can be hidden together with the list and
    // leave no room behind when the problems are closed.
    m_problemsSpacer = new QWidget(m_problemsBox);
    m_problemsSpacer->setFixedHeight(6);
    problems->addWidget(m_problemsSpacer);
    m_problemsList = new QWidget(m_problemsBox);
    auto* list = new QVBoxLayout(m_problemsList);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(8);
    problems->addWidget(m_problemsList);
    stack->addWidget(m_problemsBox);

    stack->addSpacing(14);
    m_actionsArea = new CompletionActionArea(content);
    connect(m_actionsArea->receipt, &QAbstractButton::clicked, this, [this] {
        // The record is read at the time of the click, so this one connection also serves records
        // set later. Before the first setPresentation a click does nothing.
        if (m_record && m_actions.showReceipt) m_actions.showReceipt(m_record->id);
    });
    connect(m_actionsArea->done, &QAbstractButton::clicked, this, [this] {
        if (m_actions.done) m_actions.done();
    });
    stack->addWidget(m_actionsArea);
    row->addLayout(stack, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TXCard(content, 26, this));
}

CleanupCompletionCard::~CleanupCompletionCard() = default;

void CleanupCompletionCard::setPresentation(const CleanupRecord& record, const CompletionCardPresentation& p) {
    // Both comparisons, and the copy of the old buttons, need the previous record and
    // presentation, so they must come before the members are overwritten below.
    const bool newRecord = !m_record || m_record->id != record.id;
    const bool sameProblems = m_presentation && m_presentation->outcome.problems == p.outcome.problems;
    std::vector<CompletionCardPresentation::Button> oldSecondary;
    if (m_presentation) oldSecondary = m_presentation->secondary;
    m_record = record;
    m_presentation = p;

    m_icon->setSymbol(toQt(p.symbol));
    m_icon->setTint(p.toneColor);
    m_title->setText(toQt(p.outcome.title));
    m_title->setAccessibleName(toQt(p.outcome.title));
    m_detail->setText(toQt(p.outcome.detail));
    m_facts->setText(toQt(p.factsLine));
    m_facts->setVisible(!p.factsLine.empty());
    m_problemsBox->setVisible(!p.outcome.problems.empty());
    m_problemsToggle->setText(toQt(p.problemsTitle));
    m_problemsToggle->setAccessibleName(toQt(p.problemsTitle));
    // Reads the list from m_presentation, so it must follow the assignment above. The first call
    // has nothing to compare with and therefore builds the list.
    if (!sameProblems) rebuildProblems();
    // Whether the list is open carries over from call to call, also to a new record.
    m_problemsSpacer->setVisible(m_showsProblems);
    m_problemsList->setVisible(m_showsProblems);

    // Buttons are kept while the same actions come in the same order, so an ordinary render does
    // not delete a button that has focus or is being pressed. Going from Empty Trash and Undo to
    // Undo alone changes the size from 2 to 1 and builds a new set.
    bool sameButtons = oldSecondary.size() == p.secondary.size();
    for (std::size_t i = 0; sameButtons && i < p.secondary.size(); ++i)
        sameButtons = oldSecondary[i].action == p.secondary[i].action;
    if (!sameButtons) {
        std::vector<TessikButton*> buttons;
        for (const CompletionCardPresentation::Button& b : p.secondary) {
            TessikButton* button = tessikSecondaryAction(toQt(b.title), m_actionsArea);
            button->setSymbol(toQt(b.symbol));
            button->setAccessibleName(toQt(b.accessibilityLabel));
            button->setObjectName(b.action == CompletionCardPresentation::Action::emptyTrash ? QStringLiteral("emptyTrash")
                                                                                             : QStringLiteral("undo"));
            connect(button, &QAbstractButton::clicked, this, [this, a = b.action] { pressed(a); });
            buttons.push_back(button);
        }
        m_actionsArea->setSecondary(std::move(buttons));
    }
    // The indexes match because the buttons were made in the order of p.secondary. Kept buttons
    // need this too, as a model change may alter only whether they can be used.
    for (std::size_t i = 0; i < p.secondary.size(); ++i) m_actionsArea->secondary[i]->setEnabled(p.secondary[i].enabled);
    m_actionsArea->receipt->setTitle(toQt(p.receiptTitle));
    m_actionsArea->receipt->setAccessibleName(toQt(p.receiptAccessibilityLabel));
    m_actionsArea->done->setTitle(toQt(p.doneTitle));
    // Disabling the area blocks every button in it without touching their own enabled flags, so
    // those apply again once the area is enabled.
    m_actionsArea->setEnabled(p.actionsEnabled);
    // Only another record moves the focus; updates of the same record leave it where the user put
    // it.
    if (newRecord) focusHeading();
}

void CleanupCompletionCard::rebuildProblems() {
    QLayout* list = m_problemsList->layout();
    // takeAt hands over the layout item but not its widget, so both are deleted here. Taking from
    // index 0 until null works because the remaining items move up.
    while (QLayoutItem* item = list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const CleanupFailure& failure : m_presentation->outcome.problems) {
        auto* entry = new QWidget(m_problemsList);
        auto* stack = new QVBoxLayout(entry);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(1);
        stack->addWidget(
            new DesignLabel(toQt(failure.displayName), TXType::secondary.withWeight(FontWeight::semibold), TXColor::text, entry));
        stack->addWidget(new DesignLabel(toQt(failure.reason), TXType::metadata, TXColor::secondary, entry));
        list->addWidget(entry);
    }
}

// Serves both callers and the toggle. A call from code with true checks the button, whose toggled
// signal enters this method again; that inner call finds the states equal and goes no further, so
// there is no loop.
void CleanupCompletionCard::setShowsProblems(bool shows) {
    m_showsProblems = shows;
    if (m_problemsToggle->isChecked() != shows) m_problemsToggle->setChecked(shows);
    m_problemsSpacer->setVisible(shows);
    m_problemsList->setVisible(shows);
}

bool CleanupCompletionCard::actionsInOneRow() const { return m_actionsArea->inOneRow(); }
QWidget* CleanupCompletionCard::title() const { return m_title; }
TessikLinkButton* CleanupCompletionCard::receiptButton() const { return m_actionsArea->receipt; }
TessikButton* CleanupCompletionCard::doneButton() const { return m_actionsArea->done; }
QWidget* CleanupCompletionCard::actionArea() const { return m_actionsArea; }
QAbstractButton* CleanupCompletionCard::problemsToggle() const { return m_problemsToggle; }

// Finds a button by the position of its action in the presentation. The result is null before the
// first presentation and when the card does not offer the action; it is valid only until the
// buttons are next replaced.
TessikButton* CleanupCompletionCard::secondaryButton(CompletionCardPresentation::Action action) const {
    if (!m_presentation) return nullptr;
    for (std::size_t i = 0; i < m_presentation->secondary.size() && i < m_actionsArea->secondary.size(); ++i)
        if (m_presentation->secondary[i].action == action) return m_actionsArea->secondary[i];
    return nullptr;
}

void CleanupCompletionCard::pressed(CompletionCardPresentation::Action action) {
    if (action == CompletionCardPresentation::Action::emptyTrash) {
        confirmEmptyTrash();
    } else if (m_record && m_actions.undo) {
        m_actions.undo(*m_record);
    }
}

void CleanupCompletionCard::confirmEmptyTrash() {
    // One confirmation at a time: the flag goes up before the alert is presented, further presses
    // return here, and either answer takes it down.
    if (m_confirmsEmptyTrash) return;
    m_confirmsEmptyTrash = true;
    // The answer may arrive after the card has been destroyed, so the callbacks go through a
    // guarded pointer and not through this.
    QPointer<CleanupCompletionCard> self(this);
    auto closed = [self] {
        if (self) self->m_confirmsEmptyTrash = false;
    };
    Alert alert;
    alert.title = QString::fromUtf8(CompletionCardPresentation::kConfirmTitle);
    alert.message = QString::fromUtf8(CompletionCardPresentation::kConfirmMessage);
    alert.buttons.push_back({QString::fromUtf8(CompletionCardPresentation::kCancelButton), AlertButton::Role::cancel,
                             [closed](bool) { closed(); }});
    alert.buttons.push_back({QString::fromUtf8(CompletionCardPresentation::kConfirmButton),
                             AlertButton::Role::destructive, [self, closed](bool) {
                                 // The flag is cleared before the operation runs, so whatever the
                                 // operation triggers already finds the confirmation closed.
                                 closed();
                                 if (self && self->m_actions.emptyTrash) self->m_actions.emptyTrash();
                             }});
    std::shared_ptr<AlertPresenting> alerts = m_alerts;
    // The window is looked up at the press, because at construction the card may not yet be in the
    // window it ends up in.
    if (!alerts) alerts = std::make_shared<AlertPresenter>(window());
    alerts->present(std::move(alert));
}

void CleanupCompletionCard::focusHeading() {
    // After this turn's layout, so the title is on screen when focus lands.
    QMetaObject::invokeMethod(
        this,
        [self = QPointer<CleanupCompletionCard>(this)] {
            // The card may have been hidden between queuing and running, so visibility is tested
            // only now.
            if (self && self->isVisible()) self->m_title->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

// The status port must not be null, since the relay is built from a reference to it; m_status has
// to stay declared before m_relay for the same reason.
CleanupCompletionView::CleanupCompletionView(std::shared_ptr<CleanStatusPort> status,
                                             std::shared_ptr<AlertPresenting> alerts, QWidget* parent)
    : QWidget(parent), m_status(std::move(status)), m_relay(std::make_unique<ModelChangeRelay>(*m_status)) {
    setObjectName(QStringLiteral("completion"));
    // The callbacks hold the port weakly and so do not prolong its life; once it is gone a press
    // does nothing.
    const std::weak_ptr<CleanStatusPort> weak = m_status;
    CleanupCompletionCard::Actions actions;
    actions.emptyTrash = [weak] {
        if (auto s = weak.lock()) s->emptyTrash();
    };
    actions.undo = [weak](const CleanupRecord& record) {
        if (auto s = weak.lock()) s->undo(record);
    };
    actions.showReceipt = [weak](const Uuid& id) {
        if (auto s = weak.lock()) s->showReceipt(id);
    };
    actions.done = [weak] {
        if (auto s = weak.lock()) s->dismissCleanupCompletion();
    };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_card = new CleanupCompletionCard(std::move(alerts), std::move(actions), this);
    layout->addWidget(m_card);
    connect(m_relay.get(), &ModelChangeRelay::changed, this, &CleanupCompletionView::render);
    // The relay reports only later changes, so the first content has to be fetched here.
    render();
}

// Defined here because the header only declares ModelChangeRelay, and the unique_ptr needs the
// full type to delete it.
CleanupCompletionView::~CleanupCompletionView() = default;

void CleanupCompletionView::render() {
    // The page takes the card away once the record is gone; until then it keeps the last one.
    const std::optional<CompletionCardInputs> in = m_status->completionInputs();
    if (!in) return;
    // The presentation is computed from scratch each time; finding out what changed is left to the
    // card.
    m_card->setPresentation(in->record, CompletionCardPresentation(*in));
}

}  // namespace dravik
