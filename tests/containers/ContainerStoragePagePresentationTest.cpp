// The Containers & VMs page over the real models: its tiles, header, pane,
// selection bar and notes, what its controls do, what it sets going when
// shown, and the leftover disk review.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "containers/ContainerModelHarness.h"
#include "containers/ContainerStoragePagePresentation.h"
#include "containers/ContainerStoragePageReactions.h"
#include "containers/LeftoverDiskReviewPresentation.h"
#include "core/DateStyles.h"
#include "core/SharedFormatters.h"

namespace dravik {
namespace {

using Kind = ContainerPageAction::Kind;
using Body = ContainerDetailPanePresentation::Body;
using Strings = std::vector<std::string>;
// Sizes here are decimal, so 1 GB is 1,000,000,000 bytes. The 64-bit type also widens products
// such as `55 * GB`, which would not fit in a 32-bit int.
constexpr std::int64_t GB = 1'000'000'000;
// These four names are bound by position, so reordering `allCases()` would silently give them to
// other engines. They are references, so the list has to outlive the tests; tests that need a
// longer engine list copy it first.
const ContainerEngine& kOrbStack = ContainerEngine::allCases()[0];
const ContainerEngine& kDocker = ContainerEngine::allCases()[1];
const ContainerEngine& kColima = ContainerEngine::allCases()[2];
const ContainerEngine& kRancher = ContainerEngine::allCases()[3];

// Expected texts are built with the shared formatter, so the tests pin which amount is shown and
// leave its units and rounding to the formatter.
std::string size(std::int64_t bytes) { return SharedFormatters::shared().bytes(bytes); }

// Red, green and blue get a small tolerance because some expected colours come out of a hue
// conversion in floating point. Alpha is not computed there, so it has to match exactly.
void expectColor(const Rgba& actual, const Rgba& expected) {
    EXPECT_NEAR(actual.r, expected.r, 1e-4);
    EXPECT_NEAR(actual.g, expected.g, 1e-4);
    EXPECT_NEAR(actual.b, expected.b, 1e-4);
    EXPECT_EQ(actual.a, expected.a);
}

// `nativeID` copies the name before the name is moved into `m.name`. Swapping those two lines
// would take the ID from a moved-from string. Two machines of one provider therefore need
// different names to have different IDs.
VirtualMachineStorage machine(VirtualMachineProvider provider, std::string name, std::string state,
                              std::int64_t bytes, bool cache = false) {
    VirtualMachineStorage m;
    m.provider = provider;
    m.nativeID = name;
    m.name = std::move(name);
    m.state = std::move(state);
    m.allocatedBytes = bytes;
    m.isDownloadCache = cache;
    return m;
}

// GoogleTest builds a new fixture for each test, so the model, the page state and the cache start
// fresh. Within one test they persist: a tile chosen earlier stays chosen, and later `page()`
// calls reuse the same cache. Helpers that change the fake service, such as `install` and `disk`,
// need a `refresh()` before the page reflects them.
class ContainerStoragePage : public ::testing::Test {
protected:
    test::ContainerModelHarness harness;
    ContainerStoragePageState state;
    ContainerStoragePageCache cache;
    ContainerStorageModel& model() { return *harness.model; }
    VirtualMachineStorageModel& vm() { return model().virtualMachines(); }

