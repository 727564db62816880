/*
 * Shows one cleanup plan at its present stage and turns footer presses into model calls. Changes
 * in the model or agent source request a render(), which reads both, derives the stage, presents
 * the content and then gathers the footer's inputs. A press runs on copies of that state, and the
 * view state it leaves behind may open a confirmation, whose answer renders again before it is
 * pressed in turn. View state, such as the delete-for-good switch, lives in the sheet and survives
 * each render.
 */
#include "screens/views/cleanup/CleanupSheet.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

#include "core/PathRules.h"
#include "design/views/AlertPresenter.h"
#include "design/views/AtmosphericCanvas.h"
#include "design/views/DesignContext.h"
#include "platform/Paths.h"
#include "platform/Workspace.h"
#include "screens/cleanup/TessikCleanupScreensModel.h"
#include "screens/views/cleanup/CleanupSheetContent.h"
#include "screens/views/cleanup/CleanupSheetFooterView.h"
#include "screens/views/cleanup/CleanupSheetHeading.h"

namespace dravik {

CleanupSheet::CleanupSheet(std::shared_ptr<CleanupScreensModel> model, std::shared_ptr<CleanupSheetAgentSource> agent,
                           CleanupPlan plan, QWidget* parent)
    : QWidget(parent),
      m_model(std::move(model)),
      m_agent(std::move(agent)),
      m_plan(std::make_shared<const CleanupPlan>(std::move(plan))),
      m_home(PathRules::standardize(Paths::home())),
      m_content(new CleanupSheetContent(m_plan, m_home, this)) {
    // Checked before the observations and the first render, which dereference both.
    if (!m_model || !m_agent) throw std::invalid_argument("CleanupSheet needs a model and an agent source");
    setObjectName(QStringLiteral("dravik.cleanup.sheet"));
    setFixedWidth(CleanupSheetContent::kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_content);
    // Takes up any height beyond the content's, so the content stays at the top.
    column->addStretch(1);
    DesignContext::repaintOnChange(this);
    connect(m_content, &CleanupSheetContent::preferredSizeChanged, this, &CleanupSheet::followPreferredHeight);
    connect(m_content->footer(), &CleanupSheetFooterView::pressed, this, &CleanupSheet::press);
    // The switch is view state that the model does not know of, so presenting the footer again is
    // enough.
    connect(m_content->deleteForGoodSwitch(), &QCheckBox::toggled, this, [this](bool on) {
        m_viewState.deleteForGoodAfter = on;
        presentFooter();
    });

    m_modelObservation = m_model->observe([this] { m_render.request(); });
    m_agentObservation = m_agent->observe([this] { m_render.request(); });
    // Runs at once instead of waiting for a change, so stage() and sizeHint() are already right
    // when hostedSheet() is called.
    render();
    // Assistive focus lands on the heading once the sheet is on screen.
    QTimer::singleShot(0, this, [this] {
        if (m_stage) m_content->focusHeading();
    });
}

CleanupSheet::CleanupSheet(std::shared_ptr<TessikModel> model, std::shared_ptr<CleanupSheetAgentSource> agent,
                           CleanupPlan plan, QWidget* parent)
    : CleanupSheet(std::make_shared<TessikCleanupScreensModel>(std::move(model)), std::move(agent), std::move(plan),
                   parent) {}

CleanupSheet::~CleanupSheet() = default;

void CleanupSheet::render() {
    // Everything is read anew and no stage is carried over from the last render, so calling this
    // again at any time is harmless.
    CleanupSheetInputs inputs =
        CleanupSheetInputs::read(*m_model, m_agent->values(m_plan->id), m_plan->id, m_home);
    m_stage = CleanupSheetStage::of(inputs, *m_plan);
    if (m_stage) {
        // Comes before the footer inputs, which read facts() and header() back from the content.
        m_content->present(*m_stage, inputs);
        const CleanupRecord* record = m_stage->record();
        // Replaces the whole struct, so no value from an earlier stage lingers. A stage without a
        // record counts as having no connected volume.
        m_footerInputs = CleanupSheetFooterInputs{
            .uninstall = m_content->facts().uninstalledApp.has_value(),
            .reviewFirstCount = m_plan->reviewFirstCount(),
            .fromProposal = inputs.agent.proposal.has_value(),
            .offersDeleteForGood = m_content->header().offersDeleteForGood,
            .canExecute = m_model->canExecute(*m_plan),
            .recordVolumeConnected = record && m_model->isVolumeConnected(*record),
            .isScanning = m_model->isScanning(),
            .maintainIsWorking = m_model->maintainIsWorking(),
        };
        presentFooter();
        m_content->show();
    } else {
        // Hidden content makes sizeHint() report a height of 0, which the call below announces.
        m_content->hide();
    }
    // Any change may change the height: a note that came after the sheet
    // opened (an agent's proposal is linked to its plan once the review
    // shows), the stage's texts, the footer's buttons.
    followPreferredHeight();
}

void CleanupSheet::followPreferredHeight() {
    const int height = sizeHint().height();
    // Starts at -1, which no real height equals, so the first render announces itself. After that,
    // 480 followed by 480 is silent and 480 followed by 520 emits once. The new height is stored
    // before the signal, so a listener that leads back here does not set off a second one.
    if (height == m_announcedHeight) return;
    m_announcedHeight = height;
    emit preferredSizeChanged();
}

bool CleanupSheet::allowsDismissal() const { return !m_stage || m_stage->allowsDismissal(); }

void CleanupSheet::dismiss() { m_model->closeCleanupSheet(); }

SheetHost::Sheet CleanupSheet::hostedSheet() {
    SheetHost::Sheet sheet;
    sheet.content = this;
    // A snapshot; later changes of height reach the host through preferredSizeChanged.
    sheet.size = sizeHint();
    sheet.priority = SheetHost::Priority::review;
    sheet.fitsWindow = true;
    sheet.heading = m_content->heading();
    // Reads the stage whenever it is called, so the answer follows the cleanup as it moves on.
    sheet.escapeDismisses = [this] { return allowsDismissal(); };
    // The host deletes the sheet before it calls this: hold the model only.
    sheet.dismissed = [model = m_model] { model->closeCleanupSheet(); };
    return sheet;
}

void CleanupSheet::presentFooter() {
    if (m_stage) m_content->footer()->setFooter(presentCleanupSheetFooter(*m_stage, m_footerInputs, m_viewState));
}

void CleanupSheet::setAlertPresenter(std::shared_ptr<AlertPresenting> alerts) { m_alerts = std::move(alerts); }

void CleanupSheet::setWorkspace(std::shared_ptr<Workspace> workspace) { m_workspace = std::move(workspace); }

AlertPresenting& CleanupSheet::alerts() {
    // Created on first use, so window() is the window the sheet is in by then and not the one at
    // construction.
    if (!m_alerts) m_alerts = std::make_shared<AlertPresenter>(window());
    return *m_alerts;
}

void CleanupSheet::press(CleanupSheetAction action) {
    if (!m_stage) return;
    // Needs neither the model nor the view state, so it is done before any copies are made.
    if (action == CleanupSheetAction::showFinder) {
        // A shared pointer with an empty owner: it points at the system workspace without ever
        // deleting it, and still tests as set on the next press.
        if (!m_workspace) m_workspace = std::shared_ptr<Workspace>(std::shared_ptr<void>(), &Workspace::system());
        m_workspace->showTrashInFileManager();
        return;
    }
    // Closing the sheet may delete it inside the call: work on copies and
    // keep the model alive until the call returns.
    const std::shared_ptr<CleanupScreensModel> model = m_model;
    const CleanupSheetStage stage = *m_stage;
    const CleanupSheetFooterInputs inputs = m_footerInputs;
    CleanupSheetViewState state = m_viewState;
    const CleanupSheetViewState before = state;
    const QPointer<CleanupSheet> self(this);
    perform(action, stage, state, inputs, *model);
    // After a deletion no member may be touched; the copies above stay valid because they are
    // locals.
    if (!self) return;
    m_viewState = state;
    // Only a flag that went from false to true opens an alert, so a press that leaves it true does
    // not show a second one.
    if (state.confirmsEmptyTrash && !before.confirmsEmptyTrash) confirm(true);
    if (state.confirmsDeleteForGood && !before.confirmsDeleteForGood) confirm(false);
    presentFooter();
}

void CleanupSheet::confirm(bool emptyTrash) {
    const CleanupSheetConfirmation confirmation =
        emptyTrash ? CleanupSheetConfirmation::emptyTrash() : CleanupSheetConfirmation::deleteForGood(*m_stage);
    Alert alert;
    alert.title = QString::fromStdString(confirmation.title);
    alert.message = QString::fromStdString(confirmation.message);
    for (const CleanupSheetConfirmation::Button& button : confirmation.buttons)
        alert.buttons.push_back({QString::fromStdString(button.title),
                                 button.role == CleanupSheetConfirmation::Button::Role::destructive
                                     ? AlertButton::Role::destructive
                                     : AlertButton::Role::cancel,
                                 [guard = QPointer<CleanupSheet>(this), action = button.action](bool) {
                                     if (guard) guard->answer(action);
                                 }});
    alerts().present(std::move(alert));
}

void CleanupSheet::answer(CleanupSheetAction action) {
    // The stage may have moved on while the alert showed: act on it as it is now.
    render();
    if (!m_stage) {
        // press() would return without a stage and leave the flags set; a flag that stays true
        // could never open its confirmation again.
        m_viewState.confirmsEmptyTrash = false;
        m_viewState.confirmsDeleteForGood = false;
        return;
    }
    press(action);
}

void CleanupSheet::keyPressEvent(QKeyEvent* event) {
    using Key = CleanupSheetFooterElement::Key;
    const int key = event->key();
    if (m_stage && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        const CleanupSheetFooterElement* element = m_content->footer()->footer().keyElement(Key::defaultAction);
        if (element && element->action) press(*element->action);
        // The key is consumed even when there is no action to press. The sheet may be gone after
        // press(), so only the event is touched here.
        return event->accept();
    }
    // A cancel element decides first, and one without an action does nothing. Without such an
    // element, a review ignores the key and later stages close if dismissal is allowed.
    if (m_stage && key == Qt::Key_Escape) {
        // Inside a SheetHost the host takes Escape first, to the same end.
        if (const CleanupSheetFooterElement* element = m_content->footer()->footer().keyElement(Key::cancelAction)) {
            if (element->action) press(*element->action);
        } else if (m_stage->kind() != CleanupSheetStage::Kind::review && allowsDismissal()) {
            dismiss();
        }
        return event->accept();
    }
    QWidget::keyPressEvent(event);
}

QSize CleanupSheet::sizeHint() const {
    // isHidden() reflects the show() or hide() in render(), not whether the sheet is on screen, so
    // the height is right before the sheet is first shown.
    return {CleanupSheetContent::kWidth, m_content->isHidden() ? 0 : m_content->preferredHeight()};
}

void CleanupSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Lays the canvas over the whole widget, whichever part the event asks for.
    AtmosphericCanvas::paint(painter, QRectF(rect()));
}

}  // namespace dravik
