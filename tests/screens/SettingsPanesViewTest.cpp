// The Scanning and Local data panes and the exclusions sheet over the real
// model, in a window with its sheet layer, a recording alert presenter and
// a scripted folder picker.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <filesystem>

#include "FixtureModel.h"
#include "QtTestSupport.h"
#include "RecordingAlertPresenter.h"
#include "RecordingSettingsPort.h"
#include "ScriptedOpenPanel.h"
#include "core/PreferencesStore.h"
#include "core/TextRules.h"
#include "design/views/DesignLabel.h"
#include "design/views/SettingsComponents.h"
#include "design/views/SheetHost.h"
#include "design/views/TXSegmentedControl.h"
#include "design/views/TessikButton.h"
#include "platform/FileSystem.h"
#include "screens/settings/SettingsModelAdapter.h"
#include "screens/views/settings/ExclusionsSheet.h"
#include "screens/views/settings/LocalDataSettingsPane.h"
#include "screens/views/settings/ScanningSettingsPane.h"
#include "screens/views/settings/SettingsSymbolButton.h"
#include "screens/views/settings/SettingsView.h"

namespace dravik {
namespace {

// A window holding the Settings page and the sheet layer over it.
class SettingsWindow : public ::testing::Test {
protected:
    // Runs ahead of the test body, so the stored preferences are already in place when make()
    // builds a model. Onboarding is marked as completed, and every other preference keeps its
    // default.
    void SetUp() override {
        AppPreferences p;
        p.completedOnboarding = true;
        f.storePreferences(p);
    }

    // Settles the fixture before handing the model out, so a test starts from a model at rest.
    // Whatever the model has to find at start-up is prepared before this call: folders under
    // f.home, files in f.storeFolder, f.dependencies and the answers of f.workspace.
    TessikModel& make() {
        TessikModel& m = f.make();
        f.settle();
        return m;
    }

    // Builds the page over a port and shows it. Without a port it wraps the fixture's own model,
    // so make() has to run first; tests that pass a RecordingSettingsPort skip make() and read the
    // calls the page makes instead. The pane is set on the port before the view is constructed, so
    // the page comes up on that pane rather than switching to it.
    SettingsView* open(SettingsPane pane, std::shared_ptr<SettingsPort> port = nullptr) {
        if (!port) port = std::make_shared<SettingsModelAdapter>(f.modelPointer());
        port->setSettingsPane(pane);
        window = std::make_unique<QWidget>();
        // Wide enough for the two access buttons to stand side by side, which the first scanning
        // test expects; the stacking test narrows the window later.
        window->resize(1000, 860);
        SettingsServices services;
        services.clock = clock();
        // The page gets the same presenter and picker objects that the test holds, which is how a
        // test can press a dialog's button or answer the picker from outside.
        services.alerts = alerts;
        services.openPanel = panel;
        page = new SettingsView(port, std::move(services), window.get());
        page->resize(window->size());
        // Qt stacks sibling widgets in the order they were created, so the sheet layer comes after
        // the page in order to lie over it.
        host = new SheetHost(window.get());
        // A child of a window that isn't shown reports isVisible() as false, and the sheet tests
        // read isVisible(), so the window is really shown and its events are run before a test
        // looks at it.
        window->show();
        turn();
        return page;
    }

    // Opens the sheet as a person would, through the manage button, and so covers the path from
    // pane to page to sheet. It needs open() with the scanning pane first, since it uses that
    // pane's button, and the turn() lets the sheet arrive before it is asked for.
    ExclusionsSheet* openSheet() {
        QTest::mouseClick(page->scanningPane()->manageButton(), Qt::LeftButton);
        turn();
        return page->exclusionsSheet();
    }