    // An engine counts as installed through a desktop entry named after its bundle ID. The ID is
    // dereferenced unchecked, so this may be called only with an engine that has one, not with the
    // socket-only engines some tests construct.
    void install(const ContainerEngine& engine) {
        harness.tree.writeFile("applications/" + *engine.applicationBundleID() + ".desktop",
                               "[Desktop Entry]\nType=Application\n");
    }
    // Replaces the engine's disk locations in the fake service with a single image. The path
    // contains the engine's raw value, which the reveal test relies on when it expects
    // `/disks/Rancher Desktop/data.img`.
    void disk(const ContainerEngine& engine, std::int64_t bytes) {
        harness.service->setLocations(engine, {{"/disks/" + engine.rawValue + "/data.img", bytes}});
    }
    void refresh() {
        model().engineWatch().refreshDiskSizes();
        harness.settle();
    }
    // The machines are stamped with the fake clock's current time before being handed over, so a
    // fresh scan is not taken for an old one. Tests that need an outdated result advance the clock
    // afterwards. `settle()` lets the analysis finish before the caller reads the page.
    void scan(std::vector<VirtualMachineStorage> machines, std::vector<std::string> issues = {}) {
        for (auto& m : machines) m.discoveredAt = harness.clock->now();
        harness.machines->scans({{std::move(machines), std::move(issues), {}}});
        vm().analyze();
        harness.settle();
    }
    // Inputs are read from the model at the time of the call, so the result is a snapshot. After
    // any change a test has to call this again; an earlier presentation does not update itself.
    ContainerStoragePagePresentation page() {
        return present(ContainerStoragePageInputs::read(model(), "/home/ana"), state, cache);
    }
    // The returned pointer points into `p.tiles`, so it is valid only while that presentation
    // lives and is not reassigned. Passing a temporary `page()` works just for a check within the
    // same expression. A null result means there is no such tile.
    const ContainerGroupTilePresentation* tile(const ContainerStoragePagePresentation& p, const std::string& id) {
        for (const auto& t : p.tiles)
            if (t.id == id) return &t;
        return nullptr;
    }
    // Goes through `perform`, as a click would, so the rules for refusing a choice apply here too.
    // The choice may leave `state` unchanged, for example during a cleanup or for an unknown ID.
    void choose(const std::string& id) {
        perform({Kind::chooseTile, id}, model(), state, harness.workspace);
    }
    // Docker Desktop running with an analysis of one volume.
    void analysed(std::int64_t volumeBytes = 2 * GB) {
        auto s = test::snapshotOf(kDocker, *harness.clock);
        s.volumes = {{"pgdata", volumeBytes, {}, {}}};
        s.volumeBytes = volumeBytes;
        s.imageBytes = GB;
        harness.show(s, 10 * GB);
        // Choosing last makes Docker Desktop the shown tile even if the test had chosen another
        // one before, so the pane and the selection bar describe this analysis.
        choose("engine:" + kDocker.id());
    }
};

TEST(ContainerGridShape, SpreadsTheCellsEvenlyOverTheRowsThatFit) {
    struct Case {
        double width;
        int cells;
        ContainerGridShape shape;
    };
    // Each shape reads as columns that fit, rows, and cells per row. At width 900 four columns
    // fit, so 5 cells need 2 rows, and sharing 5 over 2 rounds up to 3 per row rather than 4 and
    // 1. The second column appears at exactly 392, while 391 still gives one. Zero or negative
    // widths put all cells in a single row, and a width too narrow for two still gets one column.
    for (const auto& c : {Case{900, 5, {4, 2, 3}}, Case{1108, 2, {5, 1, 2}}, Case{0, 4, {4, 1, 4}},
                          Case{189, 3, {1, 3, 1}}, Case{0, 1, {1, 1, 1}}, Case{-20, 2, {2, 1, 2}},
                          Case{391, 3, {1, 3, 1}}, Case{392, 3, {2, 2, 2}}}) {
        EXPECT_EQ(ContainerGridShape::of(c.width, c.cells), c.shape) << c.width << " " << c.cells;
    }
}

TEST(ContainerEngineLooks, KnownEnginesHaveTheirOwnAndOthersAHueTheirNamePicks) {
    EXPECT_EQ(engineSymbol(kOrbStack), "circle.hexagongrid.fill");
    EXPECT_EQ(engineSymbol(kDocker), "shippingbox.fill");
    EXPECT_EQ(engineSymbol(kColima), "terminal.fill");
    EXPECT_EQ(engineSymbol(kRancher), "server.rack");
    expectColor(engineColor(kDocker), {0.18, 0.55, 0.96, 1});
    expectColor(engineColor(kRancher), {0.95, 0.55, 0.22, 1});
    // An engine outside the known four, with a socket and no bundle ID, gets the generic symbol
    // and a colour derived from its name, so the same name keeps the same colour.
    const ContainerEngine local{"local", "/run/docker.sock", {}};
    EXPECT_EQ(engineSymbol(local), "point.3.connected.trianglepath.dotted");
    // "local" sums to 523: hue 0.14; "default" to 741: hue 0.92; saturation 0.6, brightness 0.85.
    expectColor(engineColor(local), {0.85, 0.7684, 0.34, 1});
    // Hue 0.92 times 6 is 5.52, in the last sixth of the colour wheel. Red is then the full
    // brightness 0.85, green is 0.85 × (1 − 0.6) = 0.34, and blue is 0.85 × (1 − 0.6 × 0.52) =
    // 0.5848.
    expectColor(engineColor({"default", "/run/d.sock", {}}), {0.85, 0.34, 0.5848, 1});
    expectColor(providerColor(VirtualMachineProvider::lima), {0.93, 0.42, 0.56, 1});
    expectColor(providerColor(VirtualMachineProvider::vmware), {0.50, 0.60, 0.70, 1});
    // Tart gets the same grey as a missing provider, unlike Lima and VMware, which have their own
    // colours.
    expectColor(providerColor(VirtualMachineProvider::tart), {0.55, 0.58, 0.62, 1});
    expectColor(providerColor(std::nullopt), {0.55, 0.58, 0.62, 1});
}

TEST_F(ContainerStoragePage, WithNothingFoundOnlyTheAddTileShows) {
    harness.service->setEngines({});
    refresh();
    const auto p = page();
    EXPECT_TRUE(p.tiles.empty());
    // With no engine or machine tile the grid still has one cell, which the add tile fills.
    EXPECT_EQ(p.grid, (ContainerGridShape{1, 1, 1}));
    EXPECT_TRUE(p.addTile.enabled);
    EXPECT_FALSE(p.subtitle || p.pane || p.selectionBar || p.pastCleanups || p.movedToTrash);
    // Without an analysis there is no time to report, so the help is the bare text; once a
    // snapshot exists, the last check's time is appended.
    EXPECT_EQ(p.checkAgainHelp, "Check again");
}

TEST_F(ContainerStoragePage, TilesSayWhatEachEngineAndManagerHolds) {
    // The sizes fix the expected order, largest first: Docker Desktop 30 GB, OrbStack 10, Colima 6
    // from its two machines (4 + 2), Rancher Desktop 5, Lima 3 and Tart 1. Together they make the
    // 55 GB in the subtitle. Colima has no disk of its own here, so its size comes from the
    // machines alone.
    install(kOrbStack);
    disk(kOrbStack, 10 * GB);
    disk(kDocker, 30 * GB);
    harness.service->setRunning(kDocker, true);
    disk(kRancher, 5 * GB);  // its app is gone
    harness.service->setRunning(kColima, true);
    scan({machine(VirtualMachineProvider::colima, "default", "Running", 4 * GB),
          machine(VirtualMachineProvider::colima, "work", "Stopped", 2 * GB),
          machine(VirtualMachineProvider::lima, "dev", "Stopped", 3 * GB),
          machine(VirtualMachineProvider::tart, "Downloaded images", "Used for new VMs", 1 * GB, true)});
    refresh();
    const auto p = page();
    struct Expected {
        std::string id, status;
        TXColor dot;
    };
    // Running engines get the accent dot, an installed but stopped engine the review one, and the
    // rest tertiary. Colima's machines are merged into its engine tile, whereas Lima and Tart have
    // no engine and get `vm:` tiles. Lima's machine is stopped, so no running count follows. Tart
    // holds only a download cache, which is not counted as a VM; its state text serves as the
    // status.
    const std::vector<Expected> expected{
        {"engine:" + kDocker.id(), "Running", TXColor::accent},
        {"engine:" + kOrbStack.id(), "Not running", TXColor::review},
        {"engine:" + kColima.id(), "Running \u00b7 2 VMs \u00b7 1 running", TXColor::accent},
        {"engine:" + kRancher.id(), "Not installed \u00b7 disk left behind", TXColor::tertiary},
        {"vm:Lima", "1 VM", TXColor::tertiary},
        {"vm:Tart", "Used for new VMs", TXColor::tertiary},
    };
    Strings order;
    for (const auto& t : p.tiles) order.push_back(t.id);
    EXPECT_EQ(order, (Strings{expected[0].id, expected[1].id, expected[2].id, expected[3].id, expected[4].id,
                              expected[5].id}));
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        const auto* t = tile(p, e.id);
        // Stops the test on a missing tile, since the lines below dereference the pointer.
        ASSERT_TRUE(t);
        EXPECT_EQ(t->status, e.status);
        EXPECT_EQ(t->dotTint, e.dot);
        EXPECT_EQ(t->accessibilityLabel, t->name + ", " + t->size + ", " + e.status);
    }
    EXPECT_EQ(tile(p, "vm:Lima")->symbol, "desktopcomputer");
    expectColor(tile(p, "vm:Lima")->color, providerColor(VirtualMachineProvider::lima));
    EXPECT_EQ(p.subtitle, std::optional<std::string>(size(55 * GB) + " on this computer"));
    // The selected engine (OrbStack) shows; no tile chosen yet.
    EXPECT_EQ(p.shownGroupID, std::optional<std::string>("engine:" + kOrbStack.id()));
    EXPECT_TRUE(tile(p, "engine:" + kOrbStack.id())->selected);
    EXPECT_FALSE(tile(p, "engine:" + kDocker.id())->selected);
}

TEST_F(ContainerStoragePage, UnmeasuredTilesAndSizesThatWouldOverflow) {
    // Availability not known yet: every engine is "Checking…" and measures nothing.
    model().engineWatch().setProbe([](const ContainerEngine&, std::function<void(ContainerEngineAvailability)>) {});
    refresh();
    auto p = page();
    ASSERT_EQ(p.tiles.size(), 4u);
    const auto* docker = tile(p, "engine:" + kDocker.id());
    EXPECT_EQ(docker->status, "Checking\u2026");
    EXPECT_EQ(docker->dotTint, TXColor::tertiary);
    // An unknown size is shown as a dash and read out as "not measured", so it cannot be mistaken
    // for an engine that holds nothing.
    EXPECT_EQ(docker->size, "\u2014");
    EXPECT_EQ(docker->sizeColor, TXColor::tertiary);
    EXPECT_EQ(docker->sizeHelp, std::optional<std::string>("Not measured"));
    EXPECT_EQ(docker->accessibilityLabel, "Docker Desktop, not measured, Checking\u2026");
    EXPECT_FALSE(p.subtitle);
    // Equal sizes keep the grouping's order (by name).
    Strings names;
    for (const auto& t : p.tiles) names.push_back(t.name);
    EXPECT_EQ(names, (Strings{"Colima", "Docker Desktop", "OrbStack", "Rancher Desktop"}));

    // Adding two maximum values would overflow a signed 64-bit integer, which is undefined
    // behaviour in C++. The total is expected to stop at the maximum rather than wrap to a
    // negative amount.
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    disk(kDocker, kMax);
    disk(kOrbStack, kMax);
    refresh();
    p = page();
    EXPECT_EQ(p.subtitle, std::optional<std::string>(size(kMax) + " on this computer"));
}

TEST(ContainerStoragePageShownGroup, ChosenTileThenTheSelectedEnginesThenTheLargest) {
    // Docker Desktop is deliberately the smaller group, 5 against Lima's 9. Choosing it through
    // the selected engine therefore shows that the engine wins over size.
    VirtualStorageGroup docker{"engine:d", "Docker Desktop", kDocker, std::nullopt, {}, 5, false};
    VirtualStorageGroup lima{"vm:Lima", "Lima", std::nullopt, VirtualMachineProvider::lima, {}, 9, false};
    const std::vector<VirtualStorageGroup> groups{lima, docker};
    // An empty list gives null, so callers have to check before using the result. Otherwise a
    // chosen ID that no longer exists, like "gone", is treated as no choice at all. The result
    // points into `groups`, which has to outlive it.
    EXPECT_EQ(shownGroup({}, std::nullopt, kDocker), nullptr);
    EXPECT_EQ(shownGroup(groups, std::string("engine:d"), kOrbStack)->id, "engine:d");
    EXPECT_EQ(shownGroup(groups, std::string("gone"), kDocker)->id, "engine:d");
    EXPECT_EQ(shownGroup(groups, std::string("gone"), kOrbStack)->id, "vm:Lima");
    EXPECT_EQ(shownGroup(groups, std::nullopt, kOrbStack)->id, "vm:Lima");
}

TEST_F(ContainerStoragePage, ThePaneFollowsTheEnginesState) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::optional<std::string> message;
        Strings buttons;
        Body body;
    };
    // The `arrange` functions capture the fixture by reference and run inside the loop, after the
    // reset there. No tile is chosen in `state`, so the pane follows the engine that each case
    // selects in the model.
    const std::vector<Case> cases{
        {"Colima not found, with a machine",
         [&] {
             // The machine alone gives Colima a group: it has no app, socket or disk image. This
             // is how a pane can exist for an engine that was not found.
             scan({machine(VirtualMachineProvider::colima, "default", "Stopped", GB)});
             refresh();
             model().analysis().select(kColima);
         },
         "Dravik didn\u2019t find its app, socket or disk image. If it lives somewhere custom, add its folder.", {},
         Body::nothing},
        {"Rancher left behind",
         [&] {
             // A disk image with no app installed means the engine was removed and its data left.
             // The only offers are to show the file or move it to the Trash.
             disk(kRancher, 5 * GB);
             refresh();
             model().analysis().select(kRancher);
         },
         "Rancher Desktop isn\u2019t installed anymore, but its disk image (" + size(5 * GB) +
             ") is still on this computer.",
         {"Show in Files", "Move to Trash\u2026"}, Body::nothing},
        {"OrbStack stopped",
         [&] {
             install(kOrbStack);
             disk(kOrbStack, GB);
             refresh();
             model().analysis().select(kOrbStack);
         },
         "Start OrbStack to see what can be cleared. Dravik stops it again afterwards.", {"Start OrbStack\u2026"},
         Body::nothing},
        {"Docker Desktop stopped, its app installed",
         [&] {
             install(kDocker);
             refresh();
             model().analysis().select(kDocker);
         },
         "Open Docker Desktop to see what can be cleared. This page updates on its own.", {"Open Docker Desktop"},
         Body::nothing},
        {"Colima stopped",
         [&] {
             // A disk without a desktop entry, the same arrangement as Rancher Desktop's above,
             // yet Colima counts as stopped rather than left behind. The pane gives a terminal
             // command and no button.
             disk(kColima, GB);
             refresh();
             model().analysis().select(kColima);
         },
         "Start it in Terminal with colima start, then refresh.", {}, Body::nothing},
        {"Docker Desktop running, not analysed",
         [&] {
             harness.service->setRunning(kDocker, true);
             refresh();
             model().analysis().select(kDocker);
         },
         "See what images, volumes and build cache take up.", {"Analyze storage"}, Body::nothing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from cleared installs, locations and running state, so the earlier ones
        // do not leak in. The machine scan is not cleared: Colima's machine from the first case
        // remains through the later ones. `remove_all` accepts a folder that does not exist, which
        // is the situation before anything is installed.
        std::filesystem::remove_all(harness.tree.path("applications"));
        harness.service->setLocations(kRancher, {});
        harness.service->setLocations(kOrbStack, {});
        harness.service->setLocations(kColima, {});
        harness.service->setRunning(kDocker, false);
        c.arrange();
        const auto p = page();
        ASSERT_TRUE(p.pane);
        EXPECT_TRUE(p.pane->enginePane);
        EXPECT_EQ(p.pane->message, c.message);
        Strings titles;
        for (const auto& b : p.pane->buttons) titles.push_back(b.title);
        EXPECT_EQ(titles, c.buttons);
        EXPECT_EQ(p.pane->body, c.body);
        EXPECT_TRUE(p.pane->notices.empty());
    }
}

