// Machine rows, their removal review and the past cleanups as widgets over
// the real models, offscreen; once over the real machine service.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "QtTestSupport.h"
#include "RecordingAlertPresenter.h"
#include "containers/ContainerModelHarness.h"
#include "containers/ContainerPageCanvas.h"
#include "containers/ContainerStoredJson.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/PastCleanupsPresentation.h"
#include "containers/VirtualMachineRowPresentation.h"
#include "containers/VirtualMachineStorageService.h"
#include "containers/views/PastCleanups.h"
#include "containers/views/VirtualMachineList.h"
#include "containers/views/VirtualMachineRemovalReview.h"
#include "containers/views/VirtualMachineRemovalReviewBinding.h"
#include "core/FixtureHome.h"
#include "core/PathRules.h"
#include "core/SharedFormatters.h"
#include "design/views/AtmosphericCanvas.h"
#include "design/views/DesignLabel.h"
#include "design/views/DisclosureGroup.h"
#include "design/views/SheetHost.h"
#include "design/views/TXCard.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "platform/Paths.h"

namespace dravik {
namespace {

using Provider = VirtualMachineProvider;
constexpr std::int64_t GB = 1'000'000'000;

std::string shot(const std::string& name) { return test::containerShot(name); }

using Canvas = test::ContainerPageCanvas;

void turn() {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

VirtualMachineStorage machine(Provider provider, std::string name, std::string state, std::int64_t bytes,
                              const std::string& home, bool identity = true) {
    VirtualMachineStorage m;
    m.provider = provider;
    m.nativeID = name;
    m.name = std::move(name);
    m.state = std::move(state);
    m.location = home + "/.vms/" + m.nativeID;
    m.allocatedBytes = bytes;
    if (identity) m.identity = "id-" + m.nativeID;
    return m;
}

class VirtualMachineViews : public ::testing::Test {
protected:
    test::DesignScope design;
    test::ContainerModelHarness models;
    std::string home = PathRules::standardize(Paths::home());
    std::unique_ptr<Canvas> window;
    SheetHost* host = nullptr;
    VirtualMachineList* list = nullptr;
    std::unique_ptr<VirtualMachineRemovalReviewBinding> binding;
    std::vector<VirtualMachineStorage> shown;
    bool operationRunning = false;

    VirtualMachineStorageModel& vm() { return models.model->virtualMachines(); }
    std::shared_ptr<VirtualMachineStorageModel> vmShared() { return vm().shared_from_this(); }

    std::vector<VirtualMachineStorage> machines(std::int64_t limaBytes) const {
        auto cache = machine(Provider::tart, "Downloaded images", "Used for new VMs", 6 * GB, home);
        cache.isDownloadCache = true;
        cache.location = home + "/.tart/cache";
        cache.nativeID = *cache.location;
        std::vector<VirtualMachineStorage> all{
            machine(Provider::lima, "default", "Stopped", limaBytes, home),
            machine(Provider::lima, "k8s", "Running", 9 * GB, home), cache,
            machine(Provider::utm, "Windows 11 on ARM for testing the installer of a very long name", "Suspended",
                    48 * GB, home),
            machine(Provider::lima, "docker", "Stopped", 1 * GB, home, false)};
        for (auto& m : all) m.discoveredAt = models.clock->now();  // measured just now
        return all;
    }
    // Two analyses: the second finds "default" grown by 2 GB.
    void scan() {
        models.machines->scans({{machines(10 * GB), {}, {"Lima"}}, {machines(12 * GB), {}, {"Lima"}}});
        vm().analyze();
        models.settle();
        vm().analyze();
        models.settle();
        ASSERT_TRUE(vm().scan().value());
    }
    void open() {
        window = std::make_unique<Canvas>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(20, 20, 20, 20);
        list = new VirtualMachineList(vmShared(), models.workspace);
        column->addWidget(new TXCard(list, 20));
        column->addStretch(1);
        host = new SheetHost(window.get());
        binding = std::make_unique<VirtualMachineRemovalReviewBinding>(vmShared(), home, [this] { return host; });
        render();
        window->resize(820, 480);
        window->show();
        turn();
    }
    void render() {
        shown = vm().scan().value()->machines;
        list->setMachines(shown, VirtualMachineListPresentation::make(shown, vm().changes().value(),
                                                                      vm().working().value(), operationRunning, true,
                                                                      false, home));
    }
    VirtualMachineRemovalReview* sheet() const { return binding->sheet(); }
    std::string id(const std::string& name) const { return "Lima:" + name; }
    void TearDown() override {
        binding.reset();
        window.reset();
    }
};

TEST_F(VirtualMachineViews, RowsShowStateChangeAndSizeAndTheirButtonsWaitForOtherWork) {
    scan();
    open();
    VirtualMachineRow* lima = list->row(id("default"));
    ASSERT_TRUE(lima);
    EXPECT_EQ(list->dividerCount(), 4);  // none above the first row of a machine manager's tile
    EXPECT_EQ(lima->stateLabel()->text(),
              QString::fromStdString("Stopped \u00b7 +" + SharedFormatters::shared().bytes(2 * GB) + " since last scan"));
    EXPECT_TRUE(lima->actionButton()->isVisible());
    EXPECT_EQ(lima->actionButton()->title(), "Review deletion\u2026");
    EXPECT_FALSE(list->row(id("k8s"))->actionButton()->isVisible());
    EXPECT_FALSE(list->row(id("docker"))->actionButton()->isVisible());
    EXPECT_EQ(list->row("Tart:" + home + "/.tart/cache")->actionButton()->title(), "Move to Trash\u2026");
    EXPECT_EQ(test::a11y(lima->revealButton()).name, "Show default in Files");
    window->resize(820, window->layout()->heightForWidth(820) + 20);
    turn();
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("vm-rows"),
                                      {"default", "Review deletion\u2026", "Move to Trash\u2026", "Suspended",
                                       "since last scan", "Downloaded images"}));
    design.setAppearance(AppearancePreference::dark);
    turn();
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("vm-rows-dark"), {"k8s", "Running"}));
    design.setAppearance(AppearancePreference::light);

    // Other work on the page, then the model's own: the buttons show but are off.
    operationRunning = true;
    render();
    EXPECT_FALSE(lima->actionButton()->isEnabled());
    operationRunning = false;
    render();
    EXPECT_TRUE(lima->actionButton()->isEnabled());
    EXPECT_EQ(list->row(id("default")), lima);  // the same row, updated
    models.machines->holdRemovals();
    models.machines->receipt({Uuid::random(), Date::now(), "docker", "Lima", true, "Gone.", std::nullopt, true});
    vm().review(shown[0]);
    vm().remove(*vm().plan().value());
    ASSERT_TRUE(vm().working().value());
    render();
    EXPECT_TRUE(lima->actionButton()->isVisible());
    EXPECT_FALSE(lima->actionButton()->isEnabled());
    models.machines->releaseRemovals();
    models.settle();

    // Show in Files, also for a location that is gone meanwhile.
    render();
    list->row(id("k8s"))->revealButton()->click();
    ASSERT_EQ(models.workspace.revealed().size(), 1u);
    EXPECT_EQ(models.workspace.revealed()[0], std::vector<std::string>{home + "/.vms/k8s"});
}