    std::shared_ptr<Clock> clock() { return f.home.sharedClock(); }
    // Lets everything catch up: first the fixture's work, whose results may change the model, then
    // Qt's queue, so the widgets follow. The second pass picks up events that handlers posted
    // during the first. Don't call it where a test has to see work still in progress, because
    // settling lets that work finish.
    void turn() {
        f.settle();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // Takes the widget in light and then in dark and expects the given texts in both pictures. The
    // name "settings-scanning" yields settings-scanning-light.png and settings-scanning-dark.png.
    // A mismatch is an EXPECT, so the rest of the test still runs.
    void shoot(QWidget* widget, const std::string& name, const QStringList& texts) {
        std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
        for (auto [appearance, suffix] : {std::pair{AppearancePreference::light, "-light"},
                                          std::pair{AppearancePreference::dark, "-dark"}}) {
            design.setAppearance(appearance);
            // The new appearance has to reach the widgets before the picture is taken, otherwise
            // the dark file could still show light colours.
            turn();
            // The directory and the slash are joined as adjacent string literals, so
            // DRAVIK_SCREENSHOT_DIR has to be a macro that expands to a quoted literal.
            EXPECT_TRUE(test::screenshotShows(widget, DRAVIK_SCREENSHOT_DIR "/" + name + suffix + ".png", texts));
        }
        // Puts the light appearance back, so the steps after a picture run under the same
        // appearance as those before it.
        design.setAppearance(AppearancePreference::light);
    }

    // The order of these members matters at teardown. C++ destroys them from last to first, so the
    // window and its widgets go while the alerts, the picker, the model in f and the design scope
    // still exist. Moving window above f would leave widgets alive over a model that is gone.
    test::DesignScope design;
    test::FixtureModel f;
    std::shared_ptr<test::RecordingAlertPresenter> alerts = std::make_shared<test::RecordingAlertPresenter>();
    std::shared_ptr<test::ScriptedOpenPanel> panel = std::make_shared<test::ScriptedOpenPanel>();
    std::unique_ptr<QWidget> window;
    // Plain pointers into the window, set by open() and never deleted here, because both widgets
    // are given the window as parent. They are null until open() has run.
    SettingsView* page = nullptr;
    SheetHost* host = nullptr;
};

using ScanningSettingsPaneTest = SettingsWindow;

TEST_F(ScanningSettingsPaneTest, ScanNowStartsAScanWatchedOnTheCleanPage) {
    TessikModel& m = make();
    open(SettingsPane::scanning);
    ScanningSettingsPane* pane = page->scanningPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->scanButton()->title(), "Scan now");
    EXPECT_EQ(pane->exclusionsRow()->detailLabel()->text(), "None");
    EXPECT_EQ(pane->permissionText()->text(), "Folders your account can’t read are skipped as they are scanned.");
    EXPECT_FALSE(pane->accessButtonsStacked()) << "side by side at 1000 points";
    shoot(page, "settings-scanning",
          {"Changes apply from the next scan", "Cleanup scan scope", "Review personal folders", "Folder access",
           "Files & Folders…", "Folder Access…"});