// This computer's own daemons: the system's dockerd, the same daemon through
// DOCKER_HOST's socket, and Podman's system service that Dravik may not open.
TEST_F(ContainerStoragePage, ThisComputersDaemonsCountTheirDataOnceSayWhatToDoAndStayWhenStopped) {
    const ContainerEngine system{"Docker Engine", "/var/run/docker.sock", {}};
    const ContainerEngine alias{"DOCKER_HOST", "/srv/docker.sock", {}};
    const ContainerEngine podman{"Podman (system)", "/run/podman/podman.sock", {}};
    // `auto` makes a copy, so the three extra engines are added without touching the shared list
    // that the constants at the top refer to. Their order matters: the system daemon precedes its
    // alias and so is the one that counts their common storage.
    auto engines = ContainerEngine::allCases();
    engines.insert(engines.end(), {system, alias, podman});
    harness.service->setEngines(engines);
    harness.service->setAccessDenied(podman);
    auto s = test::snapshotOf(system, *harness.clock);
    s.volumes = {{"pgdata", 2 * GB, {}, {}}};
    s.volumeBytes = 2 * GB;
    s.imageBytes = GB;
    s.onThisComputer = true;
    // Both snapshots carry this data root, which is what marks them as one store. Apart from that,
    // the alias's copy differs just in its engine and its ID.
    s.dataRoot = "/var/lib/docker";
    auto same = s;
    same.engine = alias;
    same.id = Uuid::random();
    harness.service->setRunning(alias, true);
    harness.service->setReading(alias, same);
    // The alias is shown before the system daemon, yet the system daemon's tile is the one
    // expected to hold the size. Which twin counts the data follows the engine list, not the order
    // of reading.
    harness.show(same);
    harness.show(s);

    auto p = page();
    ASSERT_TRUE(tile(p, "engine:" + system.id()) && tile(p, "engine:" + alias.id()) && tile(p, "engine:" + podman.id()));
    // The data is the 2 GB volume plus 1 GB of images. Counting the alias as well would double the
    // computer's total to 6 GB.
    EXPECT_EQ(tile(p, "engine:" + system.id())->size, size(3 * GB));
    EXPECT_EQ(tile(p, "engine:" + system.id())->status, "Running");
    // One data root counts once: the later engine's tile names the one that counts it.
    const auto* twin = tile(p, "engine:" + alias.id());
    EXPECT_EQ(twin->size, "\u2014");
    EXPECT_EQ(twin->sizeHelp, "Counted with Docker Engine: both reach the same storage.");
    EXPECT_EQ(twin->accessibilityLabel, "DOCKER_HOST, counted with Docker Engine, Running");
    EXPECT_EQ(p.subtitle, size(3 * GB) + " on this computer");
    EXPECT_EQ(model().engineWatch().engineDiskBytes(), 3 * GB);
    EXPECT_FALSE(model().analysis().returnablePart());  // no disk image to give space back from

    const auto* denied = tile(p, "engine:" + podman.id());
    EXPECT_EQ(denied->status, "No access");
    EXPECT_EQ(denied->dotTint, TXColor::review);
    choose("engine:" + podman.id());
    p = page();
    ASSERT_TRUE(p.pane);
    EXPECT_EQ(p.pane->message,
              "Podman (system) is running, but Dravik may not open its socket, /run/podman/podman.sock. Add yourself "
              "to the group that owns it (for Docker: sudo usermod -aG docker $USER), sign out and in again, then "
              "refresh.");
    EXPECT_TRUE(p.pane->buttons.empty());

    // The daemon stops: its tile stays, stopped, with the data it still holds.
    harness.service->setRunning(system, false);
    harness.service->setInstalled(system);
    refresh();
    choose("engine:" + system.id());
    p = page();
    EXPECT_EQ(tile(p, "engine:" + system.id())->status, "Not running");
    EXPECT_EQ(tile(p, "engine:" + system.id())->size, size(3 * GB));
    ASSERT_TRUE(p.pane);
    EXPECT_EQ(p.pane->message, "Start it in Terminal with sudo systemctl start docker, then refresh.");
    // Not installed here any more, and never read: no tile at all.
    harness.service->setEngines(ContainerEngine::allCases());
    refresh();
    EXPECT_FALSE(tile(page(), "engine:" + podman.id()));
}

