// The Containers & VMs page as a widget over the real models and the
// scripted services, offscreen; once over the real container service.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "MissingTool.h"
#include "FakeEngineServer.h"
#include "QtTestSupport.h"
#include "RecordingAlertPresenter.h"
#include "containers/ContainerModelHarness.h"
#include "containers/ContainerPageCanvas.h"
#include "containers/ContainerStorageService.h"
#include "containers/FakeDockerHome.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/StoppedRegistryStore.h"
#include "containers/views/ContainerAnalysisView.h"
#include "containers/views/ContainerCleanupReview.h"
#include "containers/views/ContainerCleanupReviewBinding.h"
#include "containers/views/ContainerDetailPane.h"
#include "containers/views/ContainerGroupTiles.h"
#include "containers/views/ContainerStorageView.h"
#include "containers/views/LeftoverDiskReview.h"
#include "containers/views/ModelSheet.h"
#include "containers/views/PastCleanups.h"
#include "containers/views/QtFolderPicker.h"
#include "containers/views/VirtualMachineList.h"
#include "core/SharedFormatters.h"
#include "design/views/AtmosphericCanvas.h"
#include "design/views/DisclosureGroup.h"
#include "design/views/SheetHost.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"

namespace dravik {
namespace {

constexpr std::int64_t GB = 1'000'000'000;
// These references rely on the order of allCases(). Moving an entry would pair the scripted disks
// with other engines than the ones the expected texts name.
const ContainerEngine& kOrbStack = ContainerEngine::allCases()[0];
const ContainerEngine& kDocker = ContainerEngine::allCases()[1];
const ContainerEngine& kRancher = ContainerEngine::allCases()[3];

std::string shot(const std::string& name) { return test::containerShot(name); }

using Canvas = test::ContainerPageCanvas;

// Finds the first button with exactly this title, including a closing ellipsis character, and
// gives null if there is none. Visibility is judged relative to root, so a button in a hidden
// block is passed over even when its title matches.
TessikButton* buttonTitled(QWidget* root, const QString& title) {
    for (auto* b : root->findChildren<TessikButton*>())
        if (b->title() == title && b->isVisibleTo(root)) return b;
    return nullptr;
}

// Runs the whole page against scripted services. A test first scripts engines, disks and readings,
// then calls open(), whose settle() lets the page do its first scan, and after that clicks and
// settles in turn. The window owns page and host, so both pointers end with it. The harness is
// declared before the window and therefore outlives the widgets that use its model.
class ContainerStorageView_ : public ::testing::Test {
protected:
    test::DesignScope design;
    test::ContainerModelHarness models;
    std::shared_ptr<test::RecordingAlertPresenter> alerts = std::make_shared<test::RecordingAlertPresenter>();
    std::unique_ptr<Canvas> window;
    SheetHost* host = nullptr;
    ContainerStorageView* page = nullptr;
    ContainerStorageModel& model() { return *models.model; }