    // No turn() follows this click: the scan has to be seen while it runs, and both the activity
    // and the section are expected to have changed by the time the click returns.
    QTest::mouseClick(pane->scanButton(), Qt::LeftButton);
    EXPECT_TRUE(m.activity().isScanning().value());
    EXPECT_EQ(m.navigation().section().value(), AppSection::clean);
    // Runs Qt's queue only. The button takes its busy title from an update that arrives through
    // the queue, while turn() would also settle the fixture and let the scan end before the title
    // is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(pane->scanButton()->title(), "Scanning…");
    EXPECT_FALSE(pane->scanButton()->isEnabled());
    // Lets the started scan finish before the fixture is torn down.
    f.settle();
}

TEST_F(ScanningSettingsPaneTest, AnotherDiskGreysTheReviewSwitchesAndNarrowStacksTheAccessButtons) {
    TessikModel& m = make();
    // Turned on while the startup disk is still selected, so the test can tell a switch that is
    // merely disabled from one that has lost its value: later it must be disabled and still
    // checked.
    m.settings().editPreferences([](AppPreferences& p) { p.personalFolderReviewEnabled = true; });
    // Selected before open(), so the pane is first built for the other disk instead of being
    // updated to it.
    m.volume().selectVolume(test::FixtureModel::kDataID);
    open(SettingsPane::scanning);
    ScanningSettingsPane* pane = page->scanningPane();
    EXPECT_FALSE(pane->personalSwitch()->isEnabled());
    EXPECT_FALSE(pane->trashSwitch()->isEnabled());
    EXPECT_TRUE(pane->personalSwitch()->isChecked()) << "the stored value stays";
    EXPECT_EQ(pane->personalRow()->detailLabel()->text(), "Startup disk only");
    EXPECT_EQ(pane->trashRow()->detailLabel()->text(), "Startup disk only");
    // Remembering choices isn't tied to the startup disk, so this switch must stay usable while
    // the two review switches are greyed.
    EXPECT_TRUE(pane->rememberSwitch()->isEnabled());
    shoot(page, "settings-scanning-external", {"Startup disk only", "Remember “Keep this” choices"});

    // The single click has to end at false, so this step relies on the preference being on by
    // default.
    QTest::mouseClick(pane->rememberSwitch(), Qt::LeftButton);
    EXPECT_FALSE(m.settings().preferences().rememberKeepChoices);
    QTest::mouseClick(pane->filesAndFoldersButton(), Qt::LeftButton);
    EXPECT_EQ(f.workspace->opened().back(), WorkspaceActions::kFilesAndFoldersSettings);

    // The page isn't in a layout, so narrowing the window alone would leave it at its old width.
    // Both are resized, and turn() lets the pane lay itself out again.
    window->resize(360, 860);
    page->resize(window->size());
    turn();
    EXPECT_TRUE(pane->accessButtonsStacked());
    // Checks the real positions besides the pane's own flag. QRect::bottom() is the last row
    // inside the rectangle, so a top greater than it means that the buttons don't overlap
    // vertically.
    EXPECT_GT(pane->fullDiskAccessButton()->geometry().top(), pane->filesAndFoldersButton()->geometry().bottom());
}

// A desktop with no page that grants folder access, as Linux desktops are:
// the card says what to do instead of offering buttons that open nothing.
TEST_F(ScanningSettingsPaneTest, WithoutADesktopPageTheAccessCardOffersNoButton) {
    // Set before the model and the page exist, so the card is built with the answer that no
    // settings page can be opened.
    f.workspace->opensSettings = false;
    make();
    open(SettingsPane::scanning);
    ScanningSettingsPane* pane = page->scanningPane();
    // isVisibleTo(pane) tells whether the button would show if the pane did. A false therefore
    // means the button itself is hidden, not that something around the pane is.
    EXPECT_FALSE(pane->filesAndFoldersButton()->isVisibleTo(pane));
    EXPECT_FALSE(pane->fullDiskAccessButton()->isVisibleTo(pane));
    EXPECT_EQ(pane->permissionText()->text(), "Folders your account can’t read are skipped as they are scanned.");
    shoot(page, "settings-scanning-no-access-page", {"Folder access", "Folders your account can’t read"});
}

// Uses a recording port in place of the model, so the proof is the list of calls: the disk is
// checked for reading, and once that fails nothing else is asked for.
TEST_F(ScanningSettingsPaneTest, AnUnreadableDiskStartsNothing) {
    auto model = std::make_shared<test::RecordingSettingsPort>();
    // Startup and connected, which leaves readability as the one thing wrong with this disk.
    model->volume.isStartup = model->volume.isConnected = true;
    model->readable = false;
    open(SettingsPane::scanning, model);
    // Drops whatever was recorded while the page opened, so the comparison below holds the effects
    // of the click alone.
    model->calls.clear();
    QTest::mouseClick(page->scanningPane()->scanButton(), Qt::LeftButton);
    // Compares the whole list, so a scan started or a page changed after the failed check would
    // fail the test as an extra entry.
    EXPECT_EQ(model->calls, std::vector<std::string>{"validateSelectedVolumeForRead"});
}

using LocalDataSettingsPaneTest = SettingsWindow;

// Follows one dialog through its three outcomes over real cleanups: cancelled, refused because a
// cleanup has begun, and carried out. The receipt count tells them apart, going 1, 1, 2 and then
// 0, while the file moved by the first cleanup must outlive them all.
TEST_F(LocalDataSettingsPaneTest, ClearingReceiptsKeepsTheTrashAndCancelClearsNothing) {
    // Two things to clean up, one now and one while a clear is being confirmed.
    f.home.folder("Library/Caches/com.alpha", 12 * test::FixtureHome::kMiB, 30);
    f.home.folder("Library/Caches/com.beta", 12 * test::FixtureHome::kMiB, 30);
    TessikModel& m = make();
    f.publishScan();
    std::vector<Uuid> selectable;
    for (const ScanCandidate& c : m.scan().snapshot()->candidates)
        if (c.isSelectable()) selectable.push_back(c.id);
    // Stops here if fewer than two candidates qualify, since selectable[0] and selectable[1] are
    // both used below, one for each cleanup.
    ASSERT_GE(selectable.size(), 2u);
    // A copy, because the second plan is made after the first cleanup has run and must not depend
    // on what the model's own snapshot has become by then.
    const ScanSnapshot scan = m.scan().snapshot().value();
    m.review().setActivePlan(m.volume().planner()->makePlan(scan, {selectable[0]}, CleanupOrigin::manual));
    m.cleanup().executeActivePlan(false);
    // Runs the cleanup to its end, which is what writes the receipt that the next line counts.
    f.settle();
    ASSERT_EQ(m.receipts().selectedVolumeReceipts().size(), 1u);
    // Copied out now, since clearing removes the receipt that holds this path and the last check
    // still needs it.
    const std::string trashed = m.receipts().history()->front().recoveryItems.at(0).recoveryPath;
    ASSERT_TRUE(pathExistsNoFollow(trashed));
    m.review().closeCleanupSheet();

    open(SettingsPane::localData);
    LocalDataSettingsPane* pane = page->localDataPane();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->receiptsRow()->detailLabel()->text(), "1 receipt");
    ASSERT_TRUE(pane->receiptsClearButton()->isEnabled());
    shoot(page, "settings-local-data", {"Records for", "Storage Story", "Map while idle", "Disk Runway", "1 receipt",
                                        "App-wide local data", "0 choices"});