TEST_F(ContainerStoragePage, WorkWithAStatusDimsTheAnalysisAndDisablesWhatWouldStartMore) {
    // Reading, no analysis yet: a progress block, no "Analyze storage".
    harness.service->setRunning(kDocker, true);
    harness.service->setReading(kDocker, test::snapshotOf(kDocker, *harness.clock));
    refresh();
    model().analysis().select(kDocker);
    // The read is kept unfinished so the page can be looked at midway. It has to be released again
    // before the test goes on to `analysed()`.
    harness.holdRead();
    auto p = page();
    EXPECT_FALSE(p.pane->showsHeader);
    EXPECT_EQ(p.pane->body, Body::progress);
    EXPECT_EQ(p.pane->progress, std::optional<std::string>(ContainerAnalysis::kReadingStatus));
    // The line about keeping the app open belongs to a cleanup; a read shows its progress without
    // it.
    EXPECT_FALSE(p.pane->cleaningLine);
    EXPECT_FALSE(p.checkAgainEnabled);
    EXPECT_TRUE(p.operationRunning);
    harness.releaseRead();

    // Analysed and idle, then read again with its status: dimmed under the card.
    analysed();
    p = page();
    EXPECT_EQ(p.pane->body, Body::analysis);
    EXPECT_FALSE(p.pane->dimmed || p.pane->showsHeader);
    EXPECT_TRUE(p.checkAgainEnabled);
    EXPECT_EQ(p.checkAgainHelp,
              "Check again \u00b7 last checked " + DateStyles::shortTime(model().analysis().snapshot().value()->date));
    model().analysis().setSelectedVolumes({"pgdata"});
    // The hold has to be in place before `execute`, or the cleanup could finish before the page is
    // read. The steps before it matter too: a volume must be ticked for `review()` to produce the
    // plan that is dereferenced in the call to `execute`.
    harness.service->hold("cleanup");
    model().cleanupJob().review();
    model().cleanupJob().execute(*model().activity().plan().value());
    p = page();
    EXPECT_TRUE(p.pane->dimmed);
    EXPECT_EQ(p.pane->cleaningLine, std::optional<std::string>(ContainerDetailPanePresentation::kKeepOpen));
    EXPECT_FALSE(p.addTile.enabled);  // the engine is locked while it is cleaned
    ASSERT_TRUE(p.selectionBar);
    EXPECT_FALSE(p.selectionBar->buttonEnabled);
    // Lets the held cleanup end and its results settle before the fixture is destroyed.
    harness.service->release("cleanup");
    harness.settle();
}

