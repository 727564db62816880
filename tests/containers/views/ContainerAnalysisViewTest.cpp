// The analysis block, the breakdown bar and the cleanup review sheet as
// widgets over the real container model, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>

#include "QtTestSupport.h"
#include "containers/ContainerAnalysisPresentation.h"
#include "containers/ContainerModelHarness.h"
#include "containers/ContainerPageCanvas.h"
#include "containers/views/ContainerAnalysisView.h"
#include "containers/views/ContainerCleanupReview.h"
#include "containers/views/ContainerCleanupReviewBinding.h"
#include "containers/views/ContainerDiskBreakdownBar.h"
#include "core/SharedFormatters.h"
#include "design/views/AtmosphericCanvas.h"
#include "design/views/DesignLabel.h"
#include "design/views/DisclosureGroup.h"
#include "design/views/SheetHost.h"
#include "design/views/TXCard.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"

namespace dravik {
namespace {

using Kind = ContainerDiskBreakdown::Kind;
// Decimal units keep the fixture's sums round. The seven named volumes of richAnalysis come to
// 5150 MB, the registry's volume adds 400 MB, and the legend check further down expects exactly
// 5550 MB.
constexpr std::int64_t MB = 1'000'000;
constexpr std::int64_t GB = 1'000'000'000;
// Picked by position, so the order of allCases() matters here. The expected texts name this engine
// "Docker Desktop", and one test takes entry 3 as the other engine.
const ContainerEngine& kDocker = ContainerEngine::allCases()[1];

std::string shot(const std::string& name) { return test::containerShot(name); }
QString q(const std::string& s) { return QString::fromStdString(s); }
// Expected sizes go through the shared formatter instead of being typed out, so a change to its
// units or rounding needs no edits in the expectations.
std::string size(std::int64_t bytes) { return SharedFormatters::shared().bytes(bytes); }

using Canvas = test::ContainerPageCanvas;

// Builds a registry container together with its repositories. A repository has one manifest, one
// layer of its own and the layer "base", which they all share, so "base" stays referenced until
// the last of them is gone. With two repositories the blobs are 120, 160 and 80 MB, 360 MB in
// total, which fits in the 400 MB that richAnalysis gives the volume.
RegistryInventory registry(const std::string& volume, int repositories) {
    RegistryInventory r;
    r.container = test::containerOn("registry", volume, true);
    r.container.imageName = "registry:2";
    r.container.mounts = {{"volume", volume, "/var/lib/registry"}};
    r.volume = volume;
    for (int i = 0; i < repositories; ++i) {
        RegistryRepository repo;
        repo.name = i == 0 ? "team/api" : "team/worker" + std::to_string(i);
        // Both tags point at the same manifest. That is how the long review sheet comes to say
        // "All 2 versions · 1 manifest" for team/api.
        repo.tags = {{"latest", "m" + std::to_string(i)}, {"v1", "m" + std::to_string(i)}};
        repo.manifests = {"m" + std::to_string(i)};
        repo.layers = {"base", "own" + std::to_string(i)};
        // Later repositories are written a day apart, 86,400 seconds for each step of i, so no two
        // share a newest write.
        repo.newestWrite = Date::since1970(1'771'000'000 + i * 86'400);
        r.blobBytes["own" + std::to_string(i)] = (120 + 40 * i) * MB;
        r.repositories.push_back(repo);
    }
    r.blobBytes["base"] = 80 * MB;
    return r;
}

// An engine with a bit of everything: volumes in use, stopped and unused,
// a registry, unused and used images and build cache, on a 24 GB disk of
// which 14 GB are in use.
ContainerStorageSnapshot richAnalysis(const Clock& clock, int volumes = 4) {
    // The volumes argument sets how many of the seven named volumes go in, and the registry's own
    // volume always comes on top: 4 gives five volumes, 7 gives eight. A larger number is cut off
    // at the end of the list.
    auto s = test::snapshotOf(kDocker, clock);
    // Sizes fall from one entry to the next, so a list that folds away its smallest volumes hides
    // the tail. The name of 64 times "e" has the shape of the long hexadecimal names Docker gives
    // anonymous volumes.
    const std::vector<std::pair<std::string, std::int64_t>> named{
        {"postgres-data", 3200 * MB}, {"redis-cache", 840 * MB}, {std::string(64, 'e'), 420 * MB},
        {"grafana", 260 * MB},       {"minio-data", 190 * MB},  {"elastic", 150 * MB},
        {"old-logs", 90 * MB}};
    for (int i = 0; i < volumes && i < static_cast<int>(named.size()); ++i)
        s.volumes.push_back({named[i].first, named[i].second, {}, {}});
    s.volumes.push_back({"regdata", 400 * MB, {}, {}});
    // Summed after regdata was added, so the total covers it too: 5120 MB with four named volumes,
    // 5550 MB with seven.
    for (const auto& v : s.volumes) s.volumeBytes += v.bytes;
    // The last argument says whether the container runs. postgres-data is therefore in use by a
    // running one, while redis-cache hangs on a stopped one, which the review announces as
    // "Removes stopped worker". Volumes from grafana on have no container here.
    s.containers = {test::containerOn("api", "postgres-data", true), test::containerOn("worker", "redis-cache", false),
                    test::containerOn("migrate", std::string(64, 'e'), false)};
    s.registries = {registry("regdata", 2)};
    // The registry's container has to be in the general list as well. Copying the same object
    // keeps its id equal in both places, and the repository rows are looked up by that id.
    s.containers.push_back(s.registries[0].container);
    // The first two images have a count of 0 and are the "2 unused images" of the expectations;
    // the third is used once. The second carries no tag, so the opened list can show it by its id
    // alone.
    s.images = {{"sha256:4f1c0ffee0ddba11", {"node:20-alpine"}, 180 * MB, 0, 150 * MB},
                {"sha256:7ab3deadbeef0042aa", {}, 90 * MB, 0, 60 * MB},
                {"sha256:99", {"postgres:16"}, 400 * MB, 1, 0}};
    s.imageBytes = 2100 * MB;
    s.buildCacheBytes = 1300 * MB;
    // The total includes the part still in use: 1700 less the 1300 MB of unused cache leaves the
    // 400 MB expected in the "In use" row.
    s.buildCacheTotalBytes = 1700 * MB;
    // Volumes, images and cache come to 5120 + 2100 + 1700 = 8920 MB with the default volumes, so
    // about 5 GB of the used space belongs to none of the three.
    s.usedInsideDisk = 14 * GB;
    s.issues = {"The size of one volume couldn\u2019t be read."};
    return s;
}

// Puts the view in a card, feeds it from the model and plays the part of the page around it: an
// action changes the model or the view state, then a new presentation is drawn. The window owns
// the widgets, so view and host are plain pointers that are valid only between open() and
// TearDown().
class ContainerAnalysisView_ : public ::testing::Test {
protected:
    test::DesignScope design;
    test::ContainerModelHarness models;
    ContainerAnalysisState state;
    std::shared_ptr<const ContainerAnalysisIndex> index;
    std::unique_ptr<Canvas> window;
    ContainerAnalysisView* view = nullptr;
    SheetHost* host = nullptr;
    std::unique_ptr<ContainerCleanupReviewBinding> binding;
    ContainerStorageModel& model() { return *models.model; }

