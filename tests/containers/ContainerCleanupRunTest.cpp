// The reviewed container cleanup run on a fake engine: the Engine API from
// FakeEngineServer through real curl, docker commands from fake-docker
// through the real command runner, registry volumes read by real helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "MissingTool.h"
#include "Environment.h"
#include "FakeEngineServer.h"
#include "ManualClock.h"
#include "containers/RegistryListing.h"
#include "TempTree.h"
#include "containers/ContainerCleanupPlan.h"
#include "containers/ContainerCleanupReceipt.h"
#include "containers/ClockDriver.h"
#include "containers/ContainerStorageService.h"
#include "containers/FakeDockerHome.h"
#include "containers/LeftoverDiskRemoval.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/PastCleanupsPresentation.h"
#include "containers/RegistryFixture.h"
#include "containers/StoppedRegistryStore.h"
#include "core/json/JsonCoding.h"
#include "platform/SystemInfo.h"

namespace dravik {
namespace {

using Service = ContainerStorageService;
using Cleanup = ContainerReviewedCleanup;
using Control = OrbStackControl;
using State = ContainerServiceState;
using FakeJson = test::FakeDockerState::Json;
using Strings = std::vector<std::string>;

// Both paths are relative to the home folder. The fixture creates the socket and the disk file
// under the fake home at exactly these places.
const ContainerEngine kEngine{"Docker Desktop", ".docker/run/docker.sock", {"disk/Docker.raw"}};
// The progress texts are compared word for word, and some tests also use them as triggers: a
// change to the fake engine is made when a given text arrives.
const std::string kChecking = "Checking the engine and selected items\u2026";
const std::string kVolumes = "Deleting the reviewed volumes\u2026";
const std::string kImages = "Removing the reviewed unused Docker images\u2026";
const std::string kBuildCache = "Clearing the build cache\u2026";
const std::string kEmptySpace = "Returning empty space to your computer\u2026";

// Gives a full-length container id from a small number: 64 hexadecimal digits, padded with zeros,
// plus the terminator that makes the buffer 65. hexID(2) is 63 zeros and a 2.
std::string hexID(int n) {
    char text[65];
    std::snprintf(text, sizeof text, "%064x", n);
    return text;
}

FakeJson mountOf(const std::string& volume, const std::string& destination = "/data") {
    return FakeJson{{"Type", "volume"}, {"Name", volume}, {"Destination", destination}};
}

// The name carries the leading slash that the Engine API puts there; receipts list the container
// without it, so "/web" is reported as "web". The mounts tie a container to its volumes and decide
// whom a volume's removal affects.
FakeJson fakeContainer(int n, const std::string& name, const std::string& image, const std::string& imageName,
                       FakeJson mounts, const std::string& status = "running") {
    return FakeJson{{"id", hexID(n)},          {"name", name},     {"image", image},
                    {"imageName", imageName}, {"labels", FakeJson::object()}, {"mounts", std::move(mounts)},
                    {"status", status},       {"restartPolicy", "always"},    {"logType", "json-file"},
                    {"logOptions", FakeJson::object()}};
}

// Everything a run reports, gathered on the run's thread.
struct RunLog {
    // Guards the two lists, which the run's thread fills through the callbacks.
    std::mutex mutex;
    Strings progress;
    std::vector<ContainerCleanupReceipt> checkpoints;
    // A test's hook for acting at a given step. It runs inside the progress callback, so the run
    // doesn't go on until it returns.
    std::function<void(const std::string&)> onProgress;

    // The callback keeps a pointer to this log, so the log has to outlive the run it is passed to.
    Service::ProgressCallback progressCallback() {
        return [this](const std::string& text) {
            {
                // Held for the append alone. The hook below runs without it, so it can take locks
                // of its own or rewrite the fake engine's state.
                std::lock_guard lock(mutex);
                progress.push_back(text);
            }
            if (onProgress) onProgress(text);
        };
    }
    Service::CheckpointCallback checkpointCallback() {
        return [this](const ContainerCleanupReceipt& receipt) {
            std::lock_guard lock(mutex);
            checkpoints.push_back(receipt);
        };
    }
};

template <class T>
bool startsWith(const std::vector<T>& list, const std::vector<T>& prefix) {
    // The size is compared first because std::equal with one end iterator would otherwise read
    // past a list shorter than the prefix.
    return list.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), list.begin());
}

// `later` holds everything `earlier` holds: a receipt only grows.
void expectGrows(const ContainerCleanupReceipt& earlier, const ContainerCleanupReceipt& later) {
    // These three are settled when the run starts. The rest may be added to, but what an earlier
    // receipt states must stay as it was.
    EXPECT_EQ(later.id, earlier.id);
    EXPECT_EQ(later.date, earlier.date);
    EXPECT_EQ(later.beforeAllocated, earlier.beforeAllocated);
    EXPECT_TRUE(startsWith(later.removedRepositories, earlier.removedRepositories));
    EXPECT_GE(later.removedImageCount, earlier.removedImageCount);
    EXPECT_GE(later.deletedManifestCount, earlier.deletedManifestCount);
    // A flag the earlier receipt leaves unset isn't compared, so a step may set it later; once set
    // it may not change.
    if (earlier.clearedBuildCache) { EXPECT_EQ(later.clearedBuildCache, earlier.clearedBuildCache); }
    if (earlier.returnedEmptySpace) { EXPECT_EQ(later.returnedEmptySpace, earlier.returnedEmptySpace); }
    // An unset list means the step had removed nothing yet. When the earlier receipt has the list,
    // the later one must still have it, with the same entries in the same order at its start.
    if (earlier.removedVolumes) {
        EXPECT_TRUE(later.removedVolumes && startsWith(*later.removedVolumes, *earlier.removedVolumes));
    }
    if (earlier.removedContainers) {
        EXPECT_TRUE(later.removedContainers && startsWith(*later.removedContainers, *earlier.removedContainers));
    }
    EXPECT_TRUE(startsWith(later.issues, earlier.issues));
}

