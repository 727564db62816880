/*
 * Builds the window's content as overlapping child layers and keeps them in step with the model
 * through the shell adapter. The constructor makes the layers from the bottom up, then the model
 * relay, the first page, the section observation and the mount watcher, and presents once at the
 * end. Afterwards a relay signal runs refreshFromModel(), which refreshes the sidebar, swaps the
 * page if the section changed and calls present(). That compares one RootPresentation with the
 * sheet records, the alert flag and the overlay's visibility to decide what to add, update or
 * remove. Answers from the user go back to the adapter.
 */
#include "app/views/TessikRootView.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

#include "app/NoticeToastController.h"
#include "app/ShellModelAdapter.h"
#include "app/views/CandidateInspector.h"
#include "app/views/CleanupActivityOverlay.h"
#include "app/views/NoticeToast.h"
#include "app/views/PageDestination.h"
#include "app/views/ReviewSheet.h"
#include "screens/views/cleanup/CleanupSheet.h"
#include "app/views/SheetHeading.h"
#include "app/views/TessikSidebar.h"
#include "app/views/UpdateNoticeSlot.h"
#include "app/views/WelcomeView.h"
#include "design/views/AccessibilityAnnouncer.h"
#include "design/views/AlertPresenter.h"
#include "design/TXType.h"
#include "design/views/AtmosphericCanvas.h"
#include "design/views/DesignFonts.h"
#include "design/views/SheetHost.h"
#include "design/views/ModelChangeRelay.h"
#include "platform/Workspace.h"
#include "screens/cleanup/CleanupActivityPresentation.h"

namespace dravik {

TitleBarStrip::TitleBarStrip(QWidget* parent) : QWidget(parent) {
    setObjectName("titleBarStrip");
    // The strip paints nothing itself, so the layers beneath it show through.
    setAttribute(Qt::WA_NoSystemBackground);
}

void TitleBarStrip::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The window system takes over the drag from here, so no move events are tracked. The handle
    // is null until the native window exists, and the press then moves nothing.
    if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
    event->accept();
}

void TitleBarStrip::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    QWidget* w = window();
    if (w->isMaximized())
        w->showNormal();
    else
        w->showMaximized();
    event->accept();
}