    // Makes an engine count as installed by writing a desktop entry named after its bundle id. The
    // id is dereferenced unchecked, so this is for engines that have one.
    void install(const ContainerEngine& engine) {
        models.tree.writeFile("applications/" + *engine.applicationBundleID() + ".desktop",
                              "[Desktop Entry]\nType=Application\n");
    }
    // Tells the scripted service where the engine's disk lies and how large it is. The path is
    // just a label under the test's home; the size comes from the argument and not from a file.
    void disk(const ContainerEngine& engine, std::int64_t bytes) {
        models.service->setLocations(engine, {{models.environment.home() + "/disks/" + engine.rawValue, bytes}});
    }
    // Anything the first scan should find must be scripted before this call, because it settles at
    // the end.
    void open(int width = 1100, int height = 900) {
        window = std::make_unique<Canvas>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        page = new ContainerStorageView(models.model,
                                        {alerts, &models.workspace, nullptr, models.environment.home()});
        column->addWidget(page);
        host = new SheetHost(window.get());
        window->resize(width, height);
        window->show();
        settle();
    }
    void turn() {
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
    // Alternates between Qt's events and the model's work, as one sets off the other: a click
    // starts a read, and its result changes widgets that post new events. Work held by a test must
    // be released first, or it can't run to its end here.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            turn();
            models.settle();
        }
        turn();
    }
    // Grows the window to the page's whole height, for a screenshot of it all.
    void fitHeight() {
        auto* scroll = page->findChild<QScrollArea*>();
        const int content = scroll->widget()->sizeHint().height();
        // The content scrolls while the selection bar stands outside it, so both heights are added
        // to show everything without a scroll bar.
        window->resize(window->width(), content + page->selectionBar()->sizeHint().height() + 4);
        turn();
    }
    void choose(const ContainerEngine& engine) {
        // The tile is used unchecked, so the engine must have been found by a scan before it can
        // be chosen.
        page->grid()->tile("engine:" + engine.id())->click();
        settle();
    }
    // A small analysis with round figures: 3 GB + 800 MB make the 3.8 GB of volumes, and 1.7 GB of
    // cache less 1.3 GB unused leaves 400 MB in use. postgres-data belongs to a running container
    // and redis-cache to none. On the 24 GB disk used below, 12 GB in use leaves 12 GB empty.
    ContainerStorageSnapshot analysis(const ContainerEngine& engine) const {
        auto s = test::snapshotOf(engine, *models.clock);
        s.volumes = {{"postgres-data", 3 * GB, {}, {}}, {"redis-cache", 800'000'000, {}, {}}};
        s.volumeBytes = 3'800'000'000;
        s.containers = {test::containerOn("api", "postgres-data", true)};
        s.images = {{"sha256:4f1c0ffee0ddba11", {"node:20-alpine"}, 180'000'000, 0, 150'000'000}};
        s.imageBytes = 2 * GB;
        s.buildCacheBytes = 1'300'000'000;
        s.buildCacheTotalBytes = 1'700'000'000;
        s.usedInsideDisk = 12 * GB;
        return s;
    }
    void TearDown() override {
        // The page goes before the remaining work is finished, so late results find no widgets to
        // update.
        window.reset();
        models.settle();
    }
};

TEST_F(ContainerStorageView_, WithNothingFoundOnlyTheAddTileShows) {
    // Set before open(), so the very first scan already finds no engine.
    models.service->setEngines({});
    open();
    EXPECT_TRUE(page->presentation().tiles.empty());
    EXPECT_TRUE(page->grid()->addTile()->isVisible());
    EXPECT_FALSE(page->paneCard()->isVisible());
    EXPECT_FALSE(page->selectionBar()->isVisible());
    EXPECT_EQ(test::a11y(page->grid()->addTile()).name, "Add a folder to measure");
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("page-empty"), {"Containers & VMs", "Add a folder to measure"}));
}

TEST_F(ContainerStorageView_, AStoppedOrbStackIsStartedAfterItsDialog) {
    install(kOrbStack);
    disk(kOrbStack, 14 * GB);
    disk(kDocker, 30 * GB);
    models.service->setRunning(kDocker, true);
    open();
    choose(kOrbStack);
    // The ellipsis in the title tells this button, which asks first, from the dialog's own "Start
    // OrbStack" pressed below.
    TessikButton* start = buttonTitled(page->pane(), "Start OrbStack\u2026");
    ASSERT_TRUE(start);
    EXPECT_TRUE(page->grid()->tile("engine:" + kOrbStack.id())->presentation().selected);
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("page-stopped-orbstack"),
                                      {"OrbStack", "Not running", "Start OrbStack to see what can be cleared",
                                       "Start OrbStack\u2026", "Docker Desktop", "Running"}));
    start->click();
    // The presenter records the dialog instead of showing it. Nothing is decided until press()
    // answers it, so its title can be checked in between.
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].title, "Start OrbStack for analysis?");
    // Scripted before the dialog is answered, because the start is followed by an analysis and
    // settle() runs both.
    models.service->setReading(kOrbStack, test::snapshotOf(kOrbStack, *models.clock));
    alerts->press("Start OrbStack");
    settle();
    EXPECT_EQ(models.service->callCount("startOrbStack"), 1);
    EXPECT_TRUE(model().analysis().startedOrbStack().value());
    // Stopping is offered here after Dravik itself started the engine, as the flag checked above
    // records.
    EXPECT_TRUE(buttonTitled(page->pane(), "Stop OrbStack"));
}