    QTest::mouseClick(pane->receiptsClearButton(), Qt::LeftButton);
    ASSERT_EQ(alerts->alerts.size(), 1u);
    // The flag mirrors the open dialog: set by the click and reset by the answer, whichever button
    // that is.
    EXPECT_TRUE(page->flags().confirmHistoryClear);
    EXPECT_EQ(alerts->alerts[0].title, "Clear cleanup receipts?");
    alerts->press("Cancel");
    EXPECT_FALSE(page->flags().confirmHistoryClear);
    turn();
    EXPECT_EQ(m.receipts().selectedVolumeReceipts().size(), 1u);

    // A cleanup that starts while the dialog shows: the model refuses the clear.
    QTest::mouseClick(pane->receiptsClearButton(), Qt::LeftButton);
    m.review().closeCleanupSheet();
    m.review().setActivePlan(m.volume().planner()->makePlan(scan, {selectable[1]}, CleanupOrigin::manual));
    // Deliberately not followed by f.settle(): the cleanup has to be under way when the dialog is
    // answered. The ASSERT after it makes sure of that, as the refusal could not be tested against
    // an idle model.
    m.cleanup().executeActivePlan(false);
    ASSERT_NE(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    // Only Qt's queue, so the button can grey out without the cleanup being driven to its end.
    QCoreApplication::processEvents();
    EXPECT_FALSE(pane->receiptsClearButton()->isEnabled()) << "not while a cleanup runs";
    // The dialog was opened before the cleanup began, so its button can still be pressed although
    // the pane's button is disabled by now. The refusal therefore has to come from the model,
    // which answers with a notice.
    alerts->press("Clear receipts");
    EXPECT_EQ(m.navigation().notice().value(), "Wait for the current cleanup or maintenance operation before clearing receipts.");
    turn();
    m.review().closeCleanupSheet();
    turn();
    // Two receipts prove two things: the second cleanup finished during turn(), and the refused
    // clear left the first receipt alone.
    ASSERT_EQ(m.receipts().selectedVolumeReceipts().size(), 2u);

    QTest::mouseClick(pane->receiptsClearButton(), Qt::LeftButton);
    alerts->press("Clear receipts");
    turn();
    EXPECT_EQ(m.receipts().selectedVolumeReceipts().size(), 0u);
    EXPECT_EQ(pane->receiptsRow()->detailLabel()->text(), "0 receipts");
    EXPECT_FALSE(pane->receiptsClearButton()->isEnabled());
    EXPECT_TRUE(pathExistsNoFollow(trashed)) << "what is in the Trash stays there";
    EXPECT_EQ(m.navigation().notice().value(), "Cleanup receipts for " + m.volume().selectedVolume()->name +
                                      " were cleared. Other disks and items already in Trash were not changed.");
}

// Covers what the page does between a click and the model's call. A disabled button opens no
// dialog, an accepted dialog makes exactly one call, and a dialog opened for one disk does nothing
// to another.
TEST_F(LocalDataSettingsPaneTest, ADialogClearsOnlyTheDiskItNamedAndConfirmsOnce) {
    auto model = std::make_shared<test::RecordingSettingsPort>();
    model->volume.id = "startup-id";
    model->volume.name = "Computer";
    // Gives the receipts row something to clear, as its button is disabled at 0 receipts.
    model->receipts = 2;
    open(SettingsPane::localData, model);
    LocalDataSettingsPane* pane = page->localDataPane();
    model->calls.clear();

    QTest::mouseClick(pane->receiptsClearButton(), Qt::LeftButton);
    QTest::mouseClick(pane->runwayClearButton(), Qt::LeftButton);  // disabled: no readings
    ASSERT_EQ(alerts->alerts.size(), 1u);
    alerts->press("Clear receipts");
    EXPECT_EQ(model->calls, std::vector<std::string>{"clearCleanupHistory"});

    model->calls.clear();
    QTest::mouseClick(pane->receiptsClearButton(), Qt::LeftButton);
    // Changes the selection under the open dialog. The page has to compare the disk the dialog was
    // opened for with the one selected at the press: "startup-id" against "data-id" means no
    // clear.
    model->volume.id = "data-id";  // the person picked another disk meanwhile
    model->volume.name = "Backup";
    alerts->press("Clear receipts");
    // The notice names Computer, the disk in the dialog, and not Backup, which is selected now.
    // The list holds no clearCleanupHistory call.
    EXPECT_EQ(model->calls,
              std::vector<std::string>{"setNotice Computer is no longer the selected disk, so nothing was cleared."});

    // Open Story sets the surface, then the page.
    model->calls.clear();
    QTest::mouseClick(pane->openStoryButton(), Qt::LeftButton);
    QTest::mouseClick(pane->openReceiptsButton(), Qt::LeftButton);
    EXPECT_EQ(model->calls, (std::vector<std::string>{"openHistory storageStory", "openHistory cleanupHistory"}));
}

// Checks the order of two changes that both look right once the click is over. An observer on the
// section reads the surface at the very moment the history page is chosen, when a wrong order
// would still show.
TEST_F(LocalDataSettingsPaneTest, OpenStoryShowsTheHistoryPageOnTheStorySurface) {
    TessikModel& m = make();
    open(SettingsPane::localData);
    // Stays empty if the history section is never chosen, so the comparison at the end fails in
    // that case too.
    std::optional<HistorySurface> surfaceWhenShown;
    Observation watch = m.navigation().section().observe([&](AppSection s) {
        if (s == AppSection::history) surfaceWhenShown = m.navigation().historySurface().value();
    });
    // Starts from the other surface, so the storage story can only come from the click. Were the
    // page switched first, the observer would catch cleanupHistory.
    m.navigation().setHistorySurface(HistorySurface::cleanupHistory);
    QTest::mouseClick(page->localDataPane()->openStoryButton(), Qt::LeftButton);
    EXPECT_EQ(surfaceWhenShown, HistorySurface::storageStory) << "the surface is set before the page";
}

TEST_F(LocalDataSettingsPaneTest, AnUnreadableStoryCanBeReset) {
    // Not valid JSON, and written before make() with initial loading turned on, so the model meets
    // the file during its own start-up.
    f.storeFolder.writeFile("storage-story-v1.json", "{not json");
    f.dependencies.loadInitialState = true;
    TessikModel& m = make();
    // Confirms that the load really failed; without the error the row would show its ordinary text
    // and the checks below would say nothing about a reset.
    ASSERT_TRUE(m.storage().storageStoryLoadError().value());
    open(SettingsPane::localData);
    LocalDataSettingsPane* pane = page->localDataPane();
    EXPECT_EQ(pane->storyRow()->detailLabel()->text(), "Couldn’t be read. Reset to start a new baseline.");
    EXPECT_EQ(pane->storyClearButton()->title(), "Reset…");
    EXPECT_TRUE(pane->storyClearButton()->isEnabled());
    shoot(page, "settings-local-data-unreadable", {"Couldn’t be read. Reset to start a new baseline.", "Reset…"});
    QTest::mouseClick(pane->storyClearButton(), Qt::LeftButton);
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].message.toStdString(),
              "This replaces the unreadable local Story file with a new baseline when a current scan is available. "
              "Cleanup receipts and files are unchanged.");
    // The row says "Reset…" for an unreadable file, yet the dialog's accepting button is "Clear
    // checkpoints", and the press goes by that title.
    alerts->press("Clear checkpoints");
    turn();
    EXPECT_FALSE(m.storage().storageStoryLoadError().value());
    // No scan was published in this test, so there is nothing to make a baseline from and the
    // count is 0.
    EXPECT_EQ(pane->storyRow()->detailLabel()->text(), "0 checkpoints");
}

