/*
 * Runs the Settings page as a loop around the port: controls write to the port, its change
 * callback queues one render, and the render reads everything back into a fresh presentation. A
 * render updates the pane on show in place, and builds a new one only when the selected pane
 * differs or there is none. The exclusions sheet and the confirmations run beside that loop, each
 * admitted one at a time and tracked by a flag until it ends. Their callbacks can come after the
 * page is gone, so they hold it through a QPointer.
 */
#include "screens/views/settings/SettingsView.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "design/views/AlertPresenter.h"
#include "design/views/CachedScrollBar.h"
#include "design/views/DesignFonts.h"
#include "design/views/OpenPanel.h"
#include "design/views/PageColumnLayout.h"
#include "design/views/PageHeader.h"
#include "design/views/QtText.h"
#include "design/views/SheetHost.h"
#include "design/views/TXSegmentedControl.h"
#include "platform/Workspace.h"
#include "screens/settings/LocalDataClearing.h"
#include "screens/settings/ScanningPanePresentation.h"
#include "screens/settings/SettingsPort.h"
#include "screens/views/settings/ExclusionsSheet.h"
#include "screens/views/settings/GeneralSettingsPane.h"
#include "screens/views/settings/LocalDataSettingsPane.h"
#include "screens/views/settings/ScanningSettingsPane.h"
#include "screens/views/settings/SettingsHeading.h"
#include "settings/UpdateChecker.h"

namespace dravik {
namespace {


// Space above the header, between picker and pane, and under the pane. The last is a margin inside
// the scrolled content, so it shows only at the pane's end.
constexpr int kHeaderTop = 34;
constexpr int kPickerBelow = 18;
constexpr int kPaneBelow = 24;

}  // namespace

SettingsView::SettingsView(std::shared_ptr<SettingsPort> port, SettingsServices services, QWidget* parent)
    : QWidget(parent), m_port(std::move(port)), m_services(std::move(services)) {
    if (!m_port) throw std::invalid_argument("the Settings page needs the model");
    // The shared_ptr built on an empty owner points at the system workspace without owning it, so
    // dropping the services never deletes that object.
    if (!m_services.workspace)
        m_services.workspace = std::shared_ptr<Workspace>(std::shared_ptr<void>(), &Workspace::system());
    setObjectName("settingsView");
    setFont(DesignFonts::font(TXType::body));
    // Needed before any widget is built: the header, the picker and the General pane all take
    // their first contents from m_presentation.
    m_presentation = present();

    auto* frame = new PageColumnLayout(PageColumnLayout::Margins::column, this);
    auto* body = new QWidget(this);
    body->setObjectName("settingsColumn");
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, kHeaderTop, 0, 0);
    m_column->setSpacing(0);
    frame->addWidget(body);

    m_column->addWidget(new PageHeader(toQt(m_presentation.title), std::nullopt, std::nullopt, nullptr, body));
    std::vector<TXSegmentedControl<SettingsPane>::Option> options;
    for (const auto& option : m_presentation.panes) options.push_back({option.pane, toQt(option.title), std::nullopt});
    // Picking a pane renders at once instead of waiting for the queued render. That may delete the
    // old pane, but not the picker itself, which sits in the column outside the scroll area.
    m_picker = new TXSegmentedControl<SettingsPane>(m_presentation.selected, std::move(options),
                                                    toQt(m_presentation.pickerLabel),
                                                    [this](const SettingsPane& pane) {
                                                        m_port->setSettingsPane(pane);
                                                        render();
                                                    },
                                                    body);
    m_picker->setObjectName("settingsPanePicker");
    m_column->addWidget(m_picker, 0, Qt::AlignLeft);
    m_column->addSpacing(kPickerBelow);
    showPane(m_presentation.selected);

    // Comes last, so that a change reported by the port finds the picker and the pane already
    // built.
    m_observations = m_port->observe([this] { schedule(); });
}

SettingsView::~SettingsView() {
    // The sheet belongs to the page: it goes with it.
    if (m_sheetID && m_services.sheetHost) m_services.sheetHost->dismiss(*m_sheetID);
}

