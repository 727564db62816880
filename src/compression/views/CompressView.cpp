/*
 * Keeps the page in step with two sources by deriving one presentation value and applying it to
 * widgets that stay in place. Model and host changes, and actions sent by controls, ask m_render
 * for a later render(). That reads the model, the host and m_state into m_presentation, then
 * updates the header, cards, sheet and alerts from it. Controls send their actions to act(), which
 * changes the state and lets the next render show the result. Sheet and alert callbacks feed back
 * through act() too, so the members that record what is open must be reset before the next render.
 */
#include "compression/views/CompressView.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "compression/CompressPageHost.h"
#include "compression/CompressionModel.h"
#include "compression/views/CompressCards.h"
#include "compression/views/CompressionReviewSheet.h"
#include "core/ObserveEach.h"
#include "design/views/ActivitySpinner.h"
#include "design/views/AlertPresenter.h"
#include "design/views/PageHeader.h"
#include "design/views/ScrollPage.h"
#include "design/views/SheetHost.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "platform/Workspace.h"

namespace dravik {

namespace compressviews {

// The spinner and the progress text, read as one element.
class CompressWorkingLine final : public QWidget, public AccessibleElement {
public:
    explicit CompressWorkingLine(QWidget* parent) : QWidget(parent) {
        auto* layout = row(this, 8);
        m_spinner = new ActivitySpinner(this);
        m_spinner->setFixedSize(18, 18);
        layout->addWidget(m_spinner, 0, Qt::AlignVCenter);
        // Monospaced digits keep the line from changing width as the numbers in the progress text
        // change.
        m_text = new DesignLabel({}, TXType::metadata.withMonospacedDigits(), TXColor::secondary, this);
        m_text->setObjectName(QStringLiteral("compressStatusText"));
        m_text->setLines(DesignLabel::Lines::single);
        m_text->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        layout->addWidget(m_text, 0, Qt::AlignVCenter);
    }
    void set(const QString& text, bool spinning) {
        m_text->setText(text);
        // The label's width policy is Fixed, so the layout must ask for its size hint again or a
        // longer text would keep the old width.
        m_text->updateGeometry();
        m_spinner->setVisible(spinning);
        setAccessibleName(text);
    }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }

private:
    ActivitySpinner* m_spinner;
    DesignLabel* m_text;
};

// The header's trailing status: what compression does now and its button.
class CompressHeaderStatusView final : public QWidget {
public:
    CompressHeaderStatusView(CompressActionSink sink, QWidget* parent = nullptr) : QWidget(parent) {
        setObjectName(QStringLiteral("compressHeaderStatus"));
        auto* layout = row(this, 14);
        m_line = new CompressWorkingLine(this);
        layout->addWidget(m_line, 0, Qt::AlignVCenter);
        m_button = compressviews::compressButton(CompressButtonStyle::secondary, {}, std::move(sink), this);
        m_button->setObjectName(QStringLiteral("compressStatusButton"));
        layout->addWidget(m_button, 0, Qt::AlignVCenter);
    }
    void apply(const CompressHeaderStatus& status) {
        // An equal status returns before any widget is touched, so renders caused by other changes
        // cost nothing here.
        if (status == m_shown) return;
        m_shown = status;
        setVisible(status.kind != CompressHeaderStatus::Kind::none);
        m_line->set(toQt(status.text), status.kind == CompressHeaderStatus::Kind::working);
        applyCompressButton(m_button, status.button);
        updateGeometry();
    }

private:
    CompressWorkingLine* m_line;
    QAbstractButton* m_button;
    // A starting value no real status is meant to equal, so the first apply() gets past the
    // comparison. Without it, a first status equal to the initial one would leave the view neither
    // filled nor hidden.
    CompressHeaderStatus m_shown{CompressHeaderStatus::Kind::working, "\x01", {}};
};

}  // namespace compressviews

using namespace compressviews;