TEST_F(ContainerStoragePage, NoticesForAFailedReadAnIssueAndRegistriesLeftStopped) {
    analysed();
    // An issue with its retry.
    model().cleanupJob().review();  // nothing ticked
    auto p = page();
    ASSERT_EQ(p.pane->notices.size(), 1u);
    EXPECT_EQ(p.pane->notices[0].title, ContainerCleanupJob::kReviewNotOpened);
    EXPECT_FALSE(p.pane->notices[0].action);  // retry none
    // With the clock moved on by 900 and a volume ticked, the same analysis no longer opens a
    // review, and the notice now offers to analyse again. The tick is needed, since without one
    // the notice would be the one above, with no retry.
    harness.clock->advance(900);
    model().analysis().setSelectedVolumes({"pgdata"});
    model().cleanupJob().review();
    p = page();
    EXPECT_EQ(p.pane->notices[0].actionTitle, std::optional<std::string>("Analyze again"));
    EXPECT_EQ(p.pane->notices[0].action, (std::optional<ContainerPageAction>(ContainerPageAction{Kind::analyze, {}})));

    // Two registries left stopped, then a failed read.
    auto s = test::snapshotOf(kDocker, *harness.clock);
    // The two entries differ in their last two fields, and the page words them differently: the
    // first registry is still stopped, the second won't restart on its own.
    s.unrestoredRegistries = {{kDocker.id(), "daemon-1", "c1", "registry", "always", true},
                              {kDocker.id(), "daemon-1", "c2", "mirror", "no", false}};
    harness.show(s, 10 * GB);
    p = page();
    ASSERT_EQ(p.pane->notices.size(), 2u);
    EXPECT_EQ(p.pane->notices[0].title, "registry is still stopped");
    EXPECT_EQ(p.pane->notices[0].actionTitle, std::optional<std::string>("Start"));
    // With several registries listed, the action has to carry the container's ID, here "c2", so
    // that the button restores its own row's container and not another one.
    EXPECT_EQ(p.pane->notices[1].title, "mirror won\u2019t restart on its own");
    EXPECT_EQ(p.pane->notices[1].action,
              (std::optional<ContainerPageAction>(ContainerPageAction{Kind::restoreRegistry, "c2"})));
    harness.service->hold("readSnapshot");
    model().analysis().read(true);  // quiet: no status, yet work
    p = page();
    // The notice stays readable during the quiet read, but its action is withdrawn so that no
    // second piece of work can be started beside it.
    EXPECT_FALSE(p.pane->notices[0].action);
    // A string in place of a snapshot makes the reading fail with that text. It is set before the
    // release, so the read already under way ends with this failure.
    harness.service->setReading(kDocker, std::string("The engine stopped answering."));
    harness.releaseRead();
    p = page();
    ASSERT_FALSE(p.pane->notices.empty());
    // The failed read comes first in the list. Its message is the engine's own text followed by a
    // fixed sentence, so an unreadable engine is not taken for an empty one.
    EXPECT_EQ(p.pane->notices[0].title, "Couldn\u2019t read Docker Desktop");
    EXPECT_EQ(p.pane->notices[0].message,
              "The engine stopped answering. Nothing was changed, and missing storage isn\u2019t counted as empty.");
    EXPECT_EQ(p.pane->notices[0].actionTitle, std::optional<std::string>("Try again"));
    EXPECT_FALSE(p.pane->showsHeader);  // running with an error: no "Analyze storage"
}