using ExclusionsSheetTest = SettingsWindow;

TEST_F(ExclusionsSheetTest, AFolderChosenInThePickerLeavesTheSelectionAndShowsAsARow) {
    const std::string folder = f.home.folder("Library/Caches/com.alpha", 12 * test::FixtureHome::kMiB, 30);
    TessikModel& m = make();
    f.publishScan();
    m.selection().selectEligibleCandidates(m.scan().snapshot()->candidates);
    bool selectedInside = false;
    for (const ScanCandidate& c : m.selection().selectedCandidates()) selectedInside |= c.path.starts_with(folder);
    // Guards the check made after the exclusion. If nothing in the folder were selected now,
    // finding nothing selected there later would pass without proving anything.
    ASSERT_TRUE(selectedInside) << "the cache is in the default selection";

    open(SettingsPane::scanning);
    ExclusionsSheet* sheet = openSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(host->current(), sheet);
    EXPECT_TRUE(page->flags().showExclusions);
    EXPECT_TRUE(sheet->emptyBox()->isVisible());
    EXPECT_FALSE(sheet->clearAllButton()->isEnabled());
    shoot(sheet, "exclusions-folders-empty", {"Exclusions", "Excluded folders", "No custom folders excluded",
                                              "Add folder…", "Clear all custom exclusions…"});

    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    // The picker stays open until the test answers it, so the request's title and button can be
    // read first. The answer is a path, or nullopt for a cancelled picker.
    ASSERT_TRUE(panel->isOpen());
    EXPECT_EQ(panel->requests.back().title, "Choose a folder to exclude");
    EXPECT_EQ(panel->requests.back().acceptLabel, "Exclude Folder");
    panel->answer(QString::fromStdString(folder));
    turn();
    EXPECT_EQ(m.navigation().notice().value(), "The folder was added to scan exclusions.");
    // The model must drop candidates already selected inside the folder, not just skip the folder
    // in the next scan. This is a plain text prefix test, so it also covers everything below the
    // folder.
    for (const ScanCandidate& c : m.selection().selectedCandidates()) EXPECT_FALSE(c.path.starts_with(folder)) << c.path;
    ASSERT_NE(sheet->entry(folder), nullptr);
    EXPECT_FALSE(sheet->emptyBox()->isVisible());
    EXPECT_TRUE(sheet->clearAllButton()->isEnabled());
    shoot(sheet, "exclusions-folders", {"~/Library/Caches/com.alpha"});

    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    panel->answer(std::nullopt);  // cancelled: nothing changes
    turn();
    // Still the one folder added before: the cancelled picker neither added an entry nor removed
    // one.
    EXPECT_EQ(m.settings().preferences().excludedPaths.size(), 1u);

    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    turn();
    EXPECT_EQ(host->current(), nullptr);
    EXPECT_FALSE(page->flags().showExclusions);
    EXPECT_EQ(page->scanningPane()->exclusionsRow()->detailLabel()->text(), "1 rule");
}