CompressView::CompressView(std::shared_ptr<CompressionModel> model, std::shared_ptr<CompressPageHost> host,
                           Services services, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)), m_host(std::move(host)), m_services(std::move(services)) {
    setObjectName(QStringLiteral("compressPage"));
    // The empty owner makes this shared_ptr a plain pointer to the system workspace: releasing it
    // never deletes that object.
    if (!m_services.workspace) m_services.workspace = std::shared_ptr<Workspace>(std::shared_ptr<void>(), &Workspace::system());
    const ScrollPage page = ScrollPage::install(this);
    m_scroll = page.scroll;
    const CompressActionSink sink = [this](const CompressPageAction& action) { act(action); };
    m_status = new CompressHeaderStatusView(sink);
    // The title and subtitle come from the default-constructed presentation, since render() has
    // not run yet; later renders do not set them again.
    page.column->addWidget(new PageHeader(toQt(m_presentation.title), toQt(m_presentation.subtitle), std::nullopt, m_status));
    auto* cards = new QWidget(page.body);
    m_cardsLayout = column(cards, 16);
    page.column->addWidget(cards);
    page.column->addStretch(1);

    const CompressionModel& m = *m_model;
    m_observations.push_back(observeEach([this] { m_render.request(); }, m.estimate(), m.phase(), m.running(), m.review(),
                                         m.latestResult(), m.error(), m.compressedFolders(), m.keptCopies(),
                                         m.fullDiskAccess()));
    m_observations.push_back(m_host->observeChanges([this] { m_render.request(); }));
    // A direct call rather than a request, so the cards and the presentation are there as soon as
    // the constructor returns.
    render();
}

CompressView::~CompressView() {
    // Dismissing the sheet can run its dismissed callback, which acts on the model. With the
    // observations gone first, the resulting changes cannot call back into a page that is being
    // destroyed.
    m_observations.clear();
    if (m_sheet && m_sheetID)
        if (SheetHost* host = sheetHost()) host->dismiss(*m_sheetID);
}

void CompressView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as a restored window. They are not
    // the page being shown by the application, so they skip the access check.
    if (event->spontaneous()) return;
    m_model->refreshAccessForSavedEstimate();
    // The window's sheet layer may have come after the page.
    if (m_presentation.reviewSheet && !m_sheet) m_render.request();
}

void CompressView::render() {
    ++m_renders;
    m_presentation = present(CompressPageInputs::read(*m_model, *m_host, m_state));
    m_status->apply(m_presentation.status);
    applyCards();
    applySheet();
    applyAlerts();
}

// Renders on a later turn for two reasons: m_state has no observation of its own, so a change to
// it must ask for a render here, and a render may delete the card whose button is still inside its
// click handler.
void CompressView::act(const CompressPageAction& action) {
    perform(action, *m_model, *m_host, *m_services.workspace, m_state);
    m_render.request();
}

// Matches cards by identity. Each match moves from m_cards to `kept`, so whatever is left in
// m_cards is no longer presented. With A, B, C shown and A, C, D presented, A and C are updated in
// place, D is made and B is deleted. Identities must be unique within a presentation, because a
// match is taken out of m_cards once used.
void CompressView::applyCards() {
    std::map<CompressCardID, CompressCard*> kept;
    std::vector<CompressCard*> order;
    const CompressActionSink sink = [this](const CompressPageAction& action) { act(action); };
    for (const auto& card : m_presentation.cards) {
        const CompressCardID id = compressCardID(card);
        CompressCard* widget = nullptr;
        if (auto it = m_cards.find(id); it != m_cards.end()) {
            widget = it->second;
            m_cards.erase(it);
            widget->apply(card);
        } else {
            widget = makeCompressCard(card, sink);
        }
        kept[id] = widget;
        order.push_back(widget);
    }
    // A deleted card leaves the layout by itself.
    for (auto& [id, gone] : m_cards) delete gone;
    m_cards = std::move(kept);
    // m_order may still hold deleted cards here, so its entries are only compared, not used. New
    // cards are made before old ones are deleted, so a new card cannot have the address of one it
    // replaces.
    if (order != m_order) {
        // addWidget appends, so taking all cards out first and adding them in sequence gives the
        // layout the new order. Removing a widget from a layout does not delete it.
        for (CompressCard* card : order) m_cardsLayout->removeWidget(card);
        for (CompressCard* card : order) m_cardsLayout->addWidget(card);
        m_order = std::move(order);
    }
}

SheetHost* CompressView::sheetHost() {
    // A failed search is not remembered, so each later call tries again until the window has a
    // sheet layer.
    if (!m_services.sheetHost && window()) m_services.sheetHost = window()->findChild<SheetHost*>();
    return m_services.sheetHost;
}

AlertPresenting& CompressView::alerts() {
    // Made at the first alert rather than in the constructor, so window() is the window the page
    // has been placed in by then.
    if (!m_services.alerts) m_services.alerts = std::make_shared<AlertPresenter>(window());
    return *m_services.alerts;
}