class ContainerCleanupRun : public ::testing::Test {
protected:
    // The order matters: the folder of the socket has to exist before the server listens in it,
    // and the service comes last, when the fake docker, the disk file and both routes are in
    // place.
    ContainerCleanupRun() : home(FAKE_DOCKER) {
        environment.set("TMPDIR", tree.makeDir("tmp"));
        std::filesystem::create_directories(home.home() + "/.docker/run");
        std::filesystem::create_directories(home.home() + "/disk");
        // Real bytes are written instead of just setting a length, so the file takes up space on
        // disk and the allocated size has something to measure.
        std::ofstream(home.home() + "/disk/Docker.raw") << std::string(64 * 1024, 'd');
        server.emplace(home.home() + "/" + kEngine.socketLocation);
        server->routeFrom("GET", "/info", [this] {
            std::function<void()> gate;
            {
                std::lock_guard lock(m_gateMutex);
                // Taking the gate out while exchanging it for an empty one makes it work once: the
                // next request for the engine's information passes straight through.
                gate = std::exchange(m_infoGate, {});
            }
            // Called outside the lock, since a gate may block for as long as a test likes and
            // holdNextInfo needs the same mutex.
            if (gate) gate();
            // The state is read after the gate, so the answer reflects what changed while the
            // request was held.
            return std::pair{200, home.state().info()};
        });
        server->routeFrom("GET", "/system/df", [this] {
            // Read per request, so a test can let the analysis succeed and make the disk usage
            // fail for the run that follows.
            if (home.state().read().value("dfFails", false)) return std::pair{500, std::string(R"({"message":"disk usage failed"})")};
            return std::pair{200, home.state().systemDf()};
        });
        Service::Tools tools;
        tools.dockerPath = home.docker();
        // The empty Trash mover is enough for the cleanup tests; the test that moves a leftover
        // disk replaces the whole service with one that has a mover.
        service = std::make_unique<Service>(std::make_shared<LocalContainerCommandRunner>(), home.home(), tools,
                                            Service::TrashMover{}, store, clock);
    }

    void SetUp() override {
        // Checked in SetUp because a skip there also keeps the test body from running on a machine
        // without the tools.
        if (::access("/usr/bin/curl", X_OK) != 0) DRAVIK_SKIP_MISSING_TOOL() << "curl is not installed (scripts/setup.sh installs it)";
        if (::access("/usr/bin/busybox", X_OK) != 0) DRAVIK_SKIP_MISSING_TOOL() << "busybox is not installed (scripts/setup.sh installs it)";
    }

    // The engine of most tests: a running web container on a labelled
    // volume, its image, two unused images, build cache, and a trim helper
    // that succeeds; the helper image is not there.
    void fixtureEngine() {
        FakeJson state = test::FakeDockerState::emptyState();
        // The engine's identity. A run compares it with the one in the plan, and changing it is
        // how a test plays a restarted engine.
        state["daemonID"] = "DAEMON:FIXTURE";
        state["containers"] = FakeJson::array({fakeContainer(1, "/web", test::digest(11), "web:1",
                                                             FakeJson::array({mountOf("appdata")}))});
        state["volumes"] = FakeJson::array({FakeJson{{"name", "appdata"}, {"size", 4000},
                                                     {"createdAt", "2026-03-01T10:00:00Z"}, {"labels", {{"app", "web"}}}}});
        // Image 11 belongs to the web container, so a plan that includes images picks up just 12,
        // which has two tags, and 13, whose tags are null. Several counts of 2 below rest on this.
        state["images"] = FakeJson::array({
            FakeJson{{"id", test::digest(11)}, {"tags", {"web:1"}}, {"size", 9000}},
            FakeJson{{"id", test::digest(12)}, {"tags", {"old:1", "old:latest"}}, {"size", 7000}},
            FakeJson{{"id", test::digest(13)}, {"tags", nullptr}, {"size", 5000}},
        });
        state["buildCache"] = FakeJson::array({FakeJson{{"Size", 3000}}});
        // Matches containers by the start of their name, as the trim helper's full name isn't
        // fixed. Exit code 0 makes the trim count as done.
        state["onStartNamed"] = {{"tessik-trim-", {{"status", "exited"}, {"exitCode", 0}}}};
        // Writes the whole state, so a loop that calls fixtureEngine for each row starts again
        // from the same engine, with the earlier row's changes and scripts gone.
        home.state().write(state);
    }
    // A registry "/registry" on the volume "regdata" with two repositories.
    void addRegistry() {
        // Call it after fixtureEngine, which would overwrite what is added here. The registry is
        // appended behind the web container, so tests reach it as containers[1], and it is picked
        // by hexID(2).
        const std::string folder = test::registryVolume(tree, "regdata", 300, 2, 900);
        setState([&](FakeJson& state) {
            state["containers"].push_back(fakeContainer(2, "/registry", test::digest(20), "registry:2",
                                                        FakeJson::array({mountOf("regdata", "/var/lib/registry")})));
            state["volumes"].push_back(FakeJson{{"name", "regdata"}, {"size", 2000}, {"folder", folder}});
            state["images"].push_back(FakeJson{{"id", test::digest(20)}, {"tags", {"registry:2"}}, {"size", 100}});
        });
    }
    // Rewrites just what the change touches and keeps the rest. It may also be called from a
    // progress hook, in the middle of a run.
    void setState(const std::function<void(FakeJson&)>& change) {
        FakeJson state = home.state().read();
        change(state);
        home.state().write(state);
    }
    ContainerStorageSnapshot analyze() { return service->readSnapshot(kEngine, {}); }
    // Returning empty space is on in each plan made here, without a known amount. That is why runs
    // which get through end with the trim step, even when nothing else is picked.
    ContainerCleanupPlan planOf(const ContainerStorageSnapshot& snapshot,
                                const std::map<std::string, std::set<std::string>>& repositories, bool images,
                                bool buildCache, const std::set<std::string>& volumes) {
        return ContainerCleanupPlan(snapshot, repositories, images, buildCache, volumes, true, 0, clock);
    }
    ContainerCleanupReceipt run(const ContainerCleanupPlan& plan, RunLog& log) {
        return service->cleanup(plan, log.progressCallback(), log.checkpointCallback());
    }
    // Taken before a run, this serves as a mark: commandLines(mark) then gives just the commands
    // sent since.
    std::size_t commandCount() const { return home.state().log().size(); }
    // The disk file keeps its contents in these tests, so the sizes before and after a run can
    // both be compared with a fresh measurement.
    std::optional<std::int64_t> diskBytes() { return service->allocatedBytes(kEngine); }
    // Holds just the next request for the engine's information, on the server's side, which stops
    // a run at its first look at the engine's identity.
    void holdNextInfo(std::function<void()> gate) {
        std::lock_guard lock(m_gateMutex);
        m_infoGate = std::move(gate);
    }

