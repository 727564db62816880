// The Explore page's largest items name the storage area each item belongs
// to, by the Overview's rules that the application hands the page.
#include <gtest/gtest.h>

#include <QTest>

#include <memory>
#include <optional>

#include "FixtureModel.h"
#include "ModelEventLoop.h"
#include "app/ExploreStorageAreas.h"
#include "app/views/PageDestination.h"
#include "diskmap/views/ExploreLargestItems.h"
#include "diskmap/views/ExploreView.h"
#include "platform/TrashLocations.h"
#include "qt/QtTestSupport.h"
#include "storage/OverviewStorageKindLabels.h"

namespace dravik {
namespace {

// Decimal gigabytes, so kGB / 2 below is exactly 500,000,000 bytes.
constexpr std::int64_t kGB = 1'000'000'000;

TEST(ExploreStorageAreas, APathGetsItsAreasLabelAndColourInTheAppearanceOnShow) {
    const StorageAreaContext context("/home", "/home/ann/.local/share/Trash");
    Appearance appearance = Appearance::light;
    // The lambda captures the variable by reference, so the one describe function must follow a
    // later change of appearance without being built again.
    const DescribeStorageArea describe = exploreStorageAreas(context, [&] { return appearance; });
    const struct {
        const char* path;
        std::optional<std::string> label;
        OverviewStorageKind kind;
    } rows[] = {
        {"/home/ann/.cargo/registry/cache", "Rust toolchains & packages · Developer tools",
         OverviewStorageKind::developerTools},
        {"/home/ann/Downloads/disk.iso", "Downloads · Personal files", OverviewStorageKind::personalFiles},
        {"/home/ann/.local/share/Trash/files/old.iso", "Trash · Personal files", OverviewStorageKind::personalFiles},
        {"/home/ann/.docker/machine", "Docker Desktop · Containers & VMs", OverviewStorageKind::containers},
        {"/srv/archive.tar", "System", OverviewStorageKind::system},
        {"archive.tar", std::nullopt, OverviewStorageKind::system},  // no place on a volume
        {"", std::nullopt, OverviewStorageKind::system},
    };
    // Both rounds use the same describe function. A colour remembered from the light round would
    // fail in the dark one.
    for (const Appearance shown : {Appearance::light, Appearance::dark}) {
        appearance = shown;
        for (const auto& row : rows) {
            SCOPED_TRACE(row.path);
            const std::optional<ExploreStorageArea> area = describe(row.path);
            ASSERT_EQ(area.has_value(), row.label.has_value());
            // Rows without a label end here, so the kind they give in the table is never compared.
            if (!area) continue;
            EXPECT_EQ(area->label, *row.label);
            EXPECT_EQ(area->color, resolve(color(row.kind), shown));
        }
    }
}

// A map of the startup volume holding `items` (path → bytes), each folder on
// their way as large as what it holds.
DiskMapNode mapOf(const std::vector<std::pair<std::string, std::int64_t>>& items) {
    const auto named = [](const std::string& path) {
        DiskMapNode n;
        n.id = path;
        n.path = path;
        // The root needs a name of its own, because the text after its last slash is empty. For
        // "/home/ann" the last slash is at 5, which gives "ann".
        n.name = path == "/" ? "Computer" : path.substr(path.rfind('/') + 1);
        return n;
    };
    DiskMapNode root = named("/");
    for (const auto& [path, size] : items) {
        DiskMapNode* at = &root;
        at->size += size;
        // Each pass goes one folder deeper. For "/srv/archive.tar" the search from 1 finds the
        // slash at 4 and walks "/srv", then finds none, and substr with npos yields the whole
        // path. Paths must start with a slash and not end with one, or an extra node with an empty
        // name appears.
        for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
            const std::string walked = path.substr(0, slash);
            auto child = std::find_if(at->children.begin(), at->children.end(),
                                      [&](const DiskMapNode& c) { return c.path == walked; });
            // Items that share folders reuse the same nodes, so sizes add up there. Inserting may
            // move the siblings, but not the node that at points to, which lives in its parent's
            // vector.
            if (child == at->children.end()) child = at->children.insert(at->children.end(), named(walked));
            at = &*child;
            at->size += size;
            // Tested only after the last node got its size. Going on would search from npos + 1,
            // which wraps to 0, and start the path over.
            if (slash == std::string::npos) break;
        }
    }
    return root;
}

TEST(ExploreStorageAreas, TheExplorePageListsEachItemWithItsArea) {
    test::DesignScope design;
    test::FixtureModel fixture;
    const std::string home = fixture.home.home();
    const std::string cargo = home + "/.cargo/registry/cache/index.crate";
    const std::string download = home + "/Downloads/disk.iso";
    // The trash path comes from TrashLocations and not from the fixture's home string, so the item
    // lies in the folder which that class reports.
    const std::string trashed = TrashLocations::home().files() + "/old.iso";
    // The four sizes differ, so the order by size has no ties: 3, 2, 1 and 0.5 GB, with the cargo
    // item first. The colour check at the end relies on that.
    fixture.scriptedMap = mapOf({{cargo, 3 * kGB}, {download, 2 * kGB}, {trashed, kGB}, {"/srv/archive.tar", kGB / 2}});
    fixture.make();
    fixture.publishScan();

    PageInputs inputs;
    inputs.model = fixture.modelPointer();
    inputs.mainExecutor = fixture.executor;
    inputs.clock = fixture.home.sharedClock();
    // Built through makePage, so the test covers the area rules the page gets there and passes
    // none itself. Without a parent widget the page belongs to this pointer, which is declared
    // after the fixture and so destroyed before it.
    std::unique_ptr<QWidget> page(makePage(AppSection::explore, inputs, nullptr));
    auto* view = dynamic_cast<ExploreView*>(page.get());
    ASSERT_TRUE(view);
    view->resize(1180, 820);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    DiskMapSession& session = fixture.session();
    ASSERT_TRUE(test::settleWithEvents(fixture, [&] {
        const DiskMapNode* root = session.root();
        return !session.isScanning().value() && root && root->node(cargo);
    })) << "the page did not map the volume";

    view->choose(ExplorePresentation::list);
    ExploreLargestItems* list = view->list();
    ASSERT_TRUE(list);
    // Only the four items count as rows; the folders made on the way to them must not be listed.
    ASSERT_TRUE(test::settleWithEvents(fixture, [&] { return list->presentation().rows.size() == 4; }));
    std::map<std::string, std::string> labels;
    for (const auto& row : list->presentation().rows) {
        // Both are checked before use: an item that got no area fails here with its path and is
        // not dereferenced.
        ASSERT_TRUE(row.node && row.area) << row.displayedPath;
        labels[row.node->path] = row.area->label;
    }
    EXPECT_EQ(labels, (std::map<std::string, std::string>{
                          {cargo, "Rust toolchains & packages · Developer tools"},
                          {download, "Downloads · Personal files"},
                          {trashed, "Trash · Personal files"},
                          {"/srv/archive.tar", "System"},
                      }));
    // The rows are painted, not widgets: the pictures are for a person to look at.
    EXPECT_TRUE(test::grabPng(view, DRAVIK_SCREENSHOT_DIR "/explore-area-light.png"));
    design.setAppearance(AppearancePreference::dark);
    // Lets the page handle the change of appearance before its rows are read again.
    QCoreApplication::processEvents();
    EXPECT_EQ(list->presentation().rows.front().area->color,
              resolve(color(OverviewStorageKind::developerTools), Appearance::dark));
    EXPECT_TRUE(test::grabPng(view, DRAVIK_SCREENSHOT_DIR "/explore-area-dark.png"));
}

}  // namespace
}  // namespace dravik