// Brings the sheet in line with the presentation: closes it when its review is gone or another has
// taken its place, updates it when the review is the same, and otherwise opens one. A changed
// review closes the old sheet and opens the new one in the same call. `sheet` stays valid across
// closeSheet() because act() only requests a render and leaves m_presentation alone.
void CompressView::applySheet() {
    const auto& sheet = m_presentation.reviewSheet;
    if (m_sheet && (!sheet || m_sheetReviewID != m_presentation.reviewID)) closeSheet();
    if (!sheet) return;
    if (m_sheet) {
        m_sheet->apply(*sheet);
        if (SheetHost* host = sheetHost(); host && m_sheetID)
            host->resizeSheet(*m_sheetID, QSize(CompressionReviewSheet::kWidth, m_sheet->sizeHint().height()));
        return;
    }
    SheetHost* host = sheetHost();
    // m_sheet stays null here, which is what showEvent() tests to request another try.
    if (!host) return;
    auto* content = new CompressionReviewSheet(*sheet, [this](const CompressPageAction& action) { act(action); });
    m_sheet = content;
    m_sheetReviewID = m_presentation.reviewID;
    SheetHost::Sheet entry;
    entry.content = content;
    entry.size = QSize(CompressionReviewSheet::kWidth, content->sizeHint().height());
    entry.priority = SheetHost::Priority::page;
    entry.heading = content->heading();
    entry.escapeDismisses = [] { return true; };
    // Any way the sheet goes, the review goes with it.
    entry.dismissed = [this, id = m_presentation.reviewID] {
        // Forgetting the sheet first makes a later render with a review build a new one. The
        // review ID was copied when the sheet opened, as the presentation may have moved on to
        // another review.
        m_sheet = nullptr;
        m_sheetID.reset();
        act({CompressPageActionKind::closeReview, {}, id});
    };
    m_sheetID = host->present(std::move(entry));
}

void CompressView::closeSheet() {
    if (SheetHost* host = sheetHost(); host && m_sheetID) host->dismiss(*m_sheetID);
    m_sheet = nullptr;
    m_sheetID.reset();
    // Names the review the sheet was opened for, not the one presented now. m_sheetReviewID is
    // therefore cleared only after this call.
    act({CompressPageActionKind::closeReview, {}, m_sheetReviewID});
    m_sheetReviewID.clear();
}

// Each alert has a marker that is set when it is presented and cleared when it is answered, so
// renders in between do not present it twice. A second error arriving meanwhile waits: the
// answer's act() requests a render, which presents the error if it is still in the presentation.
void CompressView::applyAlerts() {
    const auto toAlert = [this](const CompressAlert& shown, std::function<void()> answered) {
        Alert alert;
        alert.title = toQt(shown.title);
        alert.message = toQt(shown.message);
        QPointer<CompressView> self(this);
        for (const auto& b : shown.buttons) {
            alert.buttons.push_back({toQt(b.title),
                                     b.role == CompressAlertButton::Role::cancel ? AlertButton::Role::cancel
                                                                                 : AlertButton::Role::normal,
                                     [self, action = b.action, answered](bool) {
                                         // The alert can outlive the page. `answered` captures a
                                         // plain `this`, so the check must come before it is
                                         // called.
                                         if (!self) return;
                                         answered();
                                         self->act(action);
                                     }});
        }
        return alert;
    };
    if (m_presentation.uncompressConfirmation && !m_confirmationShown) {
        m_confirmationShown = true;
        alerts().present(toAlert(*m_presentation.uncompressConfirmation, [this] { m_confirmationShown = false; }));
    }
    if (m_presentation.errorAlert && !m_errorShown) {
        m_errorShown = m_presentation.errorAlert->message;
        alerts().present(toAlert(*m_presentation.errorAlert, [this] { m_errorShown.reset(); }));
    }
}

std::vector<CompressCard*> CompressView::cards() const { return m_order; }

CompressionReviewSheet* CompressView::reviewSheet() const { return m_sheet; }

CompressCard* CompressView::card(const CompressCardID& id) const {
    const auto it = m_cards.find(id);
    return it == m_cards.end() ? nullptr : it->second;
}

QAbstractButton* CompressView::button(const QString& title) const {
    for (auto* b : findChildren<QAbstractButton*>()) {
        // Tests visibility relative to the page, so buttons are found even while the page itself
        // is hidden.
        if (!b->isVisibleTo(const_cast<CompressView*>(this))) continue;
        if (compressButtonTitle(b) == title) return b;
        if (auto* t = qobject_cast<TessikButton*>(b); t && t->title() == title) return t;
        if (auto* l = qobject_cast<TessikLinkButton*>(b); l && l->title() == title) return l;
    }
    return nullptr;
}

}  // namespace dravik