TEST_F(ExclusionsSheetTest, TypedFileTypesTheirFeedbackAndAPaneSwitch) {
    TessikModel& m = make();
    open(SettingsPane::scanning);
    ExclusionsSheet* sheet = openSheet();
    sheet->showPane(ExclusionPane::fileTypes);
    QLineEdit* field = sheet->extensionField();
    ASSERT_NE(field, nullptr);
    EXPECT_FALSE(sheet->fieldAddButton()->isEnabled());
    // The add button is disabled for an empty field, but Return still reaches the sheet, which
    // then explains what to type.
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(sheet->feedbackLabel()->text(), "Enter an extension such as dmg or zip, using letters and numbers only.");
    // Spaces, the leading dot and the capitals are all dropped on adding, so "  .DMG " is stored
    // as "dmg".
    QTest::keyClicks(field, "  .DMG ");
    EXPECT_FALSE(sheet->feedbackLabel()->isVisible()) << "the person's edit clears it";
    QTest::mouseClick(sheet->fieldAddButton(), Qt::LeftButton);
    EXPECT_EQ(m.settings().preferences().excludedFileExtensions, std::vector<std::string>{"dmg"});
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(sheet->feedbackLabel()->text(), ".dmg will be excluded from the next cleanup scan.");

    QTest::keyClicks(field, ".DMG");
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(sheet->feedbackLabel()->text(), ".dmg is already excluded.");
    // A refused entry stays in the field so it can be corrected, whereas a successful one empties
    // it. This text is also what the pane switch below has to carry over.
    EXPECT_EQ(field->text(), ".DMG");
    shoot(sheet, "exclusions-file-types", {"Excluded file types", ".dmg", ".dmg is already excluded."});

    // The text and its feedback survive a pane switch; the new pane opens at its top.
    // Watched, not compared by address: a new area may take the old one's memory.
    QPointer<QScrollArea> before = sheet->scrollArea();
    sheet->showPane(ExclusionPane::categories);
    EXPECT_TRUE(before.isNull() || before.data() != sheet->scrollArea());
    EXPECT_EQ(sheet->scrollArea()->verticalScrollBar()->value(), 0);
    sheet->showPane(ExclusionPane::fileTypes);
    EXPECT_EQ(sheet->extensionField()->text(), ".DMG");
    EXPECT_EQ(sheet->feedbackLabel()->text(), ".dmg is already excluded.");

    // Each row holds one remove button without an accessor of its own, so it is found by type
    // inside the row for "dmg".
    QTest::mouseClick(sheet->entry("dmg")->findChild<SettingsSymbolButton*>(), Qt::LeftButton);
    turn();
    EXPECT_TRUE(m.settings().preferences().excludedFileExtensions.empty());
}