// These three casts give null for any pane but their own, and for no pane at all; presentPane
// relies on that to find the one to update.
GeneralSettingsPane* SettingsView::generalPane() const { return qobject_cast<GeneralSettingsPane*>(m_pane); }

ScanningSettingsPane* SettingsView::scanningPane() const { return qobject_cast<ScanningSettingsPane*>(m_pane); }

LocalDataSettingsPane* SettingsView::localDataPane() const { return qobject_cast<LocalDataSettingsPane*>(m_pane); }

// Several changes in one turn end in one render: the first queues it, the others return at the
// flag. Queuing also matters for safety of the widgets, since a render can delete the pane whose
// control is still handling the click that caused the change.
void SettingsView::schedule() {
    if (m_scheduled) return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before rendering, so a change made during the render queues another one
            // instead of being lost.
            m_scheduled = false;
            render();
        },
        Qt::QueuedConnection);
}

// Reads only the port and the services, no widget, which lets the constructor call it before the
// page is built.
SettingsPagePresentation SettingsView::present() const {
    const AppPreferences& preferences = m_port->preferences();
    SettingsPageInputs in;
    in.volume = m_port->selectedVolume();
    in.appearance = preferences.appearance;
    in.pane = m_port->settingsPane();
    // Without an update checker this version stays unset; the bundle's own versions are passed
    // either way.
    if (m_services.updates) in.checkerVersion = m_services.updates->currentVersion();
    in.bundleShortVersion = m_services.bundleShortVersion;
    in.bundleBuildVersion = m_services.bundleBuildVersion;
    in.releaseNotesURL = m_services.releaseNotesURL;
    in.supportURL = m_services.supportURL;
    return SettingsPagePresentation::present(in);
}

void SettingsView::render() {
    m_presentation = present();
    // The model can change the pane without the picker, so the picker is brought in line here.
    if (m_picker->selection() != m_presentation.selected) m_picker->setSelection(m_presentation.selected);
    // A new pane is built from current values and needs no further update. With the Agents pane
    // selected and no factory for it, m_pane stays null and each render comes through here again.
    if (m_presentation.selected != m_shownPane || !m_pane) {
        showPane(m_presentation.selected);
        return;
    }
    presentPane();
}

LocalDataPanePresentation::Inputs SettingsView::localDataInputs() const {
    LocalDataPanePresentation::Inputs in;
    in.volume = m_port->selectedVolume();
    in.storyLoadError = m_port->storageStoryLoadError();
    in.storyCheckpoints = m_port->storyCheckpointCount();
    in.dailyReadings = m_port->capacityHistoryDayCount();
    in.readingsStartedOver = m_port->capacityHistoryStartedOver();
    in.receipts = m_port->receiptCount();
    in.cleanupActivity = m_port->cleanupActivity();
    in.mapsStoryWhenIdle = m_port->preferences().mapsStoryWhenIdle;
    in.keptChoices = m_port->preferences().keptCandidatePaths.size();
    return in;
}

ScanningPanePresentation SettingsView::scanningPresentation() const {
    return ScanningPanePresentation::present({m_port->selectedVolume(), m_port->isScanning(), m_port->canChangeVolume(),
                                              &m_port->snapshot(), &m_port->preferences(),
                                              m_port->canOpenFilesAndFoldersSettings(),
                                              m_port->canOpenFullDiskAccessSettings()});
}

// At most one branch applies. The Agents pane matches none, so a render leaves it as its factory
// made it.
void SettingsView::presentPane() {
    if (GeneralSettingsPane* general = generalPane()) general->present(m_presentation.general);
    if (ScanningSettingsPane* scanning = scanningPane())
        scanning->present(scanningPresentation());
    if (LocalDataSettingsPane* localData = localDataPane())
        localData->present(LocalDataPanePresentation::present(localDataInputs()));
}