    void open(const ContainerStorageSnapshot& s, std::int64_t disk, int width = 960) {
        models.show(s, disk);
        // render() dereferences the snapshot without asking, so the model must hold one before the
        // widgets are built. ASSERT_TRUE returns from the function, which is why open() has to be
        // void.
        ASSERT_TRUE(model().analysis().snapshot().value());
        window = std::make_unique<Canvas>();
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(20, 20, 20, 20);
        view = new ContainerAnalysisView;
        column->addWidget(new TXCard(view, 20));
        column->addStretch(1);
        host = new SheetHost(window.get());
        // The presentation takes its width from the state and not from the widget. The layout's
        // margins of 20 on both sides are taken off, so a window of 960 gives 920.
        state.contentWidth = width - 40;
        // Closes the loop from tick to redraw. Using the view as the context object ends the
        // connection when the view is destroyed.
        QObject::connect(view, &ContainerAnalysisView::acted, view, [this](const ContainerAnalysisAction& a, bool on) {
            perform(a, on, model(), state);
            render();
        });
        // The binding watches the model and puts the review sheet into the host, which it asks for
        // through a function whenever it needs one.
        binding = std::make_unique<ContainerCleanupReviewBinding>(models.model, [this] { return host; });
        render();
        window->resize(width, 900);
        window->show();
        turn();
    }
    // Requires a snapshot. Nothing redraws by itself when the model changes, so a test that drives
    // the model directly has to call this or settle() before it looks at the rows.
    void render() {
        view->setPresentation(present(*model().analysis().snapshot().value(), model().engineWatch().engineDiskBytes(),
                                      ContainerAnalysisModelValues::read(model()), state, index));
    }
    static void turn() {
        // Handling an event may post further ones, such as a layout request after a text change,
        // so a single pass could leave the widgets half updated.
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
    }
    // Runs the model's work to its end, then lets the page catch up.
    void settle() {
        models.settle();
        turn();
        if (model().analysis().snapshot().value()) render();
        turn();
    }
    void fitHeight() {
        // Wrapped text makes the height depend on the width, so the layout is asked for the height
        // at the window's present width.
        window->resize(window->width(), window->layout()->heightForWidth(window->width()) + 20);
        turn();
    }
    ContainerCleanupReview* sheet() const { return binding->sheet(); }
    void TearDown() override {
        // The binding goes first because it reaches into the host, which dies with the window.
        binding.reset();
        window.reset();
    }
};

TEST_F(ContainerAnalysisView_, ShowsTheAnalysisInOneOrTwoColumnsInLightAndDark) {
    open(richAnalysis(*models.clock), 24 * GB);
    // A content width of 920 gives two columns here and 600 gives one further down. Another test
    // still gets two at 800 - 40 = 760, so the switch lies between 600 and 760.
    EXPECT_EQ(view->columnCount(), 2);
    EXPECT_TRUE(view->bar()->isVisible());
    fitHeight();
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("analysis-two-columns"),
                                      {q(size(24 * GB)), "on disk", "postgres-data", "in use", "team/api",
                                       "2 unused images", "Unused cache", "Empty space",
                                       "Return to your computer", "The size of one volume couldn\u2019t be read."}));
    design.setAppearance(AppearancePreference::dark);
    turn();
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("analysis-dark"), {"Volumes", "Images", "System"}));
    design.setAppearance(AppearancePreference::light);

    window->resize(640, 900);
    // Resizing the window doesn't reach the state, so the matching width, 640 less 40 for the
    // margins, is set by hand before the redraw.
    state.contentWidth = 600;
    render();
    EXPECT_EQ(view->columnCount(), 1);
    fitHeight();
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("analysis-one-column"),
                                      {"Volumes", "Images", "Build cache", "System", "Empty space"}));
}