TEST_F(VirtualMachineViews, TheDeletionReviewNeedsItsCheckboxAndStartsUnticked) {
    scan();
    open();
    list->row(id("default"))->actionButton()->click();
    turn();
    ASSERT_TRUE(vm().plan().value());
    ASSERT_TRUE(sheet());
    EXPECT_EQ(host->current(), sheet());
    EXPECT_FALSE(sheet()->confirmButton()->isEnabled());
    EXPECT_EQ(sheet()->confirmButton()->kind(), TessikButtonKind::destructive);
    sheet()->acknowledgement()->click();
    EXPECT_TRUE(sheet()->confirmButton()->isEnabled());
    EXPECT_TRUE(test::screenshotShows(sheet(), shot("vm-review-delete"),
                                      {"Delete this virtual machine?", "default \u00b7 Lima", QString::fromStdString(home + "/.vms/default"),
                                       "Measured here:", "I understand this cannot be undone", "Delete permanently"}));

    // Cancel: no review; the next one starts unticked.
    sheet()->cancelButton()->click();
    turn();
    EXPECT_FALSE(vm().plan().value());
    EXPECT_FALSE(host->current());
    list->row(id("default"))->actionButton()->click();
    turn();
    ASSERT_TRUE(sheet());
    EXPECT_FALSE(sheet()->acknowledgement()->isChecked());
    EXPECT_FALSE(sheet()->confirmButton()->isEnabled());
    QTest::keyClick(sheet()->heading(), Qt::Key_Escape);
    turn();
    EXPECT_FALSE(vm().plan().value());

    // An analysis drops the review under its sheet.
    list->row(id("default"))->actionButton()->click();
    turn();
    ASSERT_TRUE(sheet());
    vm().analyze();
    turn();
    EXPECT_FALSE(host->current());
    models.settle();
    render();

    // Confirmed: the removal starts once, the sheet closes.
    models.machines->receipt({Uuid::random(), Date::now(), "default", "Lima", true, "Removed.", std::nullopt, true});
    list->row(id("default"))->actionButton()->click();
    turn();
    ASSERT_TRUE(sheet());
    sheet()->acknowledgement()->click();
    sheet()->confirmButton()->click();
    if (sheet()) sheet()->confirmButton()->click();
    models.settle();
    turn();
    EXPECT_FALSE(host->current());
    EXPECT_EQ(models.machines->removed().size(), 1u);
    ASSERT_FALSE(vm().receipts()->empty());
    EXPECT_EQ(vm().receipts()->front().name, "default");
}