// The adapter copies the model pointer before m_pageInputs moves it away. This relies on m_shell
// being declared before m_pageInputs, since members are initialised in declaration order. The
// mount watcher factory is copied, not moved, because the constructor body calls it later.
TessikRootView::TessikRootView(Dependencies dependencies, QWidget* parent)
    : QWidget(parent),
      m_shell(dependencies.model ? std::make_shared<ShellModelAdapter>(dependencies.model) : nullptr),
      m_pageInputs{.model = std::move(dependencies.model),
                   .mainExecutor = std::move(dependencies.mainExecutor),
                   .clock = std::move(dependencies.clock),
                   .containerDisks = std::move(dependencies.containerDisks),
                   .compression = std::move(dependencies.compression),
                   .partitioning = std::move(dependencies.partitioning),
                   .watchMounts = dependencies.watchMounts,
                   .openAtLoginLink = std::move(dependencies.openAtLoginLink),
                   .speedTest = std::move(dependencies.speedTest),
                   .watchBlockDevices = std::move(dependencies.watchBlockDevices),
                   .updates = std::move(dependencies.updates),
                   .updateServer = std::move(dependencies.updateServer),
                   .openAtLoginRow = std::move(dependencies.openAtLoginRow),
                   .agentSettings = std::move(dependencies.agentSettings),
                   .containers = std::move(dependencies.containers)} {
    // A missing model leaves m_shell null; stopping here comes before the first use of it and
    // before any child is made.
    if (!m_shell) throw std::invalid_argument("the root view needs the model");
    if (!m_pageInputs.speedTest) m_pageInputs.speedTest = m_shell->speedTestModel();
    setObjectName("rootView");

    // Siblings made later lie above earlier ones, so the backdrop comes first and the columns
    // cover it. Neither is in a layout; resizeEvent() sizes both.
    m_backdrop = new AtmosphericCanvas(m_shell->section().value(), this);
    m_backdrop->setObjectName("backdrop");

    m_columns = new QWidget(this);
    m_columns->setObjectName("columns");
    auto* row = new QHBoxLayout(m_columns);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The one adapter serves as both the sidebar's port and the volume picker's.
    m_sidebar = new TessikSidebar(m_shell, m_shell, m_columns);
    auto* sidebarBox = new QVBoxLayout;
    sidebarBox->setContentsMargins(kSidebarPadding, kSidebarPadding, kSidebarPadding, kSidebarPadding);
    sidebarBox->addWidget(m_sidebar);
    row->addLayout(sidebarBox);

    m_detail = new QWidget(m_columns);
    m_detail->setObjectName("detailColumn");
    // Set on the column so that the pages inherit it as their default font.
    m_detail->setFont(DesignFonts::font(TXType::body));
    auto* detail = new QVBoxLayout(m_detail);
    detail->setContentsMargins(0, kDetailTopPadding, 0, 0);
    detail->setSpacing(0);
    m_updateNotice = new UpdateNoticeSlot(UpdateNoticeSlot::Sources::of(m_shell, m_pageInputs.updates,
                                                                        m_pageInputs.compression,
                                                                        m_pageInputs.containers),
                                          m_detail);
    detail->addWidget(m_updateNotice);
    row->addWidget(m_detail, 1);

    m_strip = new TitleBarStrip(this);
    m_overlay = new CleanupActivityOverlay([this] { activityButtonPressed(); }, this);
    m_toast = new NoticeToast(this);
    m_sheets = new SheetHost(this);

    m_announcer = dependencies.announcer ? std::move(dependencies.announcer)
                                         : std::make_shared<AccessibilityAnnouncer>(this);
    m_alerts = dependencies.alerts ? std::move(dependencies.alerts) : std::make_shared<AlertPresenter>(this);
    m_pageInputs.sheetHost = m_sheets;
    m_pageInputs.alerts = m_alerts;
    m_agentProposals = std::move(dependencies.agentProposals);
    // The fallback is a shared pointer with no owner: it points at the system workspace but does
    // not delete it when the last copy goes.
    m_workspace = dependencies.workspace ? std::move(dependencies.workspace)
                                         : std::shared_ptr<Workspace>(std::shared_ptr<void>(), &Workspace::system());
    // The controller gets plain pointers into the adapter. They stay valid because
    // m_toastController is declared after m_shell and so is destroyed before it.
    m_toastController = std::make_unique<NoticeToastController>(NoticeToastController::Dependencies{
        .notice = &m_shell->notice(),
        .clear = [shell = m_shell.get()] { shell->clearNotice(); },
        .mainExecutor = m_pageInputs.mainExecutor,
        .clock = m_pageInputs.clock,
        .announcer = m_announcer,
    });

    m_relay = new ModelChangeRelay(*m_shell, this);
    connect(m_relay, &ModelChangeRelay::changed, this, &TessikRootView::refreshFromModel);
    showPage(m_shell->section().value());
    // This observation only remembers the section. The page itself is swapped by
    // refreshFromModel(), when the relay's signal arrives.
    m_sectionObservation = m_shell->section().observe([this](AppSection section) { sectionChanged(section); });
    // The watcher holds the adapter weakly, so a mount reported after the adapter has gone does
    // nothing.
    if (dependencies.watchMounts)
        m_mountWatcher = dependencies.watchMounts([shell = std::weak_ptr(m_shell)] {
            if (auto s = shell.lock()) s->refreshVolumes();
        });
    // Comes last because it may need the overlay, toast, sheet host, alert presenter and workspace
    // set up above.
    present();
}

// The toast's wait ends with the window, clearing its notice when unchanged.
TessikRootView::~TessikRootView() = default;

// The static cast holds because presentSheets() fills this record with a WelcomeView and nothing
// else; inspector() relies on the same for its own record.
WelcomeView* TessikRootView::welcome() const {
    return m_welcomeSheet ? static_cast<WelcomeView*>(m_welcomeSheet->content) : nullptr;
}

CandidateInspector* TessikRootView::inspector() const {
    return m_inspectorSheet ? static_cast<CandidateInspector*>(m_inspectorSheet->content) : nullptr;
}

QWidget* TessikRootView::reviewSheet() const { return m_reviewSheet ? m_reviewSheet->content : nullptr; }

QWidget* TessikRootView::titleStrip() const { return m_strip; }

void TessikRootView::sectionChanged(AppSection section) {
    // The window reopens on the last page.
    m_shell->rememberSection(section);
}