TEST_F(ContainerStoragePage, TheSelectionBarShowsForTheSelectedEnginesTicks) {
    // One byte below the limit: at 999 bytes the bar gives the count alone, and at 1000, in the
    // second half, it adds the approximate size.
    analysed(999);
    EXPECT_FALSE(page().selectionBar);
    model().analysis().setSelectedVolumes({"pgdata"});
    auto p = page();
    ASSERT_TRUE(p.selectionBar);
    EXPECT_EQ(p.selectionBar->text, "1 selected");
    EXPECT_TRUE(p.selectionBar->buttonEnabled);
    analysed(1000);
    // The volume is ticked again for the new analysis, so the check does not depend on the earlier
    // tick surviving it.
    model().analysis().setSelectedVolumes({"pgdata"});
    EXPECT_EQ(page().selectionBar->text, "1 selected \u00b7 about " + size(1000));

    // A machine manager's tile shows: no bar, whatever is ticked.
    scan({machine(VirtualMachineProvider::utm, "arch", "Stopped", GB)});
    model().analysis().setSelectedVolumes({"pgdata"});
    choose("vm:UTM");
    p = page();
    EXPECT_EQ(p.shownGroupID, std::optional<std::string>("vm:UTM"));
    EXPECT_FALSE(p.selectionBar);
    EXPECT_FALSE(p.pane->enginePane);
    ASSERT_TRUE(p.pane->machineList);
    // The machine list is the whole pane for a manager's tile, so nothing stands above the first
    // row to divide it from. Under an engine's analysis, as in the Colima test, the first row does
    // get a divider.
    EXPECT_FALSE(p.pane->machineList->entries[0].dividerAbove);
}

TEST_F(ContainerStoragePage, ALoneMachineWhoseSizeIsTheTilesDoesNotRepeatIt) {
    harness.service->setRunning(kColima, true);
    auto s = test::snapshotOf(kColima, *harness.clock);
    scan({machine(VirtualMachineProvider::colima, "default", "Running", 4 * GB)});
    harness.show(s);
    choose("engine:" + kColima.id());
    auto p = page();
    ASSERT_TRUE(p.pane->machineList);
    EXPECT_TRUE(p.pane->machineList->entries[0].dividerAbove);
    // The tile already says 4 GB and the single machine accounts for all of it, so the row leaves
    // the size out. Once a 1 GB machine joins, the tile's total is no longer any one machine's
    // size and the rows show theirs.
    EXPECT_FALSE(p.pane->machineList->entries[0].row.size);
    scan({machine(VirtualMachineProvider::colima, "default", "Running", 4 * GB),
          machine(VirtualMachineProvider::colima, "work", "Stopped", 1 * GB)});
    p = page();
    EXPECT_TRUE(p.pane->machineList->entries[0].row.size);
    EXPECT_EQ(p.pane->machineList->entries.size(), 2u);
}

TEST_F(ContainerStoragePage, ScanNotesPutTheMachineErrorFirst) {
    scan({machine(VirtualMachineProvider::lima, "old", "Stopped", GB)}, {"Could not read /a", "Could not read /b"});
    // This is a copy, so changing its identity leaves the scan's own entry as it was. Reviewing
    // the altered copy after the clock has moved on is refused, and that refusal is listed ahead
    // of the scan's issues, which keep their order.
    auto stale = vm().scan().value()->machines.front();
    stale.identity = "id";
    harness.clock->advance(900);
    vm().review(stale);
    EXPECT_EQ(page().scanNotes, (Strings{VirtualMachineRemoval::kRefused, "Could not read /a", "Could not read /b"}));
}