TEST_F(ContainerStorageView_, ARunningEngineIsReadAnalysedTickedAndReviewed) {
    disk(kDocker, 24 * GB);
    models.service->setRunning(kDocker, true);
    models.service->setReading(kDocker, analysis(kDocker));
    model().analysis().setAnalyzesOnOpen(false);  // the button, not the page, starts the read
    open();
    choose(kDocker);
    TessikButton* analyze = buttonTitled(page->pane(), "Analyze storage");
    ASSERT_TRUE(analyze);
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("page-running"),
                                      {"See what images, volumes and build cache take up.", "Analyze storage"}));

    // Held before the click, so the page can be examined in the middle of the read. turn() is used
    // meanwhile because settle() would wait for the read to end.
    models.service->hold("readSnapshot");
    analyze->click();
    turn();
    EXPECT_TRUE(page->pane()->progressBlock()->isVisible());
    EXPECT_FALSE(page->checkAgainButton()->isEnabled());
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("page-reading"), {"Reading container storage\u2026"}));
    models.service->release("readSnapshot");
    settle();

    ASSERT_TRUE(model().analysis().snapshot().value());
    ContainerAnalysisView* analysisView = page->pane()->analysis();
    ASSERT_TRUE(analysisView->isVisible());
    EXPECT_EQ(analysisView->columnCount(), 2);  // the page's column is wide enough
    // Two ticks of different kinds, a volume and the build cache, give the "2 selected" of the
    // selection bar.
    analysisView->row("volume:redis-cache")->checkBox()->click();
    analysisView->row("buildCache.unused")->checkBox()->click();
    settle();
    ASSERT_TRUE(page->selectionBar()->isVisible());
    EXPECT_TRUE(page->reviewButton()->isEnabled());
    fitHeight();
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("page-analysed"),
                                      {"2 selected \u00b7 about", "Review container cleanup", "postgres-data",
                                       "Check containers and virtual machines again"}));
    design.setAppearance(AppearancePreference::dark);
    turn();
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("page-analysed-dark"), {"2 selected", "Volumes"}));
    // Back to light before the review and cleaning steps, so their screenshots don't depend on the
    // dark pass.
    design.setAppearance(AppearancePreference::light);

    page->reviewButton()->click();
    settle();
    ContainerCleanupReview* sheet = page->cleanupReview()->sheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(host->current(), sheet);

    // Confirmed: the analysis dims under the progress card while the cleanup runs.
    models.service->hold("cleanup");
    // The confirm button of a sheet that deletes volumes is disabled until the acknowledgement is
    // ticked, so this order matters.
    sheet->acknowledgement()->click();
    sheet->confirmButton()->click();
    // The run takes the plan from its own thread through the main executor.
    ASSERT_TRUE(test::waitUntil([&] {
        // The condition does work as well as ask: each poll runs what the other thread has queued
        // for the main one. Waiting alone would never see the plan taken, and settle() isn't
        // possible while the cleanup is held.
        models.executor->runPending();
        return !model().activity().plan().value();
    }));
    turn();
    EXPECT_FALSE(host->current());
    EXPECT_TRUE(page->pane()->progressCard()->isVisible());
    EXPECT_FALSE(page->pane()->analysisBox()->isEnabled());
    // The dimmed analysis is still painted but is hidden from assistive tools, so a screen reader
    // doesn't read out rows that can't be used at the moment.
    EXPECT_TRUE(test::a11y(page->pane()->analysisBox()).state.invisible);
    EXPECT_FALSE(page->reviewButton()->isEnabled());
    // A running cleanup also blocks the page's other ways to start something, here a new review
    // and adding a folder.
    EXPECT_FALSE(page->grid()->addTile()->isEnabled());
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("page-cleaning"),
                                      {"Keep Dravik open until the cleanup finishes"}));
    models.service->release("cleanup");
    settle();
    EXPECT_FALSE(page->pane()->progressCard()->isVisible());
    EXPECT_TRUE(page->pane()->analysisBox()->isEnabled());
    ASSERT_EQ(model().pastCleanups().receipts()->size(), 1u);
    EXPECT_TRUE(page->pastCleanups()->isVisible());
}