TEST_F(ContainerAnalysisView_, ShowsNothingButTheIssuesOfAnEmptyEngine) {
    auto s = test::snapshotOf(kDocker, *models.clock);
    s.issues = {"Docker Desktop didn\u2019t report its build cache."};
    // With a disk size of 0 there is nothing to divide up, so the bar stays hidden and the empty
    // label takes over, yet the issue must still be readable.
    open(s, 0, 700);
    EXPECT_FALSE(view->bar()->isVisible());
    EXPECT_TRUE(view->emptyLabel()->isVisible());
    fitHeight();
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("analysis-nothing"),
                                      {"No images, volumes or build cache.",
                                       "Docker Desktop didn\u2019t report its build cache."}));
}

TEST_F(ContainerAnalysisView_, TicksReachTheModelAndRowsStayTheSameWidgets) {
    open(richAnalysis(*models.clock, 7), 24 * GB);
    // The pointer is kept across the click on purpose. The tick causes a redraw, and the
    // comparison below proves that the row was updated in place and not replaced, which would drop
    // focus and open lists.
    ContainerAnalysisRowView* volume = view->row("volume:postgres-data");
    ASSERT_TRUE(volume);
    EXPECT_EQ(test::a11y(volume->checkBox()).name, "Delete volume postgres-data and its data, in use");
    volume->checkBox()->click();
    EXPECT_EQ(model().analysis().selectedVolumes().value(), std::set<std::string>{"postgres-data"});
    EXPECT_EQ(view->row("volume:postgres-data"), volume);
    EXPECT_TRUE(volume->checkBox()->isChecked());

    // The title is the checkbox's label.
    const std::string repository = "repository:" + model().analysis().snapshot().value()->registries[0].container.id + "/team/api";
    // Repository rows are keyed by container id and repository name, so equal names in two
    // registries don't collide.
    ContainerAnalysisRowView* api = view->row(repository);
    ASSERT_TRUE(api);
    QTest::mouseClick(api->titleLabel(), Qt::LeftButton);
    EXPECT_EQ(model().analysis().selectedRepositories()->begin()->second, std::set<std::string>{"team/api"});

    // The list of unused images and the folded volumes open and close.
    ContainerAnalysisRowView* images = view->row("images.unused");
    ASSERT_TRUE(images && images->listToggle()->isVisible());
    EXPECT_EQ(images->listToggle()->accessibleName(), "Show the list");
    images->listToggle()->click();
    EXPECT_TRUE(state.showUnusedImages);
    EXPECT_EQ(images->listToggle()->accessibleName(), "Hide the list");
    EXPECT_TRUE(images->list()->isVisible());
    auto* volumes = view->section(Kind::volumes);
    EXPECT_FALSE(view->row("volume:old-logs"));
    // The folded volumes are the two smallest, elastic and old-logs: 150 + 90 = 240 MB.
    EXPECT_EQ(volumes->moreButton()->title(), q("2 more \u00b7 " + size(240 * MB)));
    volumes->moreButton()->click();
    EXPECT_TRUE(view->row("volume:old-logs"));
    EXPECT_EQ(volumes->moreButton()->title(), "Show fewer");
    fitHeight();
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("analysis-volumes-open"),
                                      {"old-logs", "Show fewer", "node:20-alpine", "sha256:7ab3deadbee", "Hide the list"}));

    // The header reads as one heading; a kept row as one element; the bar not at all.
    const auto header = test::a11y(view->section(Kind::images)->header());
    EXPECT_EQ(header.role, QAccessible::Heading);
    EXPECT_EQ(header.childCount, 0);
    const auto kept = test::a11y(view->row("buildCache.inUse"));
    EXPECT_EQ(kept.name, q("In use, " + size(400 * MB)));
    EXPECT_EQ(kept.childCount, 0);
    // The bar is visible on screen but hidden from assistive tools; the legend entries carry its
    // content as text instead.
    EXPECT_TRUE(test::a11y(view->bar()->bar()).state.invisible);
    ASSERT_FALSE(view->bar()->legendItems().empty());
    QAccessibleInterface* legend = QAccessible::queryAccessibleInterface(view->bar()->legendItems().front());
    EXPECT_EQ(legend->text(QAccessible::Name), q("Volumes, " + size(5550 * MB)));
    // Nine characters are exactly "App data,", so what follows the comma isn't pinned by this
    // test.
    EXPECT_EQ(legend->text(QAccessible::Description).toStdString().substr(0, 9), "App data,");
}