TEST_F(VirtualMachineViews, AStaleMeasurementIsRefusedWithoutASheet) {
    scan();
    open();
    models.clock->advance(900);
    list->row(id("default"))->actionButton()->click();
    turn();
    EXPECT_FALSE(vm().plan().value());
    EXPECT_FALSE(host->current());
    EXPECT_EQ(vm().error().value(), std::optional<std::string>(VirtualMachineRemoval::kRefused));
}

TEST_F(VirtualMachineViews, TheTrashReviewNamesTheDownloadedImages) {
    scan();
    open();
    list->row("Tart:" + home + "/.tart/cache")->actionButton()->click();
    turn();
    ASSERT_TRUE(sheet());
    EXPECT_FALSE(sheet()->acknowledgement());
    EXPECT_TRUE(sheet()->confirmButton()->isEnabled());
    EXPECT_TRUE(test::screenshotShows(sheet(), shot("vm-review-trash"),
                                      {"Move downloaded images to Trash?", "~/.tart/cache", "Your VMs are not touched",
                                       "Freed when you empty the Trash", "Move to Trash", "Cancel"}));
}

// ---- Past cleanups ----

ContainerCleanupReceipt containerReceipt(int n, bool issues) {
    ContainerCleanupReceipt r;
    r.id = Uuid::random();
    r.date = Date::since1970(1'772'000'000 - n * 86'400);
    r.engine = ContainerEngine::allCases()[n % 2];
    r.removedRepositories = n == 0 ? std::vector<std::string>{"team/api"} : std::vector<std::string>{};
    r.removedImageCount = 3 + n;
    r.deletedManifestCount = n == 0 ? 2 : 0;
    r.clearedBuildCache = n == 0;
    r.removedVolumes = std::vector<std::string>{"pgdata"};
    r.removedContainers = std::vector<std::string>{"db"};
    r.returnedEmptySpace = true;
    r.beforeAllocated = 30 * GB;
    if (n != 1) r.afterAllocated = 24 * GB;
    if (issues) r.issues = {"The registry registry didn\u2019t start again. Start it in the engine."};
    return r;
}