TEST_F(ContainerStorageView_, AFailedReadOverAnAnalysisOffersTryAgain) {
    disk(kDocker, 24 * GB);
    models.service->setRunning(kDocker, true);
    models.service->setReading(kDocker, analysis(kDocker));
    open();
    choose(kDocker);
    ASSERT_TRUE(model().analysis().snapshot().value());
    // Scripting a text instead of a snapshot makes the next read fail with that text as its
    // message.
    models.service->setReading(kDocker, std::string("Docker Desktop stopped answering. Open it, then try again."));
    model().analysis().read(false);
    settle();
    ASSERT_FALSE(page->pane()->notices().empty());
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("page-read-failed"),
                                      {"Couldn\u2019t read Docker Desktop", "Docker Desktop stopped answering",
                                       "missing storage isn\u2019t counted as empty", "Try again"}));
    models.service->setReading(kDocker, analysis(kDocker));
    // The notice's action is handed straight to the page, the same way in as a press on its
    // button. The reading was scripted to succeed again just before, so the retry clears the
    // notice.
    page->act(*page->presentation().pane->notices.front().action);
    settle();
    EXPECT_TRUE(page->pane()->notices().empty());
    EXPECT_TRUE(page->pane()->analysis()->isVisible());
}

TEST_F(ContainerStorageView_, ALeftoverDiskIsReviewedAndMovedToTheTrash) {
    // A disk with neither a desktop entry nor a running engine is what makes this a leftover: the
    // tile then says "Not installed · disk left behind".
    disk(kRancher, 6 * GB);
    open();
    choose(kRancher);
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("page-leftover"),
                                      {"Rancher Desktop isn\u2019t installed anymore", "Show in Files",
                                       "Move to Trash\u2026", "Not installed \u00b7 disk left behind"}));
    buttonTitled(page->pane(), "Show in Files")->click();
    ASSERT_EQ(models.workspace.revealed().size(), 1u);

    LeftoverDiskRemoval review;
    review.id = Uuid::random();
    review.engine = kRancher;
    review.disks = {{models.environment.home() + "/Library/Application Support/rancher-desktop/lima/0/diffdisk",
                     6 * GB}};
    // The date decides whether the review may still be carried out, so it is taken from the
    // harness's clock, which the test can move, and not from the system's.
    review.date = models.clock->now();
    models.service->setReview(kRancher, review);
    buttonTitled(page->pane(), "Move to Trash\u2026")->click();
    settle();
    // content() gives a general widget, and the cast isn't checked at run time; it holds because
    // this sheet carries a LeftoverDiskReview. A null stays null through the cast, so the
    // assertion below still catches a sheet that didn't open.
    auto* sheet = static_cast<LeftoverDiskReview*>(page->leftoverReview()->content());
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->confirmButton()->isEnabled());
    EXPECT_TRUE(test::screenshotShows(sheet, shot("leftover-review"),
                                      {"Move Rancher Desktop\u2019s disk to Trash?", "diffdisk",
                                       "~/Library/Application Support/rancher-desktop/lima/0", "Move to Trash",
                                       "Cancel"}));
    // Cancel: no review, nothing moved.
    sheet->cancelButton()->click();
    settle();
    EXPECT_FALSE(model().leftovers().leftoverPlan().value());
    EXPECT_EQ(models.service->callCount("trashLeftoverDisks Rancher Desktop"), 0);

    // A review 900 seconds old is refused; the sheet goes, the issue stays.
    buttonTitled(page->pane(), "Move to Trash\u2026")->click();
    settle();
    // Exactly 900 seconds is already too old, which fixes the boundary: a review is usable while
    // its age is below 900.
    models.clock->advance(900);
    static_cast<LeftoverDiskReview*>(page->leftoverReview()->content())->confirmButton()->click();
    settle();
    EXPECT_FALSE(host->current());
    EXPECT_EQ(model().activity().actionIssue().value()->title, "Nothing was moved");

    // A fresh one moves.
    review.date = models.clock->now();
    models.service->setReview(kRancher, review);
    // The first list holds the disks that were moved. With the other two left empty, the outcome
    // reports the whole move as done.
    models.service->setTrashOutcome({review.disks, {}, {}});
    buttonTitled(page->pane(), "Move to Trash\u2026")->click();
    settle();
    static_cast<LeftoverDiskReview*>(page->leftoverReview()->content())->confirmButton()->click();
    settle();
    EXPECT_EQ(models.service->callCount("trashLeftoverDisks Rancher Desktop"), 1);
    ASSERT_TRUE(page->movedToTrashNotice());
    ASSERT_TRUE(page->movedToTrashNotice()->isVisible());
    // Dismissing clears the outcome in the model, and the page then removes the notice altogether
    // instead of hiding it, so the pointer becomes null.
    page->act({ContainerPageAction::Kind::dismissOutcome, {}});
    settle();
    EXPECT_FALSE(model().leftovers().leftoverOutcome().value());
    EXPECT_FALSE(page->movedToTrashNotice());
}