TEST_F(ContainerAnalysisView_, WhileWorkShowsItsStatusTheCheckboxesAreOffAndKeepTheirTicks) {
    open(richAnalysis(*models.clock), 24 * GB);
    view->row("buildCache.unused")->checkBox()->click();
    ASSERT_TRUE(model().analysis().includeBuildCache().value());
    // The hold must come before execute(), so that the cleanup is still under way when the
    // checkboxes are examined.
    models.service->hold("cleanup");
    model().cleanupJob().review();
    ASSERT_TRUE(model().activity().plan().value());
    model().cleanupJob().execute(*model().activity().plan().value());
    ASSERT_TRUE(model().activity().status().value());
    // The model was driven directly here and no action came from the view, so the redraw has to be
    // asked for.
    render();
    for (const char* id : {"buildCache.unused", "images.unused", "volume:redis-cache"})
        EXPECT_FALSE(view->row(id)->checkBox()->isEnabled()) << id;
    EXPECT_TRUE(view->row("buildCache.unused")->checkBox()->isChecked());
    // Released before settle(), which runs the model's work to its end and couldn't get there
    // while the cleanup is held.
    models.service->release("cleanup");
    settle();
}

TEST_F(ContainerAnalysisView_, ReviewOpensTheSheetWhichCancelEscapeAndConfirmClose) {
    open(richAnalysis(*models.clock), 24 * GB);
    view->row("volume:redis-cache")->checkBox()->click();
    view->row("images.unused")->checkBox()->click();
    view->row("buildCache.unused")->checkBox()->click();
    view->row("emptySpace")->checkBox()->click();

    model().cleanupJob().review();
    turn();
    ASSERT_TRUE(sheet());
    EXPECT_EQ(host->current(), sheet());
    EXPECT_FALSE(sheet()->confirmButton()->isEnabled());
    EXPECT_EQ(sheet()->confirmButton()->title(), "Delete permanently");
    EXPECT_EQ(sheet()->confirmButton()->kind(), TessikButtonKind::destructive);
    // Ticked and unticked again to show that the button follows the checkbox both ways and isn't
    // merely unlocked once.
    sheet()->acknowledgement()->click();
    EXPECT_TRUE(sheet()->confirmButton()->isEnabled());
    sheet()->acknowledgement()->click();
    EXPECT_FALSE(sheet()->confirmButton()->isEnabled());
    EXPECT_TRUE(test::screenshotShows(sheet(), shot("review-delete"),
                                      {"Review container cleanup", "Delete 1 volume and its data",
                                       "Removes stopped worker", "Remove 2 unused images", "Show exact images",
                                       "Clear the build cache (at least", "or more of empty space to your computer",
                                       "Delete permanently", "I understand this permanently deletes"}));

    // Cancel: no plan, no sheet.
    sheet()->cancelButton()->click();
    turn();
    EXPECT_FALSE(model().activity().plan().value());
    EXPECT_FALSE(host->current());

    // Escape, and the acknowledgement starts unticked on the next sheet.
    model().cleanupJob().review();
    turn();
    ASSERT_TRUE(sheet());
    EXPECT_FALSE(sheet()->acknowledgement()->isChecked());
    // The key goes to the heading inside the sheet. Qt passes a key event that a widget ignores up
    // to its parent, so Escape works from within the sheet too.
    QTest::keyClick(sheet()->heading(), Qt::Key_Escape);
    turn();
    EXPECT_FALSE(model().activity().plan().value());
    EXPECT_FALSE(host->current());

    // Confirm: the run starts, a second press does nothing, the sheet closes.
    model().cleanupJob().review();
    turn();
    // Holding the service keeps the first run open while the second press arrives. The sheet may
    // already be gone by then, hence the check before that press. A call count of 1 shows that the
    // press started no second cleanup.
    models.service->hold("cleanup");
    sheet()->acknowledgement()->click();
    sheet()->confirmButton()->click();
    models.executor->runPending();
    turn();
    if (sheet()) sheet()->confirmButton()->click();
    models.service->release("cleanup");
    settle();
    EXPECT_FALSE(host->current());
    EXPECT_EQ(models.service->callCount("cleanup Docker Desktop"), 1);
    ASSERT_EQ(model().pastCleanups().receipts()->size(), 1u);
}