TEST_F(ContainerStoragePage, ChoosingAnotherEnginesTileWaitsForTheCleanupButMachineTilesDoNot) {
    scan({machine(VirtualMachineProvider::utm, "arch", "Stopped", GB)});
    analysed();
    // OrbStack needs a tile for this test to mean anything. Without one the choice below would be
    // ignored as an unknown ID, and the wait for the cleanup would go untested.
    harness.service->setRunning(kOrbStack, true);
    disk(kOrbStack, GB);
    refresh();
    model().analysis().setSelectedVolumes({"pgdata"});
    harness.service->hold("cleanup");
    model().cleanupJob().review();
    model().cleanupJob().execute(*model().activity().plan().value());
    choose("engine:" + kOrbStack.id());
    // Both the page's choice and the model's engine have to stay on Docker Desktop. If just one
    // moved, the pane would show one engine while the cleanup and the ticks belonged to another.
    EXPECT_EQ(state.selectedGroupID, std::optional<std::string>("engine:" + kDocker.id()));
    EXPECT_EQ(model().engineWatch().engine().value(), kDocker);
    // Showing a machine manager does not switch the model's engine, so it need not wait for the
    // cleanup.
    choose("vm:UTM");
    EXPECT_EQ(state.selectedGroupID, std::optional<std::string>("vm:UTM"));
    harness.service->release("cleanup");
    harness.settle();
    choose("no such tile");
    EXPECT_EQ(state.selectedGroupID, std::optional<std::string>("vm:UTM"));
}

TEST_F(ContainerStoragePage, ControlsCallTheModelsOrAskThePage) {
    disk(kRancher, 5 * GB);
    refresh();
    model().analysis().select(kRancher);
    const auto p = page();
    const auto show = p.pane->buttons.at(0).action;
    EXPECT_EQ(show.kind, Kind::showLeftover);
    // Revealing the file is completed inside `perform`, so nothing is left for the page. The two
    // calls further down return an effect instead: starting OrbStack needs a confirmation first,
    // and checking again is handed back to the page.
    EXPECT_EQ(perform(show, model(), state, harness.workspace), ContainerPageEffect::none);
    EXPECT_EQ(harness.workspace.revealed(), std::vector<std::vector<std::string>>{{"/disks/Rancher Desktop/data.img"}});
    EXPECT_EQ(perform({Kind::startOrbStack, {}}, model(), state, harness.workspace),
              ContainerPageEffect::confirmOrbStackStart);
    EXPECT_EQ(perform({Kind::checkAgain, {}}, model(), state, harness.workspace), ContainerPageEffect::checkAgain);
}

// ---- What showing the page sets going ----

class ContainerStoragePageShown : public ContainerStoragePage {
protected:
    std::shared_ptr<ContainerStoragePageReactions> reactions =
        std::make_shared<ContainerStoragePageReactions>(harness.model);
    // Calls are matched by text made of the operation and, for reads, the engine's name, as in
    // "readSnapshot OrbStack". A mistyped name would count zero, which matters in the tests that
    // expect no call.
    int count(const std::string& call) const { return harness.service->callCount(call); }
};

TEST_F(ContainerStoragePageShown, ShowingMeasuresScansWhenThereIsNoScanAndAnalysesWhenReady) {
    // No engine is selected here because OrbStack is the one the model starts with; running and
    // with a tile, it is read as soon as the page is shown.
    harness.service->setRunning(kOrbStack, true);
    harness.service->setReading(kOrbStack, test::snapshotOf(kOrbStack, *harness.clock));
    reactions->shown();
    harness.settle();
    EXPECT_EQ(harness.machines->scanFolders().size(), 1u);
    EXPECT_EQ(count("readSnapshot OrbStack"), 1);
    ASSERT_TRUE(model().analysis().snapshot().value());

    // Shown again with a scan: no new scan.
    reactions->hidden();
    reactions->shown();
    harness.settle();
    EXPECT_EQ(harness.machines->scanFolders().size(), 1u);
}

// On a computer where the engine the model starts with has no tile (no
// OrbStack on Linux), showing the page reads the engine of the tile it shows.
TEST_F(ContainerStoragePageShown, TheShownTilesEngineIsReadWhenTheFirstEngineHasNoTile) {
    const ContainerEngine system{"Docker Engine", "/var/run/docker.sock", {}};
    auto engines = ContainerEngine::allCases();
    engines.push_back(system);
    harness.service->setEngines(engines);
    harness.service->setRunning(system, true);
    harness.service->setReading(system, test::snapshotOf(system, *harness.clock));
    reactions->shown();
    harness.settle();
    // The starting engine has no tile on this computer, so showing the page moved the model to the
    // engine of the tile that is shown. Without that move the pane would wait for a read that
    // never comes.
    EXPECT_EQ(model().engineWatch().engine().value(), system);
    EXPECT_EQ(count("readSnapshot Docker Engine"), 1);
    ASSERT_TRUE(model().analysis().snapshot().value());
    // The person's choice stays: another engine with a tile is not replaced.
    harness.service->setRunning(kOrbStack, true);
    harness.service->setReading(kOrbStack, test::snapshotOf(kOrbStack, *harness.clock));
    model().analysis().select(kOrbStack);
    harness.settle();
    reactions->hidden();
    reactions->shown();
    harness.settle();
    EXPECT_EQ(model().engineWatch().engine().value(), kOrbStack);
}