TEST_F(ContainerStorageView_, AMachineManagersTileShowsItsMachines) {
    VirtualMachineStorage utm;
    utm.provider = VirtualMachineProvider::utm;
    utm.nativeID = utm.name = "Windows 11";
    utm.state = "Stopped";
    utm.location = models.environment.home() + "/Library/Containers/com.utmapp.UTM/Windows 11.utm";
    utm.allocatedBytes = 38 * GB;
    // A copy keeps provider and location, so both machines fall under the same tile. The differing
    // nativeID is what tells them apart.
    auto arch = utm;
    arch.nativeID = arch.name = "Arch";
    arch.state = "Running";
    arch.allocatedBytes = 9 * GB;
    // One scan result: the machines, then the notes about places that couldn't be read, which the
    // page shows below as scan notes.
    models.machines->scans({{{utm, arch}, {"Could not read /Volumes/Backup/VMs"}, {"UTM"}}});
    disk(kDocker, 20 * GB);
    open();
    ASSERT_TRUE(page->grid()->tile("vm:UTM"));
    page->grid()->tile("vm:UTM")->click();
    settle();
    EXPECT_EQ(page->state().selectedGroupID, std::optional<std::string>("vm:UTM"));
    EXPECT_EQ(page->pane()->machineList()->rowCount(), 2u);
    // Dividers stand between rows, so two machines have one.
    EXPECT_EQ(page->pane()->machineList()->dividerCount(), 1);
    EXPECT_TRUE(page->scanNotes()->isVisible());
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("page-vm-tile"),
                                      {"UTM", "2 VMs \u00b7 1 running", "Windows 11", "Arch",
                                       "Could not read /Volumes/Backup/VMs"}));
    // Check again scans the machines and reads no engine.
    models.service->clearCalls();
    page->checkAgainButton()->click();
    settle();
    EXPECT_EQ(models.service->callCount("readSnapshot Docker Desktop"), 0);
    EXPECT_GE(models.service->callCount("discoverEngines"), 1);
}