TEST(PastCleanups, ListsTheRecentCleanupsAndClearsTheContainerReceiptsOnceConfirmed) {
    test::DesignScope design;
    test::ContainerModelHarness models;
    const std::vector<ContainerCleanupReceipt> stored{containerReceipt(0, true), containerReceipt(1, false),
                                                      containerReceipt(2, false)};
    models.defaults->setData(ContainerCleanupReceipt::kReceiptsKey, ContainerStoredJson::encode(stored));
    const std::vector<VirtualMachineReceipt> machineReceipts{
        {Uuid::random(), Date::since1970(1'772'100'000), "default", "Lima", true,
         "The manager confirmed removal. Actual reclaimed disk space may differ from the measured folder size.",
         std::nullopt, true},
        {Uuid::random(), Date::since1970(1'771'900'000), "Downloaded images", "Tart", false,
         "These images changed since they were measured. Nothing was moved. Refresh and review again.", std::nullopt,
         std::nullopt}};
    models.defaults->setData(VirtualMachineStorageModel::kReceiptsKey, ContainerStoredJson::encode(machineReceipts));
    models.make();
    auto alerts = std::make_shared<test::RecordingAlertPresenter>();
    auto& model = *models.model;

    Canvas window;
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(20, 20, 20, 20);
    auto* past = new PastCleanups(alerts, [&] { model.pastCleanups().clearReceipts(); });
    column->addWidget(past);
    column->addStretch(1);
    auto render = [&] {
        past->setPresentation(PastCleanupsPresentation::make(model.pastCleanups().receipts().value(),
                                                             model.virtualMachines().receipts().value(),
                                                             model.activity().status().value().has_value()));
    };
    render();
    window.resize(760, 400);
    window.show();
    turn();
    ASSERT_TRUE(past->isVisible());
    EXPECT_FALSE(past->group()->isExpanded());
    past->group()->toggle()->click();
    ASSERT_TRUE(past->details(stored[0].id.string()));
    past->details(stored[0].id.string())->setExpanded(true);
    EXPECT_TRUE(test::a11y(past->group()->toggle()).state.expanded);
    window.resize(760, window.layout()->heightForWidth(760) + 20);
    turn();
    EXPECT_TRUE(test::screenshotShows(&window, shot("past-cleanups"),
                                      {"Past cleanups", "Containers", "Clear receipts\u2026", "Cleanup needs review",
                                       "Cleanup complete", "services cleared", "Volumes deleted: pgdata",
                                       "Virtual machines", "default \u00b7 Removed", "Downloaded images \u00b7 Needs review",
                                       "was not available for measurement"}));
    design.setAppearance(AppearancePreference::dark);
    turn();
    EXPECT_TRUE(test::screenshotShows(&window, shot("past-cleanups-dark"), {"Past cleanups", "Virtual machines"}));
    design.setAppearance(AppearancePreference::light);
    // Re-presenting keeps a receipt's details open.
    model.virtualMachines().setPlan(std::nullopt);
    render();
    EXPECT_TRUE(past->details(stored[0].id.string())->isExpanded());

    // Cancel keeps them; "Clear receipts" clears the container ones only.
    past->clearButton()->click();
    ASSERT_EQ(alerts->alerts.size(), 1u);
    EXPECT_EQ(alerts->alerts[0].title, "Clear container cleanup receipts?");
    EXPECT_EQ(alerts->alerts[0].message,
              "This removes the local record of prior cleanups. Container storage is unchanged.");
    alerts->press("Cancel");
    EXPECT_EQ(model.pastCleanups().receipts()->size(), 3u);
    past->clearButton()->click();
    alerts->press("Clear receipts");
    render();
    EXPECT_TRUE(model.pastCleanups().receipts()->empty());
    EXPECT_FALSE(past->containerCard()->isVisible());
    EXPECT_TRUE(past->machineCard()->isVisible());
}

// ---- Over the real machine service ----

TEST(VirtualMachineRemovalReviewLive, DownloadedImagesMoveToTheTrashAndTheHistorySaysSo) {
    test::DesignScope design;
    test::FixtureHome home;
    const std::string limaFolder = home.tree().makeDir(home.home().substr(home.tree().root().size() + 1) + "/.lima/default");
    home.tree().makeAllocatedFile(home.home().substr(home.tree().root().size() + 1) + "/.lima/default/diffdisk",
                                  2 * test::FixtureHome::kMiB);
    home.tree().makeAllocatedFile(home.home().substr(home.tree().root().size() + 1) + "/.tart/cache/OCIs/image.img",
                                  3 * test::FixtureHome::kMiB);
    const std::string limactl = home.tree().writeFile(
        "bin/limactl", "#!/bin/sh\n[ \"$1\" = list ] && echo '{\"name\":\"default\",\"status\":\"Stopped\",\"dir\":\"" +
                           limaFolder + "\"}'\nexit 0\n");
    ::chmod(limactl.c_str(), 0755);
    LocalContainerCommandRunner runner;
    auto service = std::make_shared<VirtualMachineStorageService>(
        runner, home.home(), home.clock(), VirtualMachineStorageService::TrashMover{},
        VirtualMachineStorageService::Executables{{Provider::lima, limactl}}, true,
        std::optional<std::string>(limactl),
        VirtualMachineStorageService::System{{home.tree().path("var/lib/libvirt/images"), {}, {}}, false});
    auto executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<UserDefaults> defaults = UserDefaults::openSuite(UserDefaults::kStandardSuite);
    auto vm = VirtualMachineStorageModel::create(
        {service, defaults, executor, {}, std::shared_ptr<Clock>(std::shared_ptr<Clock>(), &home.clock())});
    auto settle = [&] {
        const bool idle = executor->runUntilIdle([&] { return vm->working().value() || vm->tasks().runningCount() > 0; });
        turn();
        return idle;
    };
    vm->analyze();
    ASSERT_TRUE(settle());
    ASSERT_TRUE(vm->scan().value());
    ASSERT_EQ(vm->scan().value()->machines.size(), 2u);

    test::FakeWorkspace workspace;
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* list = new VirtualMachineList(vm, workspace);
    column->addWidget(list);
    auto* past = new PastCleanups(nullptr, {});
    column->addWidget(past);
    auto* host = new SheetHost(&window);
    const std::string standardHome = PathRules::standardize(home.home());
    VirtualMachineRemovalReviewBinding binding(vm, standardHome, [host] { return host; });
    auto render = [&] {
        const auto& machines = vm->scan().value()->machines;
        list->setMachines(machines, VirtualMachineListPresentation::make(machines, vm->changes().value(),
                                                                         vm->working().value(), false, true, false,
                                                                         standardHome));
        past->setPresentation(PastCleanupsPresentation::make({}, vm->receipts().value(), false));
    };
    render();
    window.resize(800, 500);
    window.show();
    turn();
    const std::string cache = "Tart:" + PathRules::standardize(home.path(".tart/cache"));
    ASSERT_TRUE(list->row(cache)) << "the Tart download cache is listed";
    ASSERT_TRUE(list->row("Lima:default"));
    EXPECT_EQ(list->row("Lima:default")->actionButton()->title(), "Review deletion\u2026");
    list->row(cache)->actionButton()->click();
    turn();
    ASSERT_TRUE(binding.sheet());
    binding.sheet()->confirmButton()->click();
    ASSERT_TRUE(settle());
    EXPECT_FALSE(host->current());
    ASSERT_EQ(vm->receipts()->size(), 1u);
    EXPECT_TRUE(vm->receipts()->front().removed);
    EXPECT_TRUE(std::filesystem::exists(home.trashFiles() + "/cache/OCIs/image.img"));
    render();
    past->group()->setExpanded(true);
    EXPECT_TRUE(test::visibleTexts(past).contains(QStringLiteral("Downloaded images \u00b7 Removed")));
    EXPECT_FALSE(list->row(cache));  // read again: the images are gone
}

}  // namespace
}  // namespace dravik
