/*
 * Builds the containers page, turns the port's inputs into widgets and sends the person's clicks
 * back to the port. The constructor sets up the lasting widgets, the sheets and the change
 * observers, then calls render(), which computes a whole presentation and swaps it with the shown
 * one. Costly parts (header, trash notice, scan notes) are rebuilt only when their data differ;
 * the rest is set on every render. Most clicks go through act(), which lets the port change
 * m_state and then requests a render for the next turn of the event loop. Renders must stay on the
 * main thread, after the constructor has made every widget.
 */
#include "containers/views/ContainerStorageView.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "containers/ContainerStorageModelAdapter.h"
#include "containers/views/ContainerAnalysisView.h"
#include "containers/views/ContainerCleanupReviewBinding.h"
#include "containers/views/ContainerDetailPane.h"
#include "containers/views/ContainerGroupTiles.h"
#include "containers/views/LeftoverDiskReview.h"
#include "containers/views/ModelSheet.h"
#include "containers/views/PastCleanups.h"
#include "containers/views/VirtualMachineRemovalReviewBinding.h"
#include "core/PathRules.h"
#include "design/views/ActivitySpinner.h"
#include "design/views/AlertPresenter.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/FrostedBarBackground.h"
#include "design/views/GlassPanelBackground.h"
#include "design/views/InlineNotice.h"
#include "design/views/PageColumnLayout.h"
#include "design/views/PageHeader.h"
#include "design/views/QtText.h"
#include "design/views/ScrollPage.h"
#include "design/views/SheetHost.h"
#include "design/views/TXCard.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "platform/Paths.h"
#include "platform/Workspace.h"

namespace dravik {

namespace views {

// The bar below the page: how many items are chosen and about how much they
// free, and the button that reviews them; on a glass panel over a frosted
// bar, in the page column.
class ContainerSelectionBar : public QWidget {
public:
    // The frosted bar sits in the page column and holds the glass panel, which holds the text and
    // the button. Both start with empty titles, so set() has to run before the bar is shown.
    explicit ContainerSelectionBar(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("containerSelectionBar"));
        auto* column = new PageColumnLayout(PageColumnLayout::Margins::column, this);
        m_bar = new FrostedBarBackground(18, this);
        auto* inner = new GlassPanelBackground(18, std::nullopt, m_bar);
        auto* fill = new QVBoxLayout(m_bar);
        fill->addWidget(inner);
        auto* row = new QHBoxLayout(inner);
        row->setContentsMargins(14, 14, 14, 14);
        m_text = new DesignLabel({}, TXType::secondary.withWeight(FontWeight::semibold).withMonospacedDigits(),
                                 TXColor::text, inner);
        m_text->setObjectName(QStringLiteral("containerSelectionText"));
        m_text->setLines(DesignLabel::Lines::single);
        m_text->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        row->addWidget(m_text);
        row->addStretch(1);
        m_button = tessikPrimaryAction({}, inner);
        m_button->setObjectName(QStringLiteral("containerReviewCleanup"));
        row->addWidget(m_button);
        column->addWidget(m_bar);
        setContentsMargins(0, 10, 0, 10);
    }
    // Fills the bar but leaves its visibility alone: render() shows it when the presentation has a
    // selection bar and hides it otherwise.
    void set(const ContainerSelectionBarPresentation& bar) {
        m_text->setText(QString::fromStdString(bar.text));
        m_button->setTitle(QString::fromStdString(bar.buttonTitle));
        m_button->setEnabled(bar.buttonEnabled);
    }
    TessikButton* button() const { return m_button; }

private:
    FrostedBarBackground* m_bar;
    DesignLabel* m_text;
    TessikButton* m_button;
};

}  // namespace views

// Wraps the model in an adapter and hands over to the port constructor, so the rest of the page
// knows only the port.
ContainerStorageView::ContainerStorageView(std::shared_ptr<ContainerStorageModel> model, Services services,
                                           QWidget* parent)
    : ContainerStorageView(std::make_shared<ContainerStorageModelAdapter>(std::move(model)), std::move(services),
                           parent) {}