// Libvirt's and GNOME Boxes' images get tiles of their own and are analysis only.
TEST_F(ContainerStorageView_, LinuxManagersTilesListTheirImagesForAnalysisOnly) {
    VirtualMachineStorage debian;
    debian.provider = VirtualMachineProvider::libvirt;
    debian.location = debian.nativeID = "/var/lib/libvirt/images/debian12.qcow2";
    debian.name = "debian12";
    debian.state = "State unavailable";
    debian.allocatedBytes = 21 * GB;
    // Copied from the first image for the fields both share, such as the unavailable state. A
    // different provider is enough to put it under another tile.
    VirtualMachineStorage fedora = debian;
    fedora.provider = VirtualMachineProvider::gnomeBoxes;
    fedora.location = fedora.nativeID = models.environment.home() + "/.local/share/gnome-boxes/images/fedora39";
    fedora.name = "fedora39";
    fedora.allocatedBytes = 12 * GB;
    models.machines->scans({{{debian, fedora}, {}, {}}});
    open();
    ASSERT_TRUE(page->grid()->tile("vm:libvirt"));
    ASSERT_TRUE(page->grid()->tile("vm:GNOME Boxes"));
    page->grid()->tile("vm:GNOME Boxes")->click();
    settle();
    // Two images were scanned, but the tile lists just the one of its own manager.
    EXPECT_EQ(page->pane()->machineList()->rowCount(), 1u);
    // Analysis only means that no way to delete is offered, so the button must not be found at
    // all.
    EXPECT_FALSE(buttonTitled(page->pane(), "Review deletion\u2026"));
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("page-linux-managers"),
                                      {"libvirt", "GNOME Boxes", "fedora39"}));
}

// ---- The folder picker ----

TEST(QtFolderPicker, AsksForFoldersOverTheWindowAndAnswersOnce) {
    test::DesignScope design;
    test::TempTree tree;
    const std::string a = tree.makeDir("vms/a");
    tree.makeDir("vms/b");
    QWidget window;
    window.resize(600, 400);
    window.show();
    // The picker asks for its parent window through a function, so it can be created before it is
    // known which window will be in front.
    QtFolderPicker picker([&window] { return &window; });
    // An entry without a value stands for a cancelled request. Recording them all, and checking
    // the count after every step, shows that a request is answered once: 1, 2 and then 3 entries.
    std::vector<std::optional<std::vector<std::string>>> answers;
    auto done = [&](std::optional<std::vector<std::string>> chosen) { answers.push_back(std::move(chosen)); };

    picker.pickFolders("Choose folders containing virtual machines or virtual disks, including storage on external "
                       "drives.",
                       "Analyze folders", done);
    QFileDialog* dialog = picker.dialog();
    ASSERT_TRUE(dialog);
    // Qt's own dialog is needed here, because the test reads its labels and selects a folder in
    // it, which a dialog of the desktop wouldn't allow.
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Analyze folders");
    EXPECT_TRUE(dialog->windowTitle().startsWith("Choose folders containing virtual machines"));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), &window);
    // A second request while one shows is answered at once as cancelled.
    picker.pickFolders("again", "Analyze folders", done);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);

    // This answers the first request, still open although the second was turned down in the
    // meantime.
    dialog->reject();
    QApplication::processEvents();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_FALSE(answers[1]);

    picker.pickFolders("Choose", "Analyze folders", done);
    // Fetched again, as the earlier dialog has ended and its pointer must no longer be used.
    dialog = picker.dialog();
    ASSERT_TRUE(dialog);
    // The folder's parent is opened first, then the folder is selected in it. The answer must be
    // vms/a alone, neither the parent nor its neighbour vms/b.
    dialog->setDirectory(QString::fromStdString(tree.path("vms")));
    dialog->selectFile(QString::fromStdString(a));
    // accept() is virtual, so calling it through QDialog still runs the file dialog's version,
    // which gathers the selected folders.
    static_cast<QDialog*>(dialog)->accept();  // the file dialog hides its own accept()
    QApplication::processEvents();
    ASSERT_EQ(answers.size(), 3u);
    ASSERT_TRUE(answers[2]);
    EXPECT_EQ(*answers[2], std::vector<std::string>{a});
}