TEST_F(ContainerAnalysisView_, TheSheetClosesWhenTheModelDropsItsPlan) {
    open(richAnalysis(*models.clock), 24 * GB);
    struct Case {
        const char* what;
        std::function<void()> drop;
    };
    const std::vector<Case> cases{
        {"a new analysis",
         [&] {
             models.service->setReading(kDocker, richAnalysis(*models.clock));
             model().analysis().read(true);
             models.settle();
         }},
        {"another engine", [&] { model().analysis().select(ContainerEngine::allCases()[3]); }},
    };
    // Ticks are set anew in each round, since the previous one replaced the analysis. The change
    // of engine comes last because it leaves the model on a different engine than the one these
    // ticks are for.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        model().analysis().setIncludeBuildCache(true);
        model().cleanupJob().review();
        turn();
        ASSERT_TRUE(sheet());
        c.drop();
        turn();
        EXPECT_FALSE(model().activity().plan().value());
        EXPECT_FALSE(host->current());
        EXPECT_FALSE(sheet());
    }
    models.settle();
}

TEST_F(ContainerAnalysisView_, AReturnOnlySheetAndALongOneThatScrolls) {
    auto s = richAnalysis(*models.clock, 7);
    open(s, 24 * GB);
    view->row("emptySpace")->checkBox()->click();
    model().cleanupJob().review();
    turn();
    ASSERT_TRUE(sheet());
    // Returning space deletes nothing, so the sheet has no acknowledgement at all: the pointer is
    // null and the confirm button is enabled from the start.
    EXPECT_FALSE(sheet()->acknowledgement());
    EXPECT_TRUE(sheet()->confirmButton()->isEnabled());
    EXPECT_EQ(sheet()->confirmButton()->title(), "Return space");
    EXPECT_TRUE(test::screenshotShows(sheet(), shot("review-return-only"),
                                      {"Return empty space to your computer", "Docker Desktop \u00b7 This computer",
                                       "hands back space it already freed", "Return space", "Cancel"}));
    sheet()->cancelButton()->click();
    turn();

    // Everything ticked: the middle stops at 360 points and scrolls.
    std::set<std::string> volumes;
    // The registry's volume is left out because its content is ticked by repository below.
    for (const auto& v : model().analysis().snapshot().value()->volumes)
        if (v.name != "regdata") volumes.insert(v.name);
    model().analysis().setSelectedVolumes(volumes);
    const auto& reg = model().analysis().snapshot().value()->registries[0];
    model().analysis().setRepositoryTicks(reg.container.id, {"team/api", "team/worker1"});
    model().analysis().setIncludeUnusedImages(true);
    model().analysis().setIncludeBuildCache(true);
    model().cleanupJob().review();
    turn();
    ASSERT_TRUE(sheet());
    // Opened before measuring, so the list of images adds to the content and the middle really
    // reaches its limit.
    sheet()->exactImages()->setExpanded(true);
    turn();
    EXPECT_EQ(sheet()->middle()->height(), 360);
    // Leaves at most 300 for the heading and the buttons around the middle, 660 in all.
    EXPECT_LE(sheet()->sizeHint().height(), 360 + 300);
    EXPECT_TRUE(test::screenshotShows(sheet(), shot("review-long"),
                                      {"Review container cleanup", "registry", "team/api",
                                       "All 2 versions \u00b7 1 manifest", "could be freed", "Delete permanently"}));
    // The disclosure group says whether it is open.
    EXPECT_TRUE(test::a11y(sheet()->exactImages()->toggle()).state.expanded);
}

TEST_F(ContainerAnalysisView_, OtherSpaceCanBeReturnedWhenTheUsedSizeIsUnknown) {
    auto s = richAnalysis(*models.clock);
    // Without the used size the empty part of the disk can't be worked out. The row is then
    // "otherSpace" instead of "emptySpace", and its tick sets the model's returnEmptySpace.
    s.usedInsideDisk.reset();
    s.issues.clear();
    open(s, 24 * GB, 800);
    EXPECT_EQ(view->columnCount(), 2);
    ContainerAnalysisRowView* other = view->row("otherSpace");
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->checkBox()->isChecked());
    other->checkBox()->click();
    EXPECT_TRUE(model().analysis().returnEmptySpace().value());
    fitHeight();
    EXPECT_TRUE(test::screenshotShows(window.get(), shot("analysis-other"),
                                      {"Other", "Return free space to your computer"}));
}

}  // namespace
}  // namespace dravik