void TessikRootView::sceneBecameActive() {
    m_shell->refreshVolumes();
    // The application is the context object, so the call does not depend on this view still
    // existing; the weak pointer makes it do nothing once the adapter is gone.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [shell = std::weak_ptr(m_shell)] {
            if (auto s = shell.lock()) s->refreshMaintainNotificationAuthorization();
        },
        Qt::QueuedConnection);
}

// The page is rebuilt only when the section differs from the one on show. For other changes the
// page widget stays, and with it whatever state it holds.
void TessikRootView::refreshFromModel() {
    ++m_renders;
    m_sidebar->refresh();
    if (m_shell->section().value() != m_pageSection) showPage(m_shell->section().value());
    present();
}

// The sheets, alert, toast and overlay decision all read the same snapshot, so one pass cannot mix
// two states of the model.
void TessikRootView::present() {
    const RootPresentation p = presentRoot(m_shell->rootInputs());
    presentSheets(p);
    presentAlert(p);
    m_toast->present(p.toast ? std::optional<QString>(QString::fromStdString(*p.toast)) : std::nullopt);
    if (p.showsActivityOverlay) {
        m_overlay->present(CleanupActivityPresentation(m_shell->cleanupActivity().value(),
                                                       m_shell->cleanupProgress().value()));
        // isHidden() reads the overlay's own flag, whereas isVisible() would also be false while
        // the whole window is hidden. An overlay already told to show is therefore not placed and
        // restacked on each pass.
        if (m_overlay->isHidden()) {
            m_overlay->setGeometry(rect());
            m_overlay->show();
            stackLayers();
        }
    } else {
        // The constructor's first pass gets here too when no cleanup runs. Qt shows children along
        // with their parent unless they were hidden explicitly, so this call keeps the overlay
        // from appearing with the window.
        m_overlay->hide();
    }
}

// Brings the three sheet records in line with the presentation. An empty record means no sheet of
// that kind is with the host, so each branch either takes one away, makes one or updates the one
// there.
void TessikRootView::presentSheets(const RootPresentation& p) {
    const auto take = [this](std::optional<PresentedSheet>& sheet) {
        if (!sheet) return;
        m_sheets->dismiss(sheet->id);
        sheet.reset();
    };
    if (!p.showsWelcome) {
        take(m_welcomeSheet);
    } else if (!m_welcomeSheet) {
        auto* view = new WelcomeView(m_shell);
        SheetHost::Sheet sheet;
        sheet.content = view;
        sheet.size = QSize(WelcomeView::kWidth, WelcomeView::kHeight);
        sheet.priority = SheetHost::Priority::welcome;
        sheet.heading = view->heading();
        m_welcomeSheet = PresentedSheet{m_sheets->present(std::move(sheet)), view, {}};
    } else {
        welcome()->refresh();
    }

    // The review sheet is tied to its plan's id. If plan A is on show and the model now has plan
    // B, this line takes A away and the next one builds B in the same pass; with the same id the
    // sheet is left as it is.
    if (!p.review || (m_reviewSheet && m_reviewSheet->key != p.review->id)) take(m_reviewSheet);
    if (p.review && !m_reviewSheet) {
        const auto close = [shell = std::weak_ptr(m_shell)] {
            if (auto s = shell.lock()) s->reviewDismissed();
        };
        SheetHost::Sheet sheet = makeReviewSheet(*p.review, m_pageInputs.model, m_agentProposals);
        // Escape, when the sheet allows it: the host has taken it away already.
        sheet.dismissed = [this, close] {
            // The record goes first, so a later pass does not dismiss an id that the host has
            // already dropped.
            m_reviewSheet.reset();
            close();
        };
        // Read before the sheet is moved into the host below; the pointer is still needed for the
        // resize connection and the record.
        auto* content = qobject_cast<CleanupSheet*>(sheet.content);
        // The window's presenter and workspace, so its confirmations queue
        // with every other alert and tests see them.
        content->setAlertPresenter(m_alerts);
        content->setWorkspace(m_workspace);
        const int id = m_sheets->present(std::move(sheet));
        // The id exists only once the host has the sheet, so the connection follows present().
        // Capturing the content is sound because it is also the sender: the connection ends when
        // it is destroyed.
        connect(content, &CleanupSheet::preferredSizeChanged, this,
                [this, id, content] { m_sheets->resizeSheet(id, content->sizeHint()); });
        m_reviewSheet = PresentedSheet{id, content, p.review->id};
    }

    if (!p.inspected) {
        take(m_inspectorSheet);
    } else if (!m_inspectorSheet) {
        const auto dismiss = [shell = std::weak_ptr(m_shell)] {
            if (auto s = shell.lock()) s->inspectorDismissed();
        };
        auto* view = new CandidateInspector(*p.inspected, m_shell, m_pageInputs.clock, dismiss);
        SheetHost::Sheet sheet;
        sheet.content = view;
        sheet.size = QSize(CandidateInspector::kWidth, CandidateInspector::kHeight);
        sheet.priority = SheetHost::Priority::inspector;
        sheet.heading = view->heading();
        sheet.escapeDismisses = [] { return true; };
        sheet.dismissed = [this, dismiss] {
            m_inspectorSheet.reset();
            dismiss();
        };
        m_inspectorSheet = PresentedSheet{m_sheets->present(std::move(sheet)), view, p.inspected->id};
    } else {
        // Unlike the review sheet, the inspector is not replaced for another candidate: the same
        // view takes on the new item and the record its id.
        m_inspectorSheet->key = p.inspected->id;
        inspector()->refresh(*p.inspected);
    }
}