    // Declared first because the environment guard takes its root; members go in reverse order, so
    // the tree also outlasts everything that keeps files in it.
    test::TempTree tree;
    test::EnvironmentGuard environment{tree.root()};
    test::FakeDockerHome home;

private:
    // Before the server: its thread reads them until the server is gone.
    std::mutex m_gateMutex;
    std::function<void()> m_infoGate;

protected:
    // Optional so that the constructor can create the folders first, and so that a test can take
    // the engine away in the middle of a run with reset.
    std::optional<test::FakeEngineServer> server;
    StoppedRegistryStore store{nullptr};
    test::ManualClock clock;
    // Held by pointer because one test swaps in a service with a Trash mover.
    std::unique_ptr<Service> service;
};

std::string fixturePath(const std::string& name) { return std::string(DRAVIK_TEST_DIR) + "/fixtures/" + name; }

TEST_F(ContainerCleanupRun, AFullRunOnTheFixtureEngine) {
    ASSERT_TRUE(test::RegistryFixture::installed()) << "scripts/setup.sh installs docker-registry";
    fixtureEngine();
    // A running registry with three images pushed by the real registry.
    test::RegistryFixture registry(tree.path("volumes/regdata"));
    registry.start();
    // The app and web images have one layer in common and tools stands alone. Deleting app and
    // tools must free the layers they alone use and leave the shared one, which the kept web image
    // needs.
    const auto app = registry.push("app", "1", {"app layer", "shared layer"});
    const auto web = registry.push("web", "latest", {"web layer", "shared layer"});
    const auto tools = registry.push("tools", "v1", {"tools layer"});
    // The real registry is used just to fill the volume. From here on the fake container stands
    // for it on the same folder.
    registry.stop();
    setState([&](FakeJson& state) {
        FakeJson container = fakeContainer(2, "/registry", test::digest(20), "registry:2",
                                           FakeJson::array({mountOf("regdata", "/var/lib/registry")}));
        container["startsRunning"] = true;
        state["containers"].push_back(container);
        state["volumes"].push_back(FakeJson{{"name", "regdata"}, {"size", 4096}, {"folder", registry.folder()}});
    });
    // Picks something for each kind of step, so the run passes through the registry, the volume,
    // the images, the build cache and the empty space in that order.
    const ContainerCleanupPlan plan = planOf(analyze(), {{hexID(2), {"app", "tools"}}}, true, true, {"appdata"});
    // The web image isn't among them: its container still existed at the analysis. The run removes
    // that container along with its volume, yet the image stays, as it was never reviewed.
    ASSERT_EQ(plan.images().size(), 2u);
    RunLog log;
    ContainerCleanupReceipt receipt;
    {
        // Something has to move the manual clock while the run waits for the registry. The scope
        // ends the driver before the checks below read the clock.
        test::ClockDriver driver(clock);  // the registry's readiness waits
        receipt = run(plan, log);
    }

    EXPECT_EQ(log.progress, (Strings{kChecking, "Removing selected versions from /registry\u2026", kVolumes, kImages,
                                     kBuildCache, kEmptySpace}));
    // One checkpoint for the verification and one per confirmed change:
    // two manifests and the registry's end, a container, a volume, two
    // images, the build cache, the empty space.
    ASSERT_EQ(log.checkpoints.size(), 10u);
    // Comparing neighbours is enough, since growing from one to the next carries over the whole
    // list; the final receipt is then compared with the last checkpoint.
    for (std::size_t i = 1; i < log.checkpoints.size(); ++i) {
        SCOPED_TRACE(i);
        expectGrows(log.checkpoints[i - 1], log.checkpoints[i]);
    }
    expectGrows(log.checkpoints.back(), receipt);
    // The first checkpoint follows the verification, before anything is deleted, so the list is
    // unset and not empty.
    EXPECT_EQ(log.checkpoints.front().removedVolumes, std::nullopt);

    EXPECT_EQ(receipt.beforeAllocated, diskBytes());
    EXPECT_EQ(receipt.afterAllocated, diskBytes());
    EXPECT_EQ(receipt.date, clock.now());
    // The id, the date and the two disk sizes belong to this run or this machine, so they are
    // taken out before the comparison with the stored file. The sizes and the date are checked
    // directly above.
    Json actual = json::encode(receipt);
    actual.erase("id");
    actual.erase("date");
    actual.erase("beforeAllocated");
    actual.erase("afterAllocated");
    // With this variable set, the stored file is written from the actual receipt and then read
    // back, so the comparison passes by itself. Look over the changed file before keeping it.
    if (std::getenv("DRAVIK_WRITE_EXPECTED")) std::ofstream(fixturePath("expected-cleanup-receipt.json")) << actual.dump(2) << "\n";
    std::ifstream in(fixturePath("expected-cleanup-receipt.json"));
    ASSERT_TRUE(in) << "no expected-cleanup-receipt.json";
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, json::parse(expected.str())) << actual.dump(2);

    // The engine afterwards: only the web image is left, the build cache
    // is empty and no helper stayed; the pulled helper image went again.
    // The registry runs again and serves the kept repository only.
    const FakeJson state = home.state().read();
    ASSERT_EQ(state["containers"].size(), 1u);
    EXPECT_EQ(state["containers"][0]["name"], "/registry");
    EXPECT_EQ(state["containers"][0]["status"], "running");
    ASSERT_EQ(state["volumes"].size(), 1u);
    EXPECT_EQ(state["volumes"][0]["name"], "regdata");
    // Layer 0 is the one no other image uses, for app as for tools, so the blob has to be gone
    // from the volume and not just unlinked from its repository.
    EXPECT_FALSE(std::filesystem::exists(registry.blobPath(app.layers[0])));
    EXPECT_FALSE(std::filesystem::exists(registry.blobPath(tools.layers[0])));
    EXPECT_TRUE(std::filesystem::exists(registry.blobPath(web.layers[1])));  // shared with the kept web
    // Starts the real registry on the folder the cleanup worked on, so the check also covers
    // whether a registry can still read what is left.
    registry.start();
    EXPECT_EQ(registry.status("GET", "/v2/web/manifests/" + web.manifest), "200");
    EXPECT_EQ(registry.status("GET", "/v2/app/manifests/" + app.manifest), "404");
    registry.stop();
    // A registry is remembered here while it is stopped for a cleanup, so that it can be restored
    // later. Empty means that none was left waiting.
    EXPECT_TRUE(store.registries().empty());
    ASSERT_EQ(state["images"].size(), 1u);
    EXPECT_EQ(state["images"][0]["id"], test::digest(11));
    EXPECT_TRUE(state["buildCache"].empty());
    EXPECT_FALSE(service->cleaning());
}