// Fills all four exclusion lists by different routes, two through the model and two through the
// sheet, so that clearing them is tested against lists that each hold something.
TEST_F(ExclusionsSheetTest, CategoriesFollowTheDiskAndClearingAllEmptiesEveryList) {
    f.home.app(f.home.path("Apps/Editor.app"), "com.example.editor");
    TessikModel& m = make();
    m.selection().addExclusion(f.home.path("Movies"));
    m.selection().addFileExtensionExclusion("iso");
    open(SettingsPane::scanning);
    ExclusionsSheet* sheet = openSheet();

    sheet->showPane(ExclusionPane::categories);
    QCheckBox* trash = sheet->categoryToggle(ScanCategory::trash);
    ASSERT_NE(trash, nullptr);
    EXPECT_TRUE(trash->isChecked());
    // Clicks 8 points from the left edge, on the box itself. A check box stretched across the
    // sheet reacts only within its box and label, so a click at its centre could miss.
    QTest::mouseClick(trash, Qt::LeftButton, {}, QPoint(8, trash->height() / 2));
    turn();
    // The toggle lists what is included while the preference lists what is excluded, so unchecking
    // Trash adds it to excludedCategories.
    EXPECT_TRUE(m.settings().preferences().excludedCategories.contains(ScanCategory::trash));
    EXPECT_FALSE(sheet->categoryToggle(ScanCategory::trash)->isChecked());
    EXPECT_EQ(sheet->categoryNote()->text(),
              "Personal-folder and Trash review also need their switches enabled in Scanning.");
    shoot(sheet, "exclusions-categories", {"Included categories", "Application caches", "Trash review"});
    // The data disk leaves under the sheet: the note follows the selection.
    m.volume().selectVolume(test::FixtureModel::kDataID);
    turn();
    EXPECT_EQ(sheet->categoryNote()->text(),
              "External-disk scans use Large personal files only. These category choices also apply when you switch "
              "back to the startup disk.");

    sheet->showPane(ExclusionPane::applications);
    QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
    EXPECT_EQ(panel->requests.back().kind, OpenPanel::Kind::applicationBundle);
    EXPECT_EQ(panel->requests.back().acceptLabel, "Exclude Application");
    panel->answer(QString::fromStdString(f.home.path("Apps/Editor.app")));
    turn();
    // The picker was answered with a bundle path, but the row is keyed by the bundle's identifier,
    // which is also what the preference stores.
    EXPECT_NE(sheet->entry("com.example.editor"), nullptr);
    shoot(sheet, "exclusions-applications", {"Excluded application data", "com.example.editor", "Add application…"});

    QTest::mouseClick(sheet->clearAllButton(), Qt::LeftButton);
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].title, "Clear custom exclusions?");
    alerts->press("Cancel");
    EXPECT_EQ(m.settings().preferences().excludedApplicationIDs.size(), 1u);
    QTest::mouseClick(sheet->clearAllButton(), Qt::LeftButton);
    alerts->press("Clear exclusions");
    turn();
    // Loads the preferences afresh from the same defaults, so the loop checks that the clearing
    // was saved and not just applied in memory.
    const AppPreferences stored = PreferencesStore(*f.defaults, {}).load();
    for (const AppPreferences& p : {m.settings().preferences(), stored}) {
        EXPECT_TRUE(p.excludedPaths.empty());
        EXPECT_TRUE(p.excludedCategories.empty());
        EXPECT_TRUE(p.excludedFileExtensions.empty());
        EXPECT_TRUE(p.excludedApplicationIDs.empty());
    }
    EXPECT_FALSE(sheet->clearAllButton()->isEnabled());
    EXPECT_TRUE(sheet->emptyBox()->isVisible());
}