void TessikRootView::presentAlert(const RootPresentation& p) {
    // One alert at a time; its buttons clear the latest error text.
    if (!p.alert || m_alertShown) return;
    Alert alert;
    alert.title = QString::fromStdString(p.alert->title);
    alert.message = QString::fromStdString(p.alert->message);
    for (const RootAlertButton& button : p.alert->buttons)
        alert.buttons.push_back({QString::fromStdString(button.title),
                                 button.isCancel ? AlertButton::Role::cancel : AlertButton::Role::normal,
                                 [this, answer = button.answer, guard = QPointer<TessikRootView>(this)](bool) {
                                     // The presenter is shared and can outlive this view, so an
                                     // answer may arrive after the view has been destroyed.
                                     if (!guard) return;
                                     // Cleared before the answer reaches the model, so that a pass
                                     // following from it is free to show the next alert.
                                     m_alertShown = false;
                                     m_shell->alertAnswered(answer);
                                 }});
    // Raised before the call, so a presenter that answered at once would leave the flag cleared
    // instead of stuck.
    m_alertShown = true;
    m_alerts->present(std::move(alert));
}

// The action is worked out from the activity at the moment of the press, not from the state last
// drawn.
void TessikRootView::activityButtonPressed() {
    switch (activityButtonAction(m_shell->cleanupActivity().value())) {
        case ActivityButtonAction::showTrashInFileManager: m_shell->showTrashInFileManager(); break;
        case ActivityButtonAction::stopCleanup: m_shell->cancelCleanup(); break;
    }
}

// The last one raised ends on top: the strip lies lowest, then the overlay, the toast and the
// sheets. The backdrop and columns are not raised and so stay beneath them all.
void TessikRootView::stackLayers() {
    m_strip->raise();
    m_overlay->raise();
    m_toast->raise();
    m_sheets->raise();
}

void TessikRootView::showPage(AppSection section) {
    // Called from a queued signal, never from inside the old page's own event.
    delete m_page;
    // refreshFromModel() compares this with the model's section, so it has to change together with
    // the page.
    m_pageSection = section;
    m_backdrop->setSection(section);
    m_page = makePage(section, m_pageInputs, m_detail);
    m_page->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Deleting the old page took it out of the layout, so the new one lands in the same place,
    // below the update notice.
    m_detail->layout()->addWidget(m_page);
}

void TessikRootView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // only a show asked for by the application reads the volumes here.
    if (!event->spontaneous()) m_shell->refreshVolumes();
}

void TessikRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_backdrop->setGeometry(rect());
    m_columns->setGeometry(rect());
    // The strip leaves the leftmost 100 free: in a window 1000 wide it starts at 100 and is 900
    // wide. Below a width of 100 it shrinks to zero instead of going negative.
    m_strip->setGeometry(kTitleStripInset, 0, std::max(0, width() - kTitleStripInset), kTitleStripHeight);
    m_overlay->setGeometry(rect());
    m_toast->place();
    stackLayers();
}

}  // namespace dravik