TEST_F(ContainerCleanupRun, ThePlansAgeByTheWallClock) {
    fixtureEngine();
    struct Row {
        const char* what;
        double age;  // seconds since the analysis at the run
        bool expired;
    };
    // The limit is reached at exactly 900 seconds. A negative age, which a clock set back would
    // give, doesn't count as expired.
    const std::vector<Row> rows{{"900 seconds", 900, true}, {"899 seconds", 899, false}, {"in the future", -3600, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const ContainerStorageSnapshot snapshot = analyze();
        const ContainerCleanupPlan plan = planOf(snapshot, {}, false, false, {});  // only empty space
        // Moved after the plan is built, so the run finds a plan whose analysis is exactly this
        // old.
        clock.setNow(snapshot.date + row.age);
        const std::size_t before = commandCount();
        const std::size_t requests = server->requests().size();
        RunLog log;
        const ContainerCleanupReceipt receipt = run(plan, log);
        // The sizes are measured even for an expired plan, so its receipt is complete apart from
        // the refused work.
        EXPECT_EQ(receipt.afterAllocated, diskBytes());
        EXPECT_EQ(receipt.beforeAllocated, diskBytes());
        if (row.expired) {
            EXPECT_EQ(receipt.issues, Strings{"The plan expired. Analyze again."});
            // An expired plan is turned down before the first progress text: no checkpoint, no
            // docker command and no request to the engine.
            EXPECT_TRUE(log.progress.empty() && log.checkpoints.empty());
            EXPECT_EQ(commandCount(), before);
            EXPECT_EQ(server->requests().size(), requests);
            continue;
        }
        // Only empty space: the verification, a checkpoint, the trim, a
        // second checkpoint.
        EXPECT_EQ(receipt.issues, Strings{});
        EXPECT_EQ(log.progress, (Strings{kChecking, kEmptySpace}));
        ASSERT_EQ(log.checkpoints.size(), 2u);
        // The flag is an optional, and this holds while it is unset. The second checkpoint then
        // carries true.
        EXPECT_FALSE(log.checkpoints[0].returnedEmptySpace);
        EXPECT_EQ(log.checkpoints[1].returnedEmptySpace, true);
        EXPECT_EQ(receipt.returnedEmptySpace, true);
        EXPECT_FALSE(receipt.removedVolumes || receipt.removedContainers || receipt.clearedBuildCache);
        int helpers = 0;
        // Each match adds 1, because the comparison's bool converts to a number. One helper shows
        // that the trim was neither left out nor repeated.
        for (const auto& line : home.state().commandLines(before)) helpers += line.starts_with("create --name tessik-trim-");
        EXPECT_EQ(helpers, 1);
        // Puts the clock back, so the next row's analysis gets the same date and its age is
        // counted from there.
        clock.setNow(snapshot.date);
    }
}

TEST_F(ContainerCleanupRun, OneRunAtATimeAndWhatRefusesMeanwhile) {
    fixtureEngine();
    const ContainerCleanupPlan plan = planOf(analyze(), {}, false, false, {});
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false;
    // Runs on the server's thread. It reports that the first run has arrived and then keeps that
    // request unanswered, so the run stays busy until the test releases it.
    holdNextInfo([&] {
        std::unique_lock lock(mutex);
        held = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
    });
    RunLog firstLog;
    ContainerCleanupReceipt first;
    std::jthread firstRun([&] { first = run(plan, firstLog); });
    {
        // Without this wait the second run could start first and be the one that goes ahead.
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return held; });
    }
    // The first run waits for the engine's identity at the gate.
    const std::size_t before = commandCount();
    RunLog secondLog;
    const ContainerCleanupReceipt second = run(plan, secondLog);
    EXPECT_EQ(second.issues, Strings{Cleanup::kAnotherCleanup});
    // A refused run measures the size before and leaves the size after unset, unlike an expired
    // plan, which fills in both.
    EXPECT_EQ(second.afterAllocated, std::nullopt);
    EXPECT_EQ(second.beforeAllocated, diskBytes());
    // The refused attempt gets an id of its own instead of the plan's, so its receipt can't be
    // taken for that of the run still going on.
    EXPECT_NE(second.id, plan.id());
    EXPECT_TRUE(secondLog.progress.empty() && secondLog.checkpoints.empty());
    EXPECT_TRUE(service->cleaning());

    // Turns a refusal into its message. A call that goes through gives the text "no refusal", so
    // the comparison fails with a readable reason.
    const auto refusal = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const ContainerStorageError& error) {
            return error.message();
        }
        return std::string("no refusal");
    };
    EXPECT_EQ(refusal([&] { service->reader().analyze(kEngine, {}); }), State::kWaitForCleanup);
    // Put into the store by hand, as the restore below needs a remembered registry to be asked
    // for.
    store.remember(StoppedRegistry{kEngine.socketLocation, "DAEMON:FIXTURE", hexID(2), "registry", "always", true});
    EXPECT_EQ(refusal([&] { service->restoreRegistry(store.registries().front(), kEngine, {}); }),
              State::kWaitForCleanup);
    EXPECT_EQ(refusal([&] { service->startOrbStack({}); }), Control::kWaitBeforeStart);
    LeftoverDiskRemoval leftover;
    leftover.engine = kEngine;
    leftover.disks = service->allocatedLocations(kEngine);
    // This call reports the refusal as an issue in its outcome, where the calls above throw.
    EXPECT_EQ(service->trashLeftoverDisks(leftover, {}),
              (LeftoverDiskOutcome{{}, {State::kWaitForCleanup}, {}}));
    // Questions that change nothing are still answered during a run.
    EXPECT_TRUE(service->acceptsConnections(kEngine));
    EXPECT_EQ(service->allocatedLocations(kEngine).size(), 1u);
    EXPECT_EQ(commandCount(), before);  // no engine command was sent

    {
        // Set under the mutex the gate waits with, so the wake-up can't fall between its check and
        // its sleep.
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    // Joined before the receipt and the log are read, since the other thread writes both.
    firstRun.join();
    EXPECT_EQ(first.issues, Strings{});
    EXPECT_EQ(first.returnedEmptySpace, true);
    EXPECT_EQ(first.afterAllocated, diskBytes());
    EXPECT_EQ(firstLog.progress, (Strings{kChecking, kEmptySpace}));
    EXPECT_EQ(firstLog.checkpoints.size(), 2u);
    EXPECT_FALSE(service->cleaning());
}