// ---- Over the real container service ----

TEST(ContainerStorageViewLive, ADockerContextIsAnalysedCleanedAndItsReceiptListed) {
    if (::access("/usr/bin/curl", X_OK) != 0) DRAVIK_SKIP_MISSING_TOOL() << "curl is not installed (scripts/setup.sh installs it)";
    test::DesignScope design;
    test::TempTree tree;
    // Guards the process environment for the length of the test, so the changed TMPDIR doesn't
    // reach later ones.
    test::EnvironmentGuard environment{tree.root()};
    environment.set("TMPDIR", tree.makeDir("tmp"));
    test::FakeDockerHome home(FAKE_DOCKER);  // a short folder: the socket path fits

    using Json = test::FakeDockerState::Json;
    Json state = test::FakeDockerState::emptyState();
    state["daemonID"] = "DAEMON:LOCAL";
    // An exited container with no restart policy that mounts appdata and uses the image made of
    // "b". This makes that image a used one and leaves the image made of "c" as the unused one,
    // while the volume belongs to a stopped container.
    state["containers"] = Json::array({Json{{"id", std::string(63, '0') + "1"},
                                            {"name", "/web"},
                                            {"image", "sha256:" + std::string(64, 'b')},
                                            {"imageName", "web:1"},
                                            {"labels", Json::object()},
                                            {"mounts", Json::array({{{"Type", "volume"},
                                                                     {"Name", "appdata"},
                                                                     {"Destination", "/data"}}})},
                                            {"status", "exited"},
                                            {"restartPolicy", "no"},
                                            {"logType", "json-file"}}});
    state["volumes"] = Json::array({Json{{"name", "appdata"}, {"size", 4'000'000}, {"createdAt", "2026-03-01T10:00:00Z"}}});
    state["images"] = Json::array({Json{{"id", "sha256:" + std::string(64, 'b')}, {"tags", {"web:1"}}, {"size", 9000}},
                                   Json{{"id", "sha256:" + std::string(64, 'c')}, {"tags", {"old:1"}}, {"size", 7000}}});
    state["buildCache"] = Json::array({Json{{"Size", 3000}}});
    // Written before the server is set up, since both routes read this state.
    home.state().write(state);
    const std::string socket = home.home() + "/run/docker.sock";
    std::filesystem::create_directories(home.home() + "/run");
    test::FakeEngineServer server(socket);
    // The answers are computed per request from the stored state, so a read after the cleanup sees
    // what the fake docker command has changed and not a copy from the start.
    server.routeFrom("GET", "/info", [&] { return std::pair{200, home.state().info()}; });
    server.routeFrom("GET", "/system/df", [&] { return std::pair{200, home.state().systemDf()}; });
    const std::string meta = home.home() + "/.docker/contexts/meta/local";
    std::filesystem::create_directories(meta);
    // A Docker context named "local" whose endpoint is the fake server's socket; this is how the
    // page comes to find the engine. The temporary stream closes at the end of the statement, so
    // the file is complete before anything reads it.
    std::ofstream(meta + "/meta.json") << R"({"Name":"local","Metadata":{},"Endpoints":{"docker":{"Host":"unix://)"
                                       << socket << R"(","SkipTLSVerify":false}}})";

    auto executor = std::make_shared<test::ManualMainExecutor>();
    auto clock = std::make_shared<test::ManualClock>();
    StoppedRegistryStore store{nullptr};
    ContainerStorageService::Tools tools;
    tools.dockerPath = home.docker();
    auto service = std::make_shared<ContainerStorageService>(std::make_shared<LocalContainerCommandRunner>(),
                                                             home.home(), tools, ContainerStorageService::TrashMover{},
                                                             store, *clock);
    test::FakeWorkspace workspace;
    // Both roots lie in the temporary tree, so applications installed on the machine that runs the
    // test don't show up as engines.
    DesktopEntryAppRegistry apps{DesktopEntryAppRegistry::Roots{tree.path("system"), {tree.path("applications")}}};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::openSuite(UserDefaults::kStandardSuite);
    auto model = ContainerStorageModel::create(
        service, defaults,
        {executor, clock, &apps, &workspace,
         VirtualMachineStorageModel::create(
             {std::make_shared<test::FakeVirtualMachineService>(), nullptr, executor, {}, clock}),
         nullptr});
    model->analysis().setAnalyzesOnOpen(false);  // "Analyze storage" reads
    // Tells whether all three rounds came to rest, so the caller can assert on it. The call stands
    // before "&& idle" on purpose: the other way round, one failed round would keep the later ones
    // from running at all. Work counts as unfinished while the model has tasks or the machine scan
    // is busy.
    auto settle = [&] {
        bool idle = true;
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            idle = executor->runUntilIdle([&] {
                       return model->tasks().runningCount() > 0 || model->virtualMachines().working().value();
                   }) && idle;
        }
        QApplication::processEvents();
        return idle;
    };

    // Declared after the model and the services, so it is destroyed before them and the page never
    // outlives what it refers to.
    Canvas window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    auto* page = new ContainerStorageView(model, {nullptr, &workspace, nullptr, home.home()});
    column->addWidget(page);
    auto* host = new SheetHost(&window);
    window.resize(1100, 900);
    window.show();
    ASSERT_TRUE(settle());

    // Built by hand from the same name and socket as the context file. Its id must match that of
    // the engine found by the scan, or the tile isn't there.
    const ContainerEngine local{"local", socket, {}};
    ContainerGroupTile* tile = page->grid()->tile("engine:" + local.id());
    ASSERT_TRUE(tile) << "the Docker context is a tile";
    tile->click();
    ASSERT_TRUE(settle());
    EXPECT_EQ(model->engineWatch().engine().value(), local);
    TessikButton* analyze = buttonTitled(page->pane(), "Analyze storage");
    ASSERT_TRUE(analyze);
    analyze->click();
    ASSERT_TRUE(settle());
    // On failure the model's own error text is printed, which tells a refused connection from a
    // wrong answer.
    ASSERT_TRUE(model->analysis().snapshot().value()) << model->activity().error().value().value_or("");
    ContainerAnalysisView* analysis = page->pane()->analysis();
    ASSERT_TRUE(analysis->row("volume:appdata"));
    analysis->row("volume:appdata")->checkBox()->click();
    analysis->row("images.unused")->checkBox()->click();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(page->selectionBar()->isVisible());
    page->reviewButton()->click();
    ASSERT_TRUE(settle());
    ContainerCleanupReview* sheet = page->cleanupReview()->sheet();
    ASSERT_TRUE(sheet);
    sheet->acknowledgement()->click();
    sheet->confirmButton()->click();
    // Nothing is held in this test, so one settle() carries the run from the confirmation through
    // the docker commands to the receipt.
    ASSERT_TRUE(settle());
    EXPECT_FALSE(host->current());
    ASSERT_EQ(model->pastCleanups().receipts()->size(), 1u);
    const ContainerCleanupReceipt& receipt = model->pastCleanups().receipts()->front();
    // If the volume wasn't removed, the first issue on the receipt is printed. The check for an
    // empty list is needed because front() on one is undefined.
    EXPECT_EQ(receipt.removedVolumes, std::vector<std::string>{"appdata"})
        << (receipt.issues.empty() ? std::string() : receipt.issues.front());
    EXPECT_TRUE(page->pastCleanups()->isVisible());
    // The receipts sit in a folded group, and visibleTexts() collects what is visible, so the
    // group is opened first.
    page->pastCleanups()->group()->setExpanded(true);
    EXPECT_TRUE(test::visibleTexts(page->pastCleanups()).join("|").contains("local \u00b7 0 services cleared"));
}

}  // namespace
}  // namespace dravik