// Replaces the scroll area and everything in it, so the old pane's widgets and their unsaved state
// go too. The column then holds one scroll area at its end. On the first call the delete meets
// null and does nothing.
void SettingsView::showPane(SettingsPane pane) {
    // A pane of its own in a scroll area of its own: each opens at its top.
    delete m_scroll;
    // From the delete until makePane returns, m_pane still points at the deleted pane; nothing in
    // between may use it.
    m_shownPane = pane;
    m_scroll = new QScrollArea;
    m_scroll->setObjectName("settingsPaneScroll");
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the content keeps its width when it grows past the visible height.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setVerticalScrollBar(new CachedScrollBar(Qt::Vertical));
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, kPaneBelow);
    layout->setSpacing(0);
    m_pane = makePane(pane, content);
    if (m_pane) layout->addWidget(m_pane);
    // Takes up the spare height, so a short pane stays at the top instead of being stretched.
    layout->addStretch(1);
    // Done once the layout is in place, as QScrollArea requires for the content to show. The
    // scroll area owns the content from here.
    m_scroll->setWidget(content);
    m_column->addWidget(m_scroll, 1);
}

// May return null, which showPane takes as an empty pane. The handlers capture the page itself,
// which outlives its panes because it is their ancestor.
QWidget* SettingsView::makePane(SettingsPane pane, QWidget* parent) {
    switch (pane) {
        case SettingsPane::general:
            return new GeneralSettingsPane(
                {.setAppearance =
                     [this](AppearancePreference appearance) {
                         m_port->editPreferences([appearance](AppPreferences& p) { p.appearance = appearance; });
                     },
                 .refreshDisks = [this] { m_port->refreshVolumes(); },
                 .openPrivacyNotice = [this] { m_port->openPrivacyNotice(); },
                 .open = [this](const std::string& url) { m_services.workspace->open(url); }},
                m_services, m_presentation.general, parent);
        case SettingsPane::agents:
            if (m_services.agentSettings) return m_services.agentSettings(parent);
            return nullptr;
        case SettingsPane::scanning: {
            // Builds a switch handler from a pointer to a bool preference:
            // edit(&AppPreferences::trashReviewEnabled) gives a function that, called with true,
            // sets that one field through editPreferences. The field is captured by value because
            // edit itself is gone when the switch is used.
            const auto edit = [this](bool AppPreferences::*field) {
                return [this, field](bool on) { m_port->editPreferences([field, on](AppPreferences& p) { p.*field = on; }); };
            };
            return new ScanningSettingsPane(
                {.scan = [this] { scan(); },
                 .manageExclusions = [this] { showExclusions(); },
                 .setPersonalFolderReview = edit(&AppPreferences::personalFolderReviewEnabled),
                 .setTrashReview = edit(&AppPreferences::trashReviewEnabled),
                 .setRememberKeepChoices = edit(&AppPreferences::rememberKeepChoices),
                 .openFilesAndFolders = [this] { m_port->openFilesAndFoldersSettings(); },
                 .openFullDiskAccess = [this] { m_port->openFullDiskAccessSettings(); }},
                scanningPresentation(),
                parent);
        }
        case SettingsPane::localData:
            return new LocalDataSettingsPane(
                {.confirm = [this](LocalDataClear clear) { confirm(clear); },
                 .openHistory = [this](HistorySurface surface) { m_port->openHistory(surface); },
                 .setMapsStoryWhenIdle =
                     [this](bool on) {
                         m_port->editPreferences([on](AppPreferences& p) { p.mapsStoryWhenIdle = on; });
                     }},
                LocalDataPanePresentation::present(localDataInputs()), parent);
    }
    return nullptr;
}

void SettingsView::scan() {
    // The model says itself why a disk cannot be read.
    if (!m_port->validateSelectedVolumeForRead()) return;
    m_port->beginManualScan();
}

// Falls back to a sheet host found under the page's window and remembers it. While none is found
// the result is null, and the next call searches again.
SheetHost* SettingsView::sheetHost() {
    if (!m_services.sheetHost && window()) m_services.sheetHost = window()->findChild<SheetHost*>();
    return m_services.sheetHost;
}