// A leftover move holds the service throughout: a run asked for while the
// Trash mover works reports its first step only after the move returned.
TEST_F(ContainerCleanupRun, ARunAskedForDuringALeftoverMoveStartsOnlyAfterIt) {
    fixtureEngine();
    // Made through the fixture's service and run by its replacement below; the plan isn't tied to
    // the service that read its snapshot.
    const ContainerCleanupPlan plan = planOf(analyze(), {}, false, false, {});
    // Nothing listens on this socket, which is what makes the disk file under it a leftover.
    const ContainerEngine gone{"Gone Engine", ".gone/run/docker.sock", {"gone/Gone.raw"}};
    std::filesystem::create_directories(home.home() + "/gone");
    std::filesystem::create_directories(home.home() + "/trash");
    std::ofstream(home.home() + "/gone/Gone.raw") << "disk";

    std::mutex mutex;
    std::condition_variable changed;
    Strings events;
    RunLog log;
    // Steps of the run and the end of the move go into one list under one mutex, so their order in
    // the list is the order in which they happened.
    log.onProgress = [&](const std::string& step) {
        std::lock_guard lock(mutex);
        events.push_back(step);
        changed.notify_all();
    };
    std::jthread run;
    ContainerCleanupReceipt receipt;
    // Asks for the cleanup from inside the move, the one moment when the service is certain to be
    // in the middle of it.
    const Service::TrashMover mover = [&](const std::string& path) {
        run = std::jthread([&] { receipt = service->cleanup(plan, log.progressCallback(), log.checkpointCallback()); });
        {
            // A run that did not wait for the move would report its first step here.
            std::unique_lock lock(mutex);
            // The wait is expected to run out, so this test takes about two seconds. It ends early
            // just when the run reports a step too soon, which then stands ahead of "moved" in the
            // list.
            changed.wait_for(lock, std::chrono::seconds(2), [&] { return !events.empty(); });
            events.push_back("moved");
        }
        const std::string landed = home.home() + "/trash/Gone.raw";
        std::filesystem::rename(path, landed);
        return landed;
    };
    Service::Tools tools;
    tools.dockerPath = home.docker();
    // Replaced once the mover exists. Until here the fixture's own service has done the analysis.
    service = std::make_unique<Service>(std::make_shared<LocalContainerCommandRunner>(), home.home(), tools, mover,
                                        store, clock);

    const LeftoverDiskOutcome outcome = service->trashLeftoverDisks(service->leftoverDisks(gone, {}), {});
    // The run can finish only after the move has let go of the service, and the receipt may be
    // read once the thread has ended.
    run.join();
    EXPECT_EQ(outcome.issues, Strings{});
    EXPECT_EQ(outcome.moved.size(), 1u);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "moved");
    EXPECT_EQ(events[1], kChecking);
    EXPECT_EQ(receipt.issues, Strings{});
}