TEST_F(ContainerStoragePageShown, HiddenWhileMeasuringNothingRunsAfter) {
    harness.service->setRunning(kOrbStack, true);
    harness.service->setReading(kOrbStack, test::snapshotOf(kOrbStack, *harness.clock));
    harness.service->hold("discoverEngines");
    reactions->shown();
    // Waits until the measuring is really blocked inside the call. Hiding earlier might come
    // before the work had begun, and the test would not cover a page hidden midway. After the
    // release, neither the scan nor the read that would follow may start.
    harness.service->waitUntilWaiting("discoverEngines");
    reactions->hidden();
    harness.service->release("discoverEngines");
    harness.settle();
    EXPECT_TRUE(harness.machines->scanFolders().empty());
    EXPECT_EQ(count("readSnapshot OrbStack"), 0);
}

TEST_F(ContainerStoragePageShown, OnlyChangesAfterShowingAnalyseAgain) {
    harness.service->setReading(kDocker, test::snapshotOf(kDocker, *harness.clock));
    reactions->shown();
    harness.settle();
    EXPECT_EQ(count("readSnapshot OrbStack") + count("readSnapshot Docker Desktop"), 0);  // nothing runs
    // The same values published again: nothing.
    model().analysis().clearTicks();
    harness.settle();
    EXPECT_EQ(count("readSnapshot Docker Desktop"), 0);
    // Docker Desktop starts answering: its availability changes, it is read once chosen.
    harness.service->setRunning(kDocker, true);
    model().engineWatch().refreshAvailability();
    harness.settle();
    model().analysis().select(kDocker);  // reads on its own
    harness.settle();
    // Exactly one read: the availability change and the choice of the engine must not each start
    // their own.
    EXPECT_EQ(count("readSnapshot Docker Desktop"), 1);
}

TEST_F(ContainerStoragePageShown, CheckAgainReadsOnlyTheShownRunningEngine) {
    scan({machine(VirtualMachineProvider::utm, "arch", "Stopped", GB)});
    analysed();
    reactions->shown();
    harness.settle();
    // Showing the page may already have made calls, so the record is emptied before counting.
    // Scans are kept separately by the machines fake and include the one from the setup, hence the
    // comparison with `scansBefore`.
    harness.service->clearCalls();
    const auto scansBefore = harness.machines->scanFolders().size();
    struct Case {
        const char* what;
        std::optional<ContainerEngine> shown;
        int reads;
    };
    for (const auto& c : {Case{"a machine tile", std::nullopt, 0}, Case{"another engine", kOrbStack, 0},
                          Case{"the selected engine, running", kDocker, 1}}) {
        SCOPED_TRACE(c.what);
        harness.service->clearCalls();
        // The shown engine is passed as a function, which holds its own copy of the value and so
        // does not depend on the loop variable.
        reactions->checkAgain([shown = c.shown] { return shown; });
        harness.settle();
        EXPECT_EQ(count("readSnapshot Docker Desktop"), c.reads);
        EXPECT_GE(count("discoverEngines"), 1);  // a read measures the disks again too
    }
    // Each of the three rounds scans the machines once, whichever tile is shown; just the engine
    // read depends on the tile.
    EXPECT_EQ(harness.machines->scanFolders().size(), scansBefore + 3);
    // A stopped engine reads nothing.
    harness.service->setRunning(kDocker, false);
    model().engineWatch().refreshAvailability();
    harness.settle();
    harness.service->clearCalls();
    reactions->checkAgain([] { return std::optional<ContainerEngine>(kDocker); });
    harness.settle();
    EXPECT_EQ(count("readSnapshot Docker Desktop"), 0);
}

// ---- The leftover disk review ----

TEST(LeftoverDiskReviewPresentation, ListsEachDiskWithItsFolderAndTheSum) {
    LeftoverDiskRemoval plan;
    plan.engine = kRancher;
    // The paths cover a file directly in the home folder, one deeper inside it, one outside it,
    // and one in a folder whose name merely begins like it. The sizes add up to 2 + 3 + 1 + 1 = 7
    // GB for the subtitle.
    plan.disks = {{"/home/ana/disk.img", 2 * GB},
                  {"/home/ana/Library/rd/lima/0/diffdisk", 3 * GB},
                  {"/srv/vm/data.raw", GB},
                  {"/home/anabel/disk.img", GB}};
    const auto p = LeftoverDiskReviewPresentation::make(plan, "/home/ana", false);
    EXPECT_EQ(p.title, "Move Rancher Desktop\u2019s disk to Trash?");
    EXPECT_EQ(p.subtitle, size(7 * GB) + " \u00b7 Rancher Desktop isn\u2019t installed");
    ASSERT_EQ(p.rows.size(), 4u);
    EXPECT_EQ(p.rows[0], (LeftoverDiskReviewPresentation::Row{"/home/ana/disk.img", "disk.img", "~", size(2 * GB)}));
    EXPECT_EQ(p.rows[1].folder, "~/Library/rd/lima/0");
    EXPECT_EQ(p.rows[1].fileName, "diffdisk");
    // The home folder is shortened to "~" only at a whole path component. Comparing plain prefixes
    // would turn `/home/anabel` into `~bel`, which names a different place.
    EXPECT_EQ(p.rows[2].folder, "/srv/vm");
    EXPECT_EQ(p.rows[3].folder, "/home/anabel");
    EXPECT_EQ(p.paragraph, "It holds the images, containers and volumes Rancher Desktop had. You can put it back from "
                           "the Trash; the space is freed when you empty it.");
    EXPECT_TRUE(p.confirmEnabled);
    // While work shows its status the model would drop the request: the button is off.
    EXPECT_FALSE(LeftoverDiskReviewPresentation::make(plan, "/home/ana", true).confirmEnabled);
}

}  // namespace
}  // namespace dravik