// Feeds the sheet paths that are hard to show and checks that the label may be altered while the
// row's key may not: lookup, reuse and removal all go by the stored bytes.
TEST_F(ExclusionsSheetTest, LongListsAndOddPathsKeepTheirRowsAndRemoveByTheStoredPath) {
    auto model = std::make_shared<test::RecordingSettingsPort>();
    model->volume.isStartup = true;
    for (int i = 0; i < 1000; ++i) model->prefs.excludedPaths.push_back("/home/a/folder " + std::to_string(i));
    // The byte E9 is an accented letter in Latin-1 but not valid UTF-8 on its own. File names on
    // Linux may hold such bytes, so the path has to survive even though it can't be displayed
    // exactly.
    const std::string latin1 = "/home/a/Caf\xE9";
    const std::string deep = "/home/a/" + std::string(4000, 'd');
    model->prefs.excludedPaths.push_back(latin1);
    model->prefs.excludedPaths.push_back(deep);
    open(SettingsPane::scanning, model);
    ExclusionsSheet* sheet = openSheet();
    // The 1000 numbered folders, the Latin-1 path and the 4000-letter path.
    ASSERT_EQ(sheet->entryCount(), 1002u);

    QWidget* odd = sheet->entry(latin1);
    ASSERT_NE(odd, nullptr);
    // Decoding the path as UTF-8 puts the replacement character U+FFFD in place of the bad byte,
    // in the label only.
    EXPECT_TRUE(odd->findChild<SettingsSymbolButton*>()->accessibleName().contains(QChar(0xFFFD)));
    QWidget* longRow = sheet->entry(deep);
    // This is the last of 1002 rows, far below the visible part, so it is scrolled into view
    // before its label and height are read.
    sheet->scrollArea()->ensureWidgetVisible(longRow);
    turn();
    const QString shown = sheet->shownLabel(deep);
    EXPECT_TRUE(shown.startsWith("~/ddd")) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("ddd"));
    EXPECT_TRUE(shown.contains(QStringLiteral("…"))) << "cut in the middle";
    EXPECT_LE(longRow->height(), 2 * QFontMetrics(longRow->font()).height() + 14) << "two lines at most";

    QWidget* kept = sheet->entry("/home/a/folder 7");
    // Index 3 is "folder 3". Its removal moves "folder 7" from index 7 to 6, so a sheet that
    // matched rows by position would hand back a different widget below.
    model->prefs.excludedPaths.erase(model->prefs.excludedPaths.begin() + 3);
    // The list was edited directly, so the port has to announce the change before the sheet can
    // pick it up.
    model->changed();
    turn();
    EXPECT_EQ(sheet->entryCount(), 1001u);
    EXPECT_EQ(sheet->entry("/home/a/folder 7"), kept) << "rows are kept by their path";
    EXPECT_EQ(sheet->entry("/home/a/folder 3"), nullptr);

    model->calls.clear();
    QTest::mouseClick(odd->findChild<SettingsSymbolButton*>(), Qt::LeftButton);
    // The call carries the original bytes. Had the sheet sent the displayed text, with U+FFFD in
    // it, no stored path would have matched.
    EXPECT_EQ(model->calls, std::vector<std::string>{"removeExclusion " + latin1});
}

}  // namespace
}  // namespace dravik