ContainerStorageView::ContainerStorageView(std::shared_ptr<ContainerStoragePort> port, Services services,
                                           QWidget* parent)
    : QWidget(parent), m_port(std::move(port)), m_services(std::move(services)) {
    setObjectName(QStringLiteral("containerStoragePage"));
    // Filled in before anything below reads it: the removal sheets and each call for the port's
    // inputs use this same home.
    if (m_services.home.empty()) m_services.home = PathRules::standardize(Paths::home());

    const ScrollPage page = ScrollPage::install(this);
    m_column = page.column;
    m_column->setSpacing(static_cast<int>(ContainerStoragePagePresentation::kSpacing));
    m_body = page.body;
    // The body's width decides the layout, and it can change without the page asking for it, so
    // eventFilter() watches its resizes.
    m_body->installEventFilter(this);

    // The header's controls: a spinner while work runs, and "check again".
    m_trailing = new QWidget(this);
    auto* trailing = new QHBoxLayout(m_trailing);
    trailing->setContentsMargins(0, 0, 0, 0);
    trailing->setSpacing(14);
    m_spinner = new ActivitySpinner(m_trailing);
    m_spinner->setObjectName(QStringLiteral("containerPageSpinner"));
    m_spinner->setFixedSize(16, 16);
    trailing->addWidget(m_spinner);
    m_checkAgain = new TessikLinkButton({}, m_trailing);
    m_checkAgain->setObjectName(QStringLiteral("containerCheckAgain"));
    m_checkAgain->setLeadingSymbol(QStringLiteral("arrow.clockwise"));
    m_checkAgain->setFontSpec(TXType::secondary);
    trailing->addWidget(m_checkAgain);
    // The click only names the action. perform() answers with an effect, and act() then starts the
    // check if the effect asks for one.
    connect(m_checkAgain, &QAbstractButton::clicked, this, [this] { act({ContainerPageAction::Kind::checkAgain, {}}); });

    m_grid = new ContainerGroupGrid(m_body);
    connect(m_grid, &ContainerGroupGrid::chosen, this,
            [this](const QString& id) { act({ContainerPageAction::Kind::chooseTile, id.toStdString()}); });
    connect(m_grid, &ContainerGroupGrid::addPressed, this, [this] { act({ContainerPageAction::Kind::addFolder, {}}); });
    m_column->addWidget(m_grid);

    // Starts hidden and empty. renderNotes() fills it and shows it once there is a note.
    m_notes = new QWidget(m_body);
    m_notesLayout = new QVBoxLayout(m_notes);
    m_notesLayout->setContentsMargins(0, 0, 0, 0);
    m_notesLayout->setSpacing(4);
    m_notes->hide();

    m_pane = new ContainerDetailPane(m_port->machines(), workspace());
    m_paneCard = new TXCard(m_pane, 20, m_body);
    m_paneCard->setObjectName(QStringLiteral("containerPaneCard"));
    // Analysis actions take a shorter way than page actions: they get only the analysis part of
    // the state, return no effect to carry out, and render at once instead of on the next turn.
    connect(m_pane, &ContainerDetailPane::acted, this, [this](const ContainerPageAction& action) { act(action); });
    connect(m_pane, &ContainerDetailPane::analysisActed, this, [this](const ContainerAnalysisAction& a, bool on) {
        m_port->perform(a, on, m_state.analysis);
        render();
    });

    // The callback holds the port itself and not the page, so clearing the receipts does not
    // depend on the page still being there.
    m_past = new PastCleanups(m_services.alerts, [port = m_port] { port->clearReceipts(); }, m_body);
    // These follow the grid, which is already in the column. The header is put in front at index 0
    // by renderHeader(), and the trash notice goes straight after the grid, so neither has a fixed
    // place here.
    m_column->addWidget(m_notes);
    m_column->addWidget(m_paneCard);
    m_column->addWidget(m_past);
    m_column->addStretch(1);

    // Goes into the outer layout, not the scrolling column, so it keeps its place below the page
    // while the body scrolls.
    m_bar = new views::ContainerSelectionBar(this);
    m_bar->hide();
    page.outer->addWidget(m_bar);
    connect(m_bar->button(), &QAbstractButton::clicked, this,
            [this] { act({ContainerPageAction::Kind::reviewCleanup, {}}); });

    // The sheets, each while its model holds a review.
    const ModelSheet::HostFinder host = [this] { return sheetHost(); };
    // The bindings get a finder and not a host, so a lookup made later can still find a sheet
    // layer that the window gained after this page was built.
    m_cleanupReview = std::make_unique<ContainerCleanupReviewBinding>(m_port, host);
    m_machineReview = std::make_unique<VirtualMachineRemovalReviewBinding>(m_port->machines(), m_services.home, host);
    ContainerStoragePort* const shown = m_port.get();
    ModelSheet::Binding leftover;
    // Identifies the review by its plan's id: no plan means no sheet, and another id means another
    // review.
    leftover.shown = [shown]() -> std::optional<std::string> {
        const auto& plan = shown->leftoverPlan();
        if (!plan) return std::nullopt;
        return plan->id.string();
    };
    // Reads the port's plan without a check, so it may only run while shown() returns an id. The
    // confirm callback keeps the sheet's own plan, so what gets moved to the trash is what the
    // person was shown, even if the port holds another plan by then.
    leftover.make = [this, shown](std::function<void()> dismiss) {
        auto* sheet = new LeftoverDiskReview(*shown->leftoverPlan(), m_services.home, shown->showsStatus());
        // A click, on the main thread: the sheet may outlive the port it confirms for.
        sheet->setConfirm([weak = std::weak_ptr<ContainerStoragePort>(m_port), plan = sheet->plan()] {
            if (auto port = weak.lock()) port->trashLeftover(plan);
        });
        sheet->setDismiss(std::move(dismiss));
        return ModelSheet::Content{sheet, sheet->heading()};
    };
    // An open sheet keeps its plan and its rows; only the status flag is passed on. The cast holds
    // because make() creates no other kind of sheet.
    leftover.refresh = [shown](QWidget* sheet) {
        static_cast<LeftoverDiskReview*>(sheet)->setStatusShows(shown->showsStatus());
    };
    leftover.closed = [shown] { shown->closeLeftoverPlan(); };
    m_leftoverReview = new ModelSheet(host, std::move(leftover), this);

    // Observers only request a render, so several changes in one turn end in a single one.
    m_observations = m_port->observeChanges([this] { m_render.request(); });
    DesignContext::repaintOnChange(this);
    // The first render runs directly, so the page has its header and contents before the
    // constructor returns. It must stay last, since it uses every widget above and the leftover
    // sheet.
    render();
}