TEST_F(ContainerCleanupRun, ARestartStopsTheRunAtTheNextCheck) {
    struct Row {
        const char* what;
        std::string restartAt;  // the progress text after which the engine restarts
        Strings removedContainers, removedVolumes;
        Strings progress;
    };
    // In the first row the engine changes before the verification, so nothing is touched. In the
    // second it changes as the images' turn comes, when the web container and its volume are
    // already gone and have to stay on the receipt.
    const std::vector<Row> rows{
        {"before the verification", kChecking, {}, {}, {kChecking}},
        {"before the images", kImages, {"web"}, {"appdata"}, {kChecking, kVolumes, kImages}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fixtureEngine();
        const ContainerCleanupPlan plan = planOf(analyze(), {}, true, true, {"appdata"});
        RunLog log;
        log.onProgress = [&](const std::string& text) {
            // The hook runs before the callback returns, so the new identity is in place when the
            // announced step looks at the engine.
            if (text == row.restartAt) setState([](FakeJson& s) { s["daemonID"] = "DAEMON:RESTARTED"; });
        };
        const ContainerCleanupReceipt receipt = run(plan, log);
        EXPECT_EQ(log.progress, row.progress);
        ASSERT_FALSE(receipt.issues.empty());
        EXPECT_EQ(receipt.issues.back(), "The engine changed. Analyze again before cleanup.");
        // One line for the whole run: the images, the build cache and the empty space that were
        // not reached add no issues of their own.
        EXPECT_EQ(receipt.issues.size(), 1u);
        if (row.removedVolumes.empty()) {
            EXPECT_FALSE(receipt.removedVolumes || receipt.removedContainers);
            // The first checkpoint comes after a passed verification, so a restart before it
            // leaves none.
            EXPECT_TRUE(log.checkpoints.empty());
        } else {
            EXPECT_EQ(receipt.removedContainers, row.removedContainers);
            EXPECT_EQ(receipt.removedVolumes, row.removedVolumes);
            EXPECT_EQ(log.checkpoints.size(), 3u);  // the verification, the container, the volume
        }
        EXPECT_EQ(receipt.removedImageCount, 0);
        EXPECT_FALSE(receipt.clearedBuildCache || receipt.returnedEmptySpace);  // absent, never false
        EXPECT_EQ(receipt.afterAllocated, diskBytes());
        EXPECT_FALSE(service->cleaning());
    }
}

TEST_F(ContainerCleanupRun, EachReviewedImageIsCheckedAgain) {
    fixtureEngine();
    setState([](FakeJson& s) {
        // Five more unused images, one for each way in which a reviewed image can fail its second
        // check or its removal.
        for (int n : {14, 15, 16, 17, 18})
            s["images"].push_back(FakeJson{{"id", test::digest(n)}, {"tags", {"img" + std::to_string(n) + ":1"}}, {"size", 10}});
    });
    ContainerStorageSnapshot snapshot = analyze();
    // Exists just in the snapshot and not in the engine, so the run finds it missing.
    snapshot.images.push_back(ContainerImage{"sha256:SHORT", {"short:1"}, 10, 0, std::nullopt});
    const ContainerCleanupPlan plan = planOf(snapshot, {}, true, false, {});
    // Images 12 and 13 of the fixture, the five added here and the one that exists in the snapshot
    // alone.
    ASSERT_EQ(plan.images().size(), 8u);
    // After the review: 14 gets a user, 15 a new tag, 16 goes, 17's tags
    // cannot be read, 18's removal fails; 12 and 13 go as reviewed.
    setState([](FakeJson& s) {
        // The container has exited and still counts as a user of the image.
        s["containers"].push_back(fakeContainer(3, "/job", test::digest(14), "img14:1", FakeJson::array(), "exited"));
        for (auto& image : s["images"]) {
            if (image["id"] == test::digest(15)) image["tags"].push_back("img15:new");
        }
        auto& images = s["images"];
        for (auto it = images.begin(); it != images.end(); ++it)
            if ((*it)["id"] == test::digest(16)) {
                // The break has to follow at once, since erasing an element makes the loop's
                // iterator invalid.
                images.erase(it);
                break;
            }
        // A scripted answer replaces the fake's own for exactly these arguments, so the failure
        // hits image 17 and the other images are inspected as usual.
        s["scripts"].push_back(FakeJson{{"argv", {"image", "inspect", "--format", Cleanup::kImageReferencesTemplate, test::digest(17)}},
                                        {"status", 1}, {"output", "Error: unreadable"}});
        s["scripts"].push_back(FakeJson{{"argv", {"image", "rm", test::digest(18)}}, {"status", 1},
                                        {"output", "Error response from daemon: conflict\n"}});
    });
    RunLog log;
    const ContainerCleanupReceipt receipt = run(plan, log);
    EXPECT_EQ(receipt.removedImageCount, 2);
    // The issues come in the order of the plan, and each names the image by its first tag. An
    // image whose tags can't be read is treated like one that was retagged: it is kept.
    EXPECT_EQ(receipt.issues, (Strings{
                                  "An image is now in use or missing and was skipped: img14:1",
                                  "An image was tagged or changed since the review and was skipped: img15:1",
                                  "An image is now in use or missing and was skipped: img16:1",
                                  "An image was tagged or changed since the review and was skipped: img17:1",
                                  "Image kept: img18:1. Error response from daemon: conflict",
                                  "An image is now in use or missing and was skipped: short:1",
                              }));
    EXPECT_EQ(log.checkpoints.size(), 4u);  // the verification, two images, the empty space
    EXPECT_EQ(receipt.returnedEmptySpace, true);
    int removals = 0;
    // Counts removals by ID. Image 12 loses one tag by name before that, and such a command
    // doesn't start with this text.
    for (const auto& line : home.state().commandLines(0)) removals += line.starts_with("image rm sha256:");
    EXPECT_EQ(removals, 3);  // 12 after its first tag, 13, and the failing 18
}

TEST_F(ContainerCleanupRun, AFailedDiskUsageEndsTheRunAndFailedStepsDoNot) {
    fixtureEngine();
    {
        const ContainerCleanupPlan plan = planOf(analyze(), {}, true, true, {});
        // Set after the analysis, so the plan is valid and the verification passes; the run meets
        // the failure once the images' turn has come.
        setState([](FakeJson& s) { s["dfFails"] = true; });
        RunLog log;
        const ContainerCleanupReceipt receipt = run(plan, log);
        EXPECT_EQ(receipt.issues, Strings{"Docker Desktop answered with an error: disk usage failed"});
        EXPECT_EQ(log.progress, (Strings{kChecking, kImages}));
        // Neither step was reached, as the run ended at the images. The size after it is still
        // measured.
        EXPECT_FALSE(receipt.clearedBuildCache || receipt.returnedEmptySpace);
        EXPECT_EQ(receipt.afterAllocated, diskBytes());
    }
    // A failed prune and a failed trim are issue lines; the flags stay absent.
    setState([](FakeJson& s) {
        s["dfFails"] = false;
        s["onStartNamed"] = {{"tessik-trim-", {{"status", "exited"}, {"exitCode", 1}, {"log", ""}}}};
    });
    const ContainerCleanupPlan plan = planOf(analyze(), {}, false, true, {});
    setState([](FakeJson& s) {
        // Scripted after the plan is made, so the analysis isn't affected. The failure text goes
        // at the end of the issue line.
        s["scripts"].push_back(
            FakeJson{{"argv", {"builder", "prune", "--all", "--force"}}, {"status", 1}, {"output", "prune failed"}});
    });
    RunLog log;
    const ContainerCleanupReceipt receipt = run(plan, log);
    EXPECT_EQ(receipt.issues,
              (Strings{"The build cache may be only partly cleared. Analyze again to see what remains. prune failed",
                       "Empty space wasn\u2019t returned to your computer. Docker Desktop didn\u2019t accept the trim."}));
    EXPECT_EQ(log.progress, (Strings{kChecking, kBuildCache, kEmptySpace}));
    // Three although neither change succeeded: besides the verification, the failed prune and the
    // failed trim are handed over as well, so their issue lines aren't lost if the run is cut
    // short.
    EXPECT_EQ(log.checkpoints.size(), 3u);
    EXPECT_FALSE(receipt.clearedBuildCache || receipt.returnedEmptySpace);
}

TEST_F(ContainerCleanupRun, TheVerificationRefusesAChangedRegistryOrVolume) {
    struct Row {
        const char* what;
        // Applied between the review and the run, which is the gap the verification has to cover.
        std::function<void()> change;
        std::string expected;
    };
    const std::vector<Row> rows{
        {"a registry replaced (another image)",
         [this] { setState([](FakeJson& s) { s["containers"][1]["image"] = test::digest(21); }); },
         "A selected registry was replaced or its volume changed. Analyze again."},
        {"a registry removed", [this] { setState([](FakeJson& s) { s["containers"].erase(1); }); },
         "A selected registry was replaced or its volume changed. Analyze again."},
        {"a paused registry",
         [this] { setState([](FakeJson& s) { s["containers"][1]["status"] = "paused"; }); },
         "Unpause the selected registry in Docker Desktop, then analyze again."},
        {"the registry volume also mounted by /db and /web",
         [this] {
             // Adds one stopped and one running container on the volume. Both must be named with
             // their state, because even a stopped one blocks the cleanup.
             setState([](FakeJson& s) {
                 s["containers"].push_back(fakeContainer(4, "/db", test::digest(11), "web:1",
                                                         FakeJson::array({mountOf("regdata", "/backup")}), "exited"));
                 s["containers"].push_back(fakeContainer(5, "/web2", test::digest(11), "web:1",
                                                         FakeJson::array({mountOf("regdata", "/srv")})));
             });
         },
         "Another container also uses this registry volume: db (stopped), web2 (running). Cleanup needs the volume to "
         "itself, even when the other container is stopped. Remove that container in Docker Desktop, then analyze again."},
        {"a running leftover registry helper on the volume",
         [this] {
             setState([](FakeJson& s) {
                 // With the name and label of one of the application's own helpers, the container
                 // gets a message of its own instead of the one about other containers.
                 FakeJson helper = fakeContainer(6, "/tessik-registry-0a1b2c3d", test::digest(20), "registry:2",
                                                 FakeJson::array({mountOf("regdata", "/var/lib/registry")}));
                 helper["labels"] = {{"com.tessik.container-helper", "true"}};
                 s["containers"].push_back(helper);
             });
         },
         "Dravik\u2019s helper tessik-registry-0a1b2c3d, left by an interrupted run, still uses this registry volume. "
         "Remove it in Docker Desktop, then analyze again."},
        {"a registry that changed since the analysis",
         [this] {
             // A new blob at the place where a registry keeps it, in a folder named after the
             // first two digits of its digest. The containers are unchanged, so just a second look
             // at the volume can notice it.
             const std::string hex = test::hexDigest(999);
             tree.writeFile("volumes/regdata/docker/registry/v2/blobs/sha256/" + hex.substr(0, 2) + "/" + hex + "/data", "new");
         },
         "The registry changed since analysis. Refresh and review the new versions."},
        {"a volume user started since the review",
         [this] {
             setState([](FakeJson& s) {
                 // The volume is the same as reviewed, but deleting it would now also stop a
                 // container the user was never shown.
                 s["containers"].push_back(
                     fakeContainer(7, "/late", test::digest(11), "web:1", FakeJson::array({mountOf("appdata")})));
             });
         },
         "The containers using appdata changed. Nothing was deleted. Analyze again."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fixtureEngine();
        addRegistry();
        const ContainerStorageSnapshot snapshot = analyze();
        ASSERT_EQ(snapshot.registries.size(), 1u);
        // The plan asks for images, the build cache and the other volume too, so a refusal over
        // one item has to hold back all of them.
        const ContainerCleanupPlan plan = planOf(snapshot, {{hexID(2), {"app0"}}}, true, true, {"appdata"});
        row.change();
        // Read after the change, so the comparison below shows what the run did and not what the
        // row did.
        const FakeJson before = home.state().read();
        RunLog log;
        const ContainerCleanupReceipt receipt = run(plan, log);
        EXPECT_EQ(receipt.issues, Strings{row.expected});
        EXPECT_EQ(log.progress, Strings{kChecking});
        EXPECT_TRUE(log.checkpoints.empty());
        const FakeJson after = home.state().read();
        EXPECT_EQ(after["containers"], before["containers"]);
        EXPECT_EQ(after["volumes"], before["volumes"]);
        EXPECT_EQ(after["images"], before["images"]);
        EXPECT_FALSE(service->cleaning());
    }
}

// A daemon on this computer's own storage (a native dockerd through a Docker
// context) frees what is deleted at once: no trim helper, no helper image,
// and the receipt says so. An engine with a disk image here, or a context
// whose daemon runs on another kernel (a virtual machine), is trimmed.
TEST_F(ContainerCleanupRun, AnEngineOnThisComputersOwnStorageIsNotTrimmed) {
    // The native case has to match the machine the test runs on, so the host name and the kernel
    // are read from it instead of being written down.
    const std::optional<HostIdentity> host = hostIdentity();
    ASSERT_TRUE(host);
    // Same socket as the fixture's engine but without a disk file, as for a daemon reached through
    // a Docker context.
    const ContainerEngine context{"local", kEngine.socketLocation, {}};
    const struct {
        const char* name;
        ContainerEngine engine;
        std::string hostName;
        std::string kernel;
        bool trimmed;
    } kinds[] = {
        {"a native daemon through a context", context, host->hostName, host->kernelRelease, false},
        {"a context to a virtual machine", context, "lima-default", "6.6.0-lima", true},
        {"a context to a machine of the same name on another kernel", context, host->hostName, "6.6.0-lima", true},
        {"an engine with its disk image here", kEngine, host->hostName, host->kernelRelease, true},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        fixtureEngine();
        setState([&](FakeJson& state) {
            state["hostName"] = kind.hostName;
            state["kernelVersion"] = kind.kernel;
        });
        // Built directly instead of through planOf, whose analysis would read the fixture's engine
        // and not the one of this row.
        const ContainerCleanupPlan plan(service->readSnapshot(kind.engine, {}), {}, true, false, {}, true, 0, clock);
        const std::size_t before = commandCount();
        RunLog log;
        const ContainerCleanupReceipt receipt = run(plan, log);
        EXPECT_EQ(receipt.issues, Strings{});
        EXPECT_EQ(receipt.removedImageCount, 2);
        int helpers = 0, helperImages = 0;
        for (const auto& line : home.state().commandLines(before)) {
            helpers += line.starts_with("create --name tessik-trim-");
            // Looks for the helper's image anywhere in a command, so a check for it or a pull
            // counts as well as a use.
            helperImages += line.find("alpine:3.20") != std::string::npos;
        }
        if (kind.trimmed) {
            EXPECT_EQ(log.progress, (Strings{kChecking, kImages, kEmptySpace}));
            EXPECT_EQ(receipt.returnedEmptySpace, true);
            EXPECT_FALSE(receipt.freedSpaceDirectly);
            EXPECT_EQ(helpers, 1);
        } else {
            // The step isn't even announced, although the plan asked for the space to be returned.
            EXPECT_EQ(log.progress, (Strings{kChecking, kImages}));
            EXPECT_FALSE(receipt.returnedEmptySpace);
            EXPECT_EQ(receipt.freedSpaceDirectly, true);
            EXPECT_EQ(log.checkpoints.back().freedSpaceDirectly, true);
            EXPECT_EQ(helpers, 0);
            EXPECT_EQ(helperImages, 0);  // never checked for, never pulled
            const auto past = PastCleanupsPresentation::make({receipt}, {}, false);
            ASSERT_TRUE(past && past->containers);
            EXPECT_EQ(past->containers->rows[0].summary, "local \u00b7 2 images removed \u00b7 space freed at once");
            // No amount is shown for such a cleanup; the summary just says that the space was
            // freed at once.
            EXPECT_FALSE(past->containers->rows[0].measurement);
        }
    }
}

// An unused image held by several references (two tags; a tag and a
// pushed digest) goes with every reference the review showed: the others
// by name, the last with the image by its ID. One whose removal fails by
// then keeps its names.
TEST_F(ContainerCleanupRun, AnImageGoesWithEveryReferenceTheReviewShowed) {
    fixtureEngine();
    const std::string pushed = "127.0.0.1:5000/pushed@sha256:" + std::string(64, 'c');
    setState([&](FakeJson& s) {
        // One tag and one pushed digest make two references to the image, just as two tags do for
        // the next one.
        s["images"].push_back(FakeJson{{"id", test::digest(31)}, {"tags", {"pushed:1"}}, {"digests", {pushed}}, {"size", 10}});
        s["images"].push_back(FakeJson{{"id", test::digest(32)}, {"tags", {"kept:1", "kept:2"}}, {"size", 10}});
    });
    const ContainerCleanupPlan plan = planOf(analyze(), {}, true, false, {});
    ASSERT_EQ(plan.images().size(), 4u);
    // Index 2 because the images keep the engine's order: 12, 13, then this one.
    EXPECT_EQ(plan.images()[2].digests, Strings{pushed});
    setState([](FakeJson& s) {
        // Just the removal by ID fails. Removing kept:1 by name succeeds first, which is the state
        // the run then has to undo.
        s["scripts"].push_back(FakeJson{{"argv", {"image", "rm", test::digest(32)}}, {"status", 1},
                                        {"output", "Error response from daemon: conflict: image is being used"}});
    });
    const std::size_t before = commandCount();
    RunLog log;
    const ContainerCleanupReceipt receipt = run(plan, log);
    EXPECT_EQ(receipt.removedImageCount, 3);
    EXPECT_EQ(receipt.issues, Strings{"Image kept: kept:1. Error response from daemon: conflict: image is being used"});
    Strings changes;
    for (const auto& line : home.state().commandLines(before))
        if ((line.starts_with("image rm") || line.starts_with("tag ")) && line.find("alpine") == std::string::npos)
            changes.push_back(line);
    // An image with two references loses the first by name and the rest together with the image by
    // its ID; image 13 has no name and takes one command. After the failure at the end, kept:1 is
    // put back with a tag command.
    EXPECT_EQ(changes, (Strings{"image rm old:1", "image rm " + test::digest(12), "image rm " + test::digest(13),
                                "image rm pushed:1", "image rm " + test::digest(31), "image rm kept:1",
                                "image rm " + test::digest(32), "tag " + test::digest(32) + " kept:1"}));
    const FakeJson images = home.state().read()["images"];
    ASSERT_EQ(images.size(), 2u);  // web's image and the one kept, with both its names
    // The restored name stands last because it was added again, so the order differs from the one
    // at the start.
    EXPECT_EQ(images[1]["tags"], (FakeJson{"kept:2", "kept:1"}));
}

// When a volume's last check fails, the receipt tells an engine that
// stopped answering from a volume that changed.
TEST_F(ContainerCleanupRun, AVolumeKeptForAnEngineThatStoppedAnsweringSaysSo) {
    // The row without the engine has to come last, since the server it closes isn't opened again.
    for (const bool engineGone : {false, true}) {
        SCOPED_TRACE(engineGone);
        fixtureEngine();
        setState([](FakeJson& s) {
            // Already stopped, so the container only has to be removed before the volume's last
            // check.
            s["containers"][0]["status"] = "exited";
            const FakeJson argv{"volume", "inspect", "appdata", "--format", Cleanup::kVolumeIdentityTemplate};
            // The verification reads the volume as it is; the last check fails.
            s["scripts"].push_back(FakeJson{{"argv", argv}, {"passThrough", true}});
            s["scripts"].push_back(FakeJson{
                {"argv", argv}, {"status", 1}, {"output", "Cannot connect to the Docker daemon. Is it running?"}});
        });
        const ContainerCleanupPlan plan = planOf(analyze(), {}, false, false, {"appdata"});
        // The engine goes once the container that used the volume is removed.
        const ContainerCleanupReceipt receipt = service->cleanup(plan, {}, [&](const ContainerCleanupReceipt& now) {
            // Waits for the checkpoint that lists the removed container, which falls between that
            // removal and the volume's last check.
            if (engineGone && now.removedContainers && !now.removedContainers->empty()) server.reset();
        });
        ASSERT_FALSE(receipt.issues.empty());
        // Just the first issue is compared, as an engine that is gone can add more issues in later
        // steps.
        EXPECT_EQ(receipt.issues[0], engineGone ? "Volume kept: appdata. Docker Desktop stopped answering, so Dravik "
                                                  "couldn\u2019t check or change it."
                                                : "Volume kept: appdata. It was replaced or removed since the review.");
    }
}

TEST_F(ContainerCleanupRun, ACallbackThatThrowsEndsTheRunAsItsLastIssue) {
    fixtureEngine();
    const ContainerCleanupPlan plan = planOf(analyze(), {}, false, true, {});
    const std::runtime_error failure("the model went away");
    int checkpoints = 0;
    const ContainerCleanupReceipt receipt = service->cleanup(plan, {}, [&](const ContainerCleanupReceipt&) {
        // The first checkpoint belongs to the verification, so the second is the one for the build
        // cache. It throws after the change was made.
        if (++checkpoints == 2) throw failure;  // after the build cache was cleared
    });
    // What was already done stays on the receipt although the callback for it failed.
    EXPECT_EQ(receipt.clearedBuildCache, true);
    EXPECT_EQ(receipt.issues, Strings{Service::describe(failure)});
    // The empty space was in the plan, but the run ended before that step.
    EXPECT_FALSE(receipt.returnedEmptySpace);
    EXPECT_EQ(receipt.afterAllocated, diskBytes());
    // The service is idle again: the next run goes ahead.
    EXPECT_FALSE(service->cleaning());
    RunLog log;
    EXPECT_EQ(run(planOf(analyze(), {}, false, false, {}), log).issues, Strings{});
}

}  // namespace
}  // namespace dravik