void SettingsView::showExclusions() {
    if (m_flags.showExclusions) return;
    SheetHost* host = sheetHost();
    // Checked before the flag is set; otherwise the flag would stay true with no sheet to close,
    // and the sheet could not be opened again.
    if (!host) return;
    // Made on first use rather than in the constructor, when the page may not yet be inside its
    // final window. Kept afterwards and shared with confirm().
    if (!m_services.alerts) m_services.alerts = std::make_shared<AlertPresenter>(window());
    if (!m_services.openPanel) m_services.openPanel = OpenPanel::system();
    m_flags.showExclusions = true;
    auto* sheet = new ExclusionsSheet(m_port,
                                      {.alerts = m_services.alerts,
                                       .openPanel = m_services.openPanel,
                                       .done =
                                           [this] {
                                               // Not from inside the sheet's own click: on the next turn.
                                               QMetaObject::invokeMethod(this, [this] { closeExclusions(); },
                                                                         Qt::QueuedConnection);
                                           }});
    m_sheet = sheet;
    SheetHost::Sheet s;
    s.content = sheet;
    s.size = QSize(ExclusionsSheet::kWidth, ExclusionsSheet::kHeight);
    s.priority = SheetHost::Priority::page;
    s.heading = sheet->heading();
    s.escapeDismisses = [] { return true; };
    s.dismissed = [guard = QPointer<SettingsView>(this)] {
        if (guard) guard->exclusionsClosed();
    };
    // The id is what closeExclusions and the destructor need to take this sheet away.
    m_sheetID = host->present(std::move(s));
}

// A second request finds no id and does nothing. The id is copied first because exclusionsClosed
// resets it. Should the host report the dismissal as well, exclusionsClosed runs once more, which
// only renders again.
void SettingsView::closeExclusions() {
    if (!m_sheetID) return;
    const int id = *m_sheetID;
    exclusionsClosed();
    if (SheetHost* host = sheetHost()) host->dismiss(id);
}

void SettingsView::exclusionsClosed() {
    m_flags.showExclusions = false;
    m_sheetID.reset();
    render();  // the summary and the review details follow the sheet's changes
}

// Maps each kind of clearing to its flag, so confirm and the answer handler change the same one.
// The last return only serves a value outside the enum, as a reference must come back.
bool& SettingsView::flag(LocalDataClear clear) {
    switch (clear) {
        case LocalDataClear::storageStory: return m_flags.confirmStorageStoryClear;
        case LocalDataClear::runway: return m_flags.confirmRunwayClear;
        case LocalDataClear::receipts: return m_flags.confirmHistoryClear;
        case LocalDataClear::keepChoices: return m_flags.confirmKeepChoicesClear;
    }
    return m_flags.confirmHistoryClear;
}

void SettingsView::confirm(LocalDataClear clear) {
    // m_confirmation stays set until one of the two answers arrives, so further requests are
    // dropped until then.
    if (m_confirmation) return;  // one at a time
    if (!m_services.alerts) m_services.alerts = std::make_shared<AlertPresenter>(window());
    // Made now, with the disk selected now; confirming acts on that disk only.
    m_confirmation = LocalDataPanePresentation::confirmation(clear, localDataInputs());
    flag(clear) = true;
    // Makes the handler for one button: answered(false) for cancel, answered(true) for the
    // destructive one. Both end the confirmation, but only the second clears data. The handler's
    // own bool argument is ignored.
    const auto answered = [guard = QPointer<SettingsView>(this)](bool destructive) {
        return [guard, destructive](bool) {
            // If the page has gone, or the confirmation was already answered, even the destructive
            // button does nothing.
            if (!guard || !guard->m_confirmation) return;
            // Copied because the reset destroys the original. The page's state is settled before
            // any data is cleared, so whatever the clearing sets off sees no confirmation open.
            const LocalDataConfirmation made = *guard->m_confirmation;
            guard->m_confirmation.reset();
            guard->flag(made.clear) = false;
            if (destructive) confirmLocalDataClear(made, *guard->m_port);
        };
    };
    Alert alert;
    alert.title = toQt(m_confirmation->title);
    alert.message = toQt(m_confirmation->message);
    alert.buttons.push_back({toQt(m_confirmation->cancelTitle), AlertButton::Role::cancel, answered(false)});
    alert.buttons.push_back({toQt(m_confirmation->destructiveTitle), AlertButton::Role::destructive, answered(true)});
    m_services.alerts->present(std::move(alert));
}

}  // namespace dravik