// The observations go first, so a change caused by pageHidden() cannot request a render from a
// page being destroyed. The port can get this call after hideEvent() has already made one.
ContainerStorageView::~ContainerStorageView() {
    m_observations.clear();
    m_port->pageHidden();
}

QWidget* ContainerStorageView::selectionBar() const { return m_bar; }
TessikButton* ContainerStorageView::reviewButton() const { return m_bar->button(); }

SheetHost* ContainerStorageView::sheetHost() {
    // A host that is found is kept; while there is none, each call searches the window again.
    if (!m_services.sheetHost && window()) m_services.sheetHost = window()->findChild<SheetHost*>();
    return m_services.sheetHost;
}

AlertPresenting& ContainerStorageView::alerts() {
    // Made on first use, because window() gives the page itself until the page is placed in a real
    // window.
    if (!m_services.alerts) m_services.alerts = std::make_shared<AlertPresenter>(window());
    return *m_services.alerts;
}

Workspace& ContainerStorageView::workspace() {
    return m_services.workspace ? *m_services.workspace : Workspace::system();
}

void ContainerStorageView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored. They are not the page being opened, so the port is not told.
    if (event->spontaneous()) return;
    m_port->pageShown();
    // The window's sheet layer may have come after the page.
    m_render.request();
}

void ContainerStorageView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) m_port->pageHidden();
}

// Only a new width counts: a body going from 900 by 600 to 900 by 800 requests nothing. Comparing
// with the stored width also stops a render that resizes the body to the same width from
// requesting another. The event is passed on, not consumed.
bool ContainerStorageView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_body && event->type() == QEvent::Resize && m_body->width() != m_state.analysis.contentWidth) {
        m_state.analysis.contentWidth = m_body->width();
        m_render.request();
    }
    return QWidget::eventFilter(watched, event);
}

void ContainerStorageView::render() {
    ContainerStoragePagePresentation p =
        present(m_port->inputs(m_services.home), m_state, m_cache);
    // Without this flag a page with no subtitle would equal the default presentation on its first
    // render, and the header would not be built.
    const bool first = !m_presented;
    m_presented = true;
    std::swap(m_presentation, p);  // `p` holds what was shown
    const auto& now = m_presentation;
    if (first || now.subtitle != p.subtitle) renderHeader();
    m_spinner->setVisible(now.spinnerHelp.has_value());
    if (now.spinnerHelp) m_spinner->setToolTip(toQt(*now.spinnerHelp));
    m_checkAgain->setEnabled(now.checkAgainEnabled);
    m_checkAgain->setHelp(toQt(now.checkAgainHelp));
    m_checkAgain->setAccessibleName(toQt(now.checkAgainLabel));
    m_grid->setPresentation(now.tiles, now.addTile, now.grid);

    // The notice takes its texts and action when built, so a change replaces it whole. Deleting it
    // also takes it out of the column, and the pointer is cleared because there may be no new
    // notice.
    if (first || now.movedToTrash != p.movedToTrash) {
        delete m_movedToTrash;
        m_movedToTrash = nullptr;
        if (const auto& n = now.movedToTrash) {
            m_movedToTrash = new InlineNotice(toQt(n->symbol), toQt(n->title), toQt(n->message), n->tint,
                                              n->actionTitle ? std::optional<QString>(toQt(*n->actionTitle)) : std::nullopt,
                                              [this, action = *n->action] { act(action); }, m_body);
            m_movedToTrash->setObjectName(QStringLiteral("containerMovedToTrash"));
            // The grid's place is looked up each time. With the header at 0 and the grid at 1, the
            // notice lands at 2, above the notes.
            m_column->insertWidget(m_column->indexOf(m_grid) + 1, m_movedToTrash);
        }
    }
    if (first || now.scanNotes != p.scanNotes) renderNotes();
    m_paneCard->setVisible(now.pane.has_value());
    if (now.pane) m_pane->setPresentation(*now.pane);
    m_past->setPresentation(now.pastCleanups);
    m_bar->setVisible(now.selectionBar.has_value());
    if (now.selectionBar) m_bar->set(*now.selectionBar);
    // Runs on each render, so the sheet follows the port's plan and status without an observer of
    // its own.
    m_leftoverReview->sync();
}

void ContainerStorageView::renderHeader() {
    // The header takes its subtitle when built: a new one replaces it, the
    // controls move over.
    m_trailing->setParent(this);
    // A widget deletes its children with it, so the controls must have left the old header by now.
    // On the first render the pointer is null and nothing is deleted.
    delete m_header;
    m_header = new PageHeader(toQt(ContainerStoragePagePresentation::kTitle),
                              m_presentation.subtitle ? std::optional<QString>(toQt(*m_presentation.subtitle))
                                                      : std::nullopt,
                              std::nullopt, m_trailing, m_body);
    m_column->insertWidget(0, m_header);
    // QWidget::setParent() hides a widget, so the controls have to be shown again after the move.
    m_trailing->show();
}

// takeAt() hands over the layout item but not its widget, so both are deleted: the label first,
// then the item that points to it.
void ContainerStorageView::renderNotes() {
    while (QLayoutItem* item = m_notesLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& note : m_presentation.scanNotes) {
        auto* label = new DesignLabel(toQt(note), TXType::metadata, TXColor::review, m_notes);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        m_notesLayout->addWidget(label);
    }
    // Hidden when empty, so that the column leaves no gap for it.
    m_notes->setVisible(!m_presentation.scanNotes.empty());
}

// The port carries out the action, changing m_state where needed, and returns what only the page
// can do: ask a question or lend its state to a new check.
void ContainerStorageView::act(const ContainerPageAction& action) {
    switch (m_port->perform(action, m_state, workspace())) {
        case ContainerPageEffect::none: break;
        case ContainerPageEffect::confirmOrbStackStart: confirmOrbStackStart(); break;
        case ContainerPageEffect::checkAgain:
            // The check gets a way to reach the state, not a copy, so it reads the current values
            // when it asks. Once the page is gone the function returns null.
            m_port->checkAgain([self = QPointer<ContainerStorageView>(this)]() -> const ContainerStoragePageState* {
                return self ? &self->m_state : nullptr;
            });
            break;
    }
    // Waits for the next turn because the click may come from the trash notice, which a render can
    // delete while its handler is still running.
    m_render.request();
}

void ContainerStorageView::confirmOrbStackStart() {
    // One question at a time: further requests are dropped until either button clears the flag.
    if (m_asking) return;
    m_asking = true;
    const QPointer<ContainerStorageView> self(this);
    Alert alert;
    alert.title = QString::fromLatin1(OrbStackStartConfirmation::kTitle);
    alert.message = QString::fromLatin1(OrbStackStartConfirmation::kMessage);
    // The answer may come after the page is gone, so both handlers check the guarded pointer
    // first. The flag is cleared before the start, so a later request can ask again.
    alert.buttons.push_back({QString::fromLatin1(OrbStackStartConfirmation::kConfirm), AlertButton::Role::normal,
                             [self](bool) {
                                 if (!self) return;
                                 self->m_asking = false;
                                 self->m_port->startOrbStack();
                             }});
    alert.buttons.push_back({QString::fromLatin1(OrbStackStartConfirmation::kCancel), AlertButton::Role::cancel,
                             [self](bool) {
                                 if (self) self->m_asking = false;
                             }});
    alerts().present(std::move(alert));
}

}  // namespace dravik
