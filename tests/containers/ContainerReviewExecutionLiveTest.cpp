// Whole container cleanups run from the model over the real service: the
// Engine API from FakeEngineServer through real curl, docker commands from
// fake-docker through the real runner, checkpoints and receipts in the
// standard defaults suite of a temporary XDG_CONFIG_HOME.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MissingTool.h"
#include "Environment.h"
#include "FakeEngineServer.h"
#include "containers/FakeVirtualMachineService.h"
#include "FakeWorkspace.h"
#include "HookedDefaults.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "RecordingAnnouncer.h"
#include "RegistryEngine.h"
#include "containers/RegistryListing.h"
#include "TempTree.h"
#include "containers/ContainerStorageModel.h"
#include "containers/ContainerStorageService.h"
#include "containers/ContainerStoredJson.h"
#include "containers/FakeDockerHome.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/StoppedRegistryStore.h"
#include "platform/DesktopEntryAppRegistry.h"

namespace dravik {
namespace {

using FakeJson = test::FakeDockerState::Json;
using Model = ContainerStorageModel;
using Strings = std::vector<std::string>;

// Both engines are picked by their place in allCases(), so reordering that list would make every
// test here run against the wrong engine.
const ContainerEngine& kOrbStack = ContainerEngine::allCases()[0];
const ContainerEngine& kDesktop = ContainerEngine::allCases()[1];

// A running container of the fake engine with one volume mounted.
FakeJson engineContainer(int n, const std::string& name, const std::string& image, const std::string& volume,
                         const std::string& destination) {
    // The name needs its leading slash, because substr(1) drops the first character to build the
    // image name: "/web" gives "web:1". The image argument is an image id, and the container
    // counts as a user of that image only when the same id stands in the state's "images" list.
    return FakeJson{{"id", test::hexID(n)},
                    {"name", name},
                    {"image", image},
                    {"imageName", name.substr(1) + ":1"},
                    {"labels", FakeJson::object()},
                    {"mounts", FakeJson::array({{{"Type", "volume"}, {"Name", volume}, {"Destination", destination}}})},
                    {"status", "running"},
                    {"restartPolicy", "always"},
                    {"logType", "json-file"}};
}

// Reads Docker Desktop, ticks the volume, the unused image and the
// build cache, reviews and runs the plan; false when a step is refused
// or the model's work never ends.
bool reviewAndRun(Model& model, test::ManualMainExecutor& executor, const ContainerEngine& engine = kDesktop) {
    // Work counts as pending while the model has running tasks or its virtual machine part is
    // busy. Both are checked because a queue that is empty for a moment does not mean a background
    // step has finished.
    auto settle = [&] {
        return executor.runUntilIdle([&] {
            return model.tasks().runningCount() > 0 || model.virtualMachines().working().value();
        });
    };
    model.analysis().select(engine);
    model.analysis().read(false);
    // The snapshot is the result of the read, so it can be checked only after settling. A read
    // that ends without a snapshot stops the helper here, before anything is selected.
    if (!settle() || !model.analysis().snapshot().value()) return false;
    model.analysis().setSelectedVolumes({"appdata"});
    model.analysis().setIncludeUnusedImages(true);
    model.analysis().setIncludeBuildCache(true);
    // The plan is checked on the next line with no settling between, so review() has to publish it
    // before it returns. An empty plan means the review was refused.
    model.cleanupJob().review();
    if (!model.activity().plan().value()) return false;
    model.cleanupJob().execute(*model.activity().plan().value());
    // True only says that the work came to an end. A cleanup that finished with problems also
    // returns true, so callers look at the receipt's issues themselves.
    return settle();
}

// The service of the fake engine in `home`.
std::shared_ptr<ContainerStorageService> fakeEngineService(const std::string& home, StoppedRegistryStore& store,
                                                           Clock& clock) {
    // Only the docker path is replaced here; the other tools keep their defaults. The path is
    // built from the home directory alone because the killed child process also calls this and
    // knows nothing but that path.
    ContainerStorageService::Tools tools;
    tools.dockerPath = home + "/bin/docker";
    return std::make_shared<ContainerStorageService>(std::make_shared<LocalContainerCommandRunner>(), home, tools,
                                                     ContainerStorageService::TrashMover{}, store, clock);
}

// Holds what a cleanup touches: the temporary tree, the environment, the fake docker home, the
// Docker Desktop server and the service. Tests create their own executor and model through
// makeModel(). Member order matters, since members are built from top to bottom and destroyed in
// reverse: the environment needs the tree's root, and the server's routes read the home, so the
// server has to go first.
class ContainerReviewExecutionLive : public ::testing::Test {
protected:
    ContainerReviewExecutionLive() : home(FAKE_DOCKER) {
        // The temporary directory is moved into the tree before the server and the service exist,
        // so files they place under TMPDIR land in the tree as well.
        environment.set("TMPDIR", tree.makeDir("tmp"));
        server = serve(kDesktop);
        service = fakeEngineService(home.home(), store, *clock);
    }

    // The tool checks are in SetUp because GoogleTest leaves out the test body when SetUp skips.
    // The engine state is written last, once both tools are known to be there.
    void SetUp() override {
        if (::access("/usr/bin/curl", X_OK) != 0) DRAVIK_SKIP_MISSING_TOOL() << "curl is not installed (scripts/setup.sh installs it)";
        if (::access("/usr/bin/busybox", X_OK) != 0) DRAVIK_SKIP_MISSING_TOOL() << "busybox is not installed (scripts/setup.sh installs it)";
        engine();
    }

    // A web container on the volume "appdata", a local registry on
    // "regdata" (a real registry layout), an unused image, build cache, and
    // a trim helper that succeeds.
    void engine() {
        // Starting from an empty state makes this callable again: tests that loop over rows call
        // it to bring back the volume, image and cache that the previous row deleted.
        FakeJson state = test::FakeDockerState::emptyState();
        state["daemonID"] = "DAEMON:LIVE";
        const std::string registry = test::registryVolume(tree, "regdata", 300, 2, 900);
        // The containers use images 11 and 20, which leaves image 12, "old:1", as the only unused
        // one. That is why the first test expects exactly one removed image.
        state["containers"] = FakeJson::array({engineContainer(1, "/web", test::digest(11), "appdata", "/data"),
                                               engineContainer(2, "/registry", test::digest(20), "regdata",
                                                               "/var/lib/registry")});
        state["volumes"] = FakeJson::array({FakeJson{{"name", "appdata"},
                                                     {"size", 4000},
                                                     {"createdAt", "2026-03-01T10:00:00Z"},
                                                     {"labels", {{"app", "web"}}}},
                                            FakeJson{{"name", "regdata"}, {"size", 2000}, {"folder", registry}}});
        state["images"] = FakeJson::array({FakeJson{{"id", test::digest(11)}, {"tags", {"web:1"}}, {"size", 9000}},
                                           FakeJson{{"id", test::digest(20)}, {"tags", {"registry:2"}}, {"size", 100}},
                                           FakeJson{{"id", test::digest(12)}, {"tags", {"old:1"}}, {"size", 7000}}});
        state["buildCache"] = FakeJson::array({FakeJson{{"Size", 3000}}});
        // The key is the beginning of a container name. A started container whose name begins this
        // way is reported as exited with code 0, which lets the step that returns empty space
        // succeed.
        state["onStartNamed"] = {{"tessik-trim-", {{"status", "exited"}, {"exitCode", 0}}}};
        home.state().write(state);
    }

    // The model and its virtual machine part share one executor, so a single settle loop drives
    // both. Apps and workspace are passed by address and belong to the fixture, so a model must
    // not outlive it. A null store is accepted and means that no defaults are used.
    std::shared_ptr<Model> makeModel(std::shared_ptr<test::ManualMainExecutor> executor,
                                     std::shared_ptr<UserDefaults> store) {
        return Model::create(service, std::move(store),
                             {executor, clock, &apps, &workspace,
                              VirtualMachineStorageModel::create({machines, nullptr, executor, {}, clock}), announcer});
    }
    // The engine's socket and disk image under the fake home, its API
    // answering from the fake engine.
    std::unique_ptr<test::FakeEngineServer> serve(const ContainerEngine& engine) {
        const std::filesystem::path disk = home.home() + "/" + engine.storageLocations.front();
        std::filesystem::create_directories(disk.parent_path());
        // The disk image is filled with 65536 real bytes instead of only being given a length,
        // because a sparse file could take up no blocks and leave nothing to measure as allocated.
        std::ofstream(disk) << std::string(64 * 1024, 'd');
        const std::filesystem::path socket = home.home() + "/" + engine.socketLocation;
        // The directory has to exist before the server is created, as a Unix socket cannot be
        // bound in a missing one.
        std::filesystem::create_directories(socket.parent_path());
        auto server = std::make_unique<test::FakeEngineServer>(socket);
        // The routes build their answer at each request, not once. What the fake docker command
        // removes from the state is therefore gone from the next API read.
        server->routeFrom("GET", "/info", [this] { return std::pair{200, home.state().info()}; });
        server->routeFrom("GET", "/system/df", [this] { return std::pair{200, home.state().systemDf()}; });
        return server;
    }

    test::TempTree tree;
    test::EnvironmentGuard environment{tree.root()};
    test::FakeDockerHome home;
    std::unique_ptr<test::FakeEngineServer> server;
    StoppedRegistryStore store{nullptr};
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<ContainerStorageService> service;
    std::shared_ptr<test::FakeVirtualMachineService> machines = std::make_shared<test::FakeVirtualMachineService>();
    std::shared_ptr<test::RecordingAnnouncer> announcer = std::make_shared<test::RecordingAnnouncer>();
    test::FakeWorkspace workspace;
    // Both roots lie in the temporary tree, so applications installed on the machine running the
    // tests cannot change the result.
    DesktopEntryAppRegistry apps{DesktopEntryAppRegistry::Roots{tree.path("system"), {tree.path("applications")}}};
};

// Runs one full cleanup and compares four accounts of it: the status texts, the checkpoints caught
// while it ran, the final receipt in memory and in the defaults, and the analysis that is read
// afterwards.
TEST_F(ContainerReviewExecutionLive, AReviewedCleanupRunsSavesItsReceiptAndReadsTheEngineAgain) {
    auto executor = std::make_shared<test::ManualMainExecutor>();
    auto defaults = std::make_shared<test::HookedDefaults>(UserDefaults::openSuite(UserDefaults::kStandardSuite));
    std::vector<ContainerCleanupReceipt> checkpoints;
    // The hook runs after a value is stored and decodes it from the defaults again, so the test
    // sees what a restarted process would find. A missing value becomes an empty string, which
    // fails to decode. ASSERT_TRUE leaves only this lambda; the cleanup itself goes on.
    defaults->afterSet = [&](const std::string& key) {
        if (key != ContainerCleanupReceipt::kUnfinishedKey) return;
        auto stored = ContainerStoredJson::decode<ContainerCleanupReceipt>(
            defaults->data(ContainerCleanupReceipt::kUnfinishedKey).value_or(""));
        ASSERT_TRUE(stored);
        checkpoints.push_back(*stored);
    };
    auto model = makeModel(executor, defaults);
    Strings statuses;
    // Empty values, which stand for no status, are dropped so that the list holds only the texts
    // shown.
    const Observation log = model->activity().status().observe([&](const std::optional<std::string>& text) {
        if (text) statuses.push_back(*text);
    });
    const auto before = model->analysis().snapshot().value();
    ASSERT_TRUE(reviewAndRun(*model, *executor));
    // This has to be an ASSERT, because front() on an empty list is undefined.
    ASSERT_EQ(model->pastCleanups().receipts()->size(), 1u);
    ASSERT_EQ(model->pastCleanups().receipts()->front().issues, Strings{});

    // The whole list is compared, so a missing, repeated or reordered status fails. The first
    // reading status belongs to the read in reviewAndRun; the last two come after the cleanup.
    EXPECT_EQ(statuses, (Strings{ContainerAnalysis::kReadingStatus, ContainerCleanupJob::kCheckingReview,
                                 "Checking the engine and selected items\u2026", "Deleting the reviewed volumes\u2026",
                                 "Removing the reviewed unused Docker images\u2026", "Clearing the build cache\u2026",
                                 "Returning empty space to your computer\u2026", ContainerAnalysis::kReadingStatus,
                                 ContainerAnalysis::kReadingStatus}));
    // The verification, the container, the volume, the image, the build
    // cache and the empty space, each stored as it was confirmed.
    ASSERT_EQ(checkpoints.size(), 6u);
    // Every checkpoint must belong to the same receipt and never lose progress. Going by the order
    // above, the container appears from index 1 and the image from index 3, so the image count
    // runs 0, 0, 0, 1, 1, 1. An absent container list counts as empty.
    for (std::size_t i = 1; i < checkpoints.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(checkpoints[i].id, checkpoints[0].id);
        EXPECT_GE(checkpoints[i].removedImageCount, checkpoints[i - 1].removedImageCount);
        EXPECT_GE(checkpoints[i].removedContainers.value_or(Strings{}).size(),
                  checkpoints[i - 1].removedContainers.value_or(Strings{}).size());
    }

    const ContainerCleanupReceipt& receipt = model->pastCleanups().receipts()->front();
    EXPECT_EQ(receipt.id, checkpoints[0].id);
    EXPECT_EQ(receipt.removedVolumes, Strings{"appdata"});
    // Only "old:1" is counted. Image "web:1" lost its container in this same cleanup, but it was
    // still in use when the plan was reviewed, so it is not part of it.
    EXPECT_EQ(receipt.removedImageCount, 1);
    EXPECT_EQ(receipt.clearedBuildCache, true);
    EXPECT_EQ(receipt.returnedEmptySpace, true);
    // The size is measured again instead of written as a number, because the blocks a file takes
    // up depend on the file system.
    EXPECT_EQ(receipt.afterAllocated, service->allocatedBytes(kDesktop));
    // The checkpoint must be gone once the receipt is saved, or the next model would take this
    // finished cleanup for an interrupted one.
    EXPECT_FALSE(defaults->data(ContainerCleanupReceipt::kUnfinishedKey));
    const auto stored = ContainerStoredJson::decode<std::vector<ContainerCleanupReceipt>>(
        defaults->data(ContainerCleanupReceipt::kReceiptsKey).value_or(""));
    EXPECT_EQ(stored, std::vector{receipt});
    // The choices are reset after the run, so a second review cannot start with a volume that no
    // longer exists.
    EXPECT_TRUE(model->analysis().selectedVolumes()->empty());
    EXPECT_FALSE(model->analysis().includeUnusedImages().value() || model->analysis().includeBuildCache().value());
    EXPECT_EQ(announcer->announcements,
              (std::vector<std::pair<std::string, AnnouncementPriority>>{
                  {ContainerCleanupJob::kCleanupComplete, AnnouncementPriority::medium}}));
    // Read again: the volume is gone from the new analysis.
    ASSERT_TRUE(model->analysis().snapshot().value());
    // Two volumes minus "appdata" leaves "regdata".
    EXPECT_EQ(model->analysis().snapshot().value()->volumes.size(), 1u);
    EXPECT_FALSE(model->activity().work().value());
    EXPECT_FALSE(service->cleaning());
}

// Starts OrbStack through the model, cleans it up and checks who owns the start afterwards. A
// working stop gives up the ownership; a failing stop keeps it and adds an issue to the receipt,
// while the cleanup still counts as done. The second server answers from the same fake state as
// the fixture's Docker Desktop and must live as long as the test.
TEST_F(ContainerReviewExecutionLive, AnOrbStackThisAppStartedIsStoppedAfterItsCleanup) {
    const auto orbStack = serve(kOrbStack);
    // orbctl: "status" prints status.txt, "start" makes it "Running", "stop"
    // exits with stop-exit; docker keeps the person's context itself.
    const std::string tools = tree.makeDir("tools");
    auto script = [&](const std::string& name, const std::string& body) {
        const std::string path = tree.writeFile("tools/" + name, "#!/bin/sh\n" + body);
        // A newly written file is not executable, and without this the runner could not start the
        // script.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        return path;
    };
    ContainerStorageService::Tools paths;
    // Each call first appends its arguments to a log, which lets the test check the exact sequence
    // of commands. Status and exit code come from files, so a row can change the behaviour without
    // rewriting the script.
    paths.orbctlPath = script("orbctl", "echo \"$*\" >> '" + tools + "/orbctl.log'\n"
                                        "case \"$1\" in\n"
                                        "status) cat '" + tools + "/status.txt' ;;\n"
                                        "start) echo Running > '" + tools + "/status.txt' ;;\n"
                                        "stop) exit $(cat '" + tools + "/stop-exit') ;;\n"
                                        "esac\n");
    // The context commands are answered here, with a current context that is not OrbStack's.
    // Everything else goes to the fake docker; exec and "$@" pass on the arguments and the exit
    // code unchanged.
    paths.dockerPath = script("docker", "case \"$1 $2\" in\n"
                                        "'context show') echo desktop-linux; exit 0 ;;\n"
                                        "'context use') exit 0 ;;\n"
                                        "esac\n"
                                        "exec '" + home.docker() + "' \"$@\"\n");
    struct Row {
        const char* what;
        int stopExit;
        Strings issues;
    };
    const std::vector<Row> rows{{"the stop works", 0, {}},
                                {"the stop fails", 1, {OrbStackControl::kOrbStackNotStopped}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The previous row deleted the volume, the image and the cache, and its start left
        // "Running" in status.txt, which the script's stop does not change. Both are put back so
        // that each row begins with a stopped engine and something to clean.
        engine();
        tree.writeFile("tools/status.txt", "Stopped\n");
        tree.writeFile("tools/stop-exit", std::to_string(row.stopExit));
        // The fixture's service has no path to this orbctl, so it is replaced before makeModel()
        // reads the member. A new one for each row also starts without an OrbStack start left over
        // from the row before.
        service = std::make_shared<ContainerStorageService>(std::make_shared<LocalContainerCommandRunner>(),
                                                            home.home(), paths, ContainerStorageService::TrashMover{},
                                                            store, *clock);
        auto executor = std::make_shared<test::ManualMainExecutor>();
        // Without defaults, no receipt is carried over from one row to the next, so front() below
        // is this row's own.
        auto model = makeModel(executor, nullptr);
        model->analysis().startOrbStack();
        ASSERT_TRUE(executor->runUntilIdle([&] { return model->tasks().runningCount() > 0; }));
        ASSERT_TRUE(model->analysis().startedOrbStack().value());
        Strings statuses;
        const Observation log = model->activity().status().observe([&](const std::optional<std::string>& text) {
            if (text) statuses.push_back(*text);
        });
        ASSERT_TRUE(reviewAndRun(*model, *executor, kOrbStack));

        EXPECT_NE(std::find(statuses.begin(), statuses.end(), ContainerCleanupJob::kRestoringOrbStack), statuses.end());
        EXPECT_EQ(model->pastCleanups().receipts()->front().issues, row.issues);
        // With exit code 0 both flags are cleared. With exit code 1 they stay set, so the model
        // and the service still know that this app started the engine.
        EXPECT_EQ(model->analysis().startedOrbStack().value(), row.stopExit != 0);
        EXPECT_EQ(service->ownsOrbStackStart(), row.stopExit != 0);
        std::ifstream in(tools + "/orbctl.log");
        Strings calls;
        for (std::string line; std::getline(in, line);) calls.push_back(line);
        // An exact match also shows that a failed stop is not tried a second time.
        EXPECT_EQ(calls, (Strings{"status", "start", "stop"}));
        // The script only appends, so a log left behind would give the next row six calls instead
        // of three.
        std::filesystem::remove(tools + "/orbctl.log");
    }
}

// A child process runs the cleanup and kills itself at a chosen store. A new model in this process
// then has to rebuild one receipt from the defaults the child left behind, whether the kill came
// in the middle of the work or between the two final writes.
TEST_F(ContainerReviewExecutionLive, RecoversAfterKill) {
    struct Row {
        const char* what;
        const char* key;  // the store after which the process dies
        bool quitSentence;
    };
    const std::vector<Row> rows{
        {"after the checkpoint that follows the first removed container", ContainerCleanupReceipt::kUnfinishedKey,
         true},
        {"between the two writes that save the receipt", ContainerCleanupReceipt::kReceiptsKey, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        engine();
        std::shared_ptr<UserDefaults> defaults = UserDefaults::openSuite(UserDefaults::kStandardSuite);
        // Both rows use the same defaults, so the receipt of the first would otherwise be counted
        // in the second.
        defaults->remove(ContainerCleanupReceipt::kReceiptsKey);
        // Another process of this test program: a fork would start threads
        // that ThreadSanitizer does not follow.
        environment.set("DRAVIK_KILL_AFTER", row.key);
        environment.set("DRAVIK_FAKE_HOME", home.home());
        // The child sets up an environment of its own and would get another config directory. It
        // needs this one to write where the parent reads. These variables must be set before the
        // spawn, which hands over the environment as it is then.
        environment.set("DRAVIK_CONFIG_HOME", environment.configHome());
        // The killed process cannot clean up after itself, so it works in our tree.
        environment.set("DRAVIK_CHILD_ROOT", tree.path("killed-run"));
        const std::string self = std::filesystem::read_symlink("/proc/self/exe");
        // The argument array takes pointers to writable characters, so the filter is a non-const
        // string. It selects the child test alone, which keeps the new process from running this
        // test again.
        std::string filter = "--gtest_filter=ContainerReviewExecutionKilledRun.Child";
        char* arguments[] = {const_cast<char*>(self.c_str()), filter.data(), nullptr};
        pid_t child = 0;
        // posix_spawn returns the error number itself, not -1, so success is 0.
        ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environ), 0);
        int status = 0;
        // This blocks the test thread while the child reads the engine through the fixture's
        // socket, so the server has to answer without help from this thread.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A death by signal is mapped above the usual exit codes, as shells do: SIGKILL is 9, so
        // 137 is expected. A child that skipped or ran to its end gives a small code such as 0 or
        // 1 and fails the next check.
        const int exit = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        ASSERT_EQ(exit, 128 + SIGKILL);
        // The checkpoint is still there in both rows, because the receipt list is written first
        // and the checkpoint is removed after it.
        ASSERT_TRUE(defaults->data(ContainerCleanupReceipt::kUnfinishedKey));

        auto executor = std::make_shared<test::ManualMainExecutor>();
        // Creating the model is enough to recover; no call is needed. In the second row the same
        // cleanup is in the receipt list and in the checkpoint, and it must still show up as one
        // receipt.
        auto model = makeModel(executor, defaults);
        ASSERT_EQ(model->pastCleanups().receipts()->size(), 1u);
        const ContainerCleanupReceipt& receipt = model->pastCleanups().receipts()->front();
        EXPECT_EQ(receipt.removedContainers, Strings{"web"});
        // Only the first row was cut off in the middle of its work. In the second the receipt was
        // already complete, so the sentence about quitting must not be added. The empty check
        // protects back().
        EXPECT_EQ(!receipt.issues.empty() && receipt.issues.back() == PastContainerCleanups::kQuitBeforeFinishing, row.quitSentence);
        EXPECT_FALSE(defaults->data(ContainerCleanupReceipt::kUnfinishedKey));
        model = makeModel(executor, defaults);  // and only once
        EXPECT_EQ(model->pastCleanups().receipts()->size(), 1u);
    }
}

// The process that RecoversAfterKill starts: a cleanup of the fake engine
// in DRAVIK_FAKE_HOME, with the defaults of DRAVIK_CONFIG_HOME, that kills
// itself right after the store named in DRAVIK_KILL_AFTER (for the
// checkpoint, the first that holds a removed container).
TEST(ContainerReviewExecutionKilledRun, Child) {
    // The four variables are set only by the parent test. In a normal run of the whole program
    // they are missing and this test skips itself.
    const char* killAfter = std::getenv("DRAVIK_KILL_AFTER");
    const char* home = std::getenv("DRAVIK_FAKE_HOME");
    const char* config = std::getenv("DRAVIK_CONFIG_HOME");
    const char* root = std::getenv("DRAVIK_CHILD_ROOT");
    if (!killAfter || !home || !config || !root)
        GTEST_SKIP() << "run by ContainerReviewExecutionLive.RecoversAfterKill";
    const std::string key = killAfter;
    test::EnvironmentGuard environment{root};
    // The guard has just given this process its own directories. Pointing the config back at the
    // parent's must come before the suite is opened below.
    environment.set("XDG_CONFIG_HOME", config);
    StoppedRegistryStore store{nullptr};
    auto clock = std::make_shared<test::ManualClock>();
    auto executor = std::make_shared<test::ManualMainExecutor>();
    auto defaults = std::make_shared<test::HookedDefaults>(UserDefaults::openSuite(UserDefaults::kStandardSuite));
    // The hook runs after the store, so the write named by the key survives and the following one
    // never happens. The first checkpoint comes from the verification and holds no container, so
    // it is let through; the next one, with "web" removed, ends the process. SIGKILL cannot be
    // caught, so no destructor gets to tidy up.
    defaults->afterSet = [&](const std::string& stored) {
        if (stored != key) return;
        if (key == ContainerCleanupReceipt::kUnfinishedKey) {
            const auto receipt = ContainerStoredJson::decode<ContainerCleanupReceipt>(defaults->data(key).value_or(""));
            if (!receipt || receipt->removedContainers.value_or(Strings{}).empty()) return;
        }
        ::raise(SIGKILL);
    };
    test::FakeWorkspace workspace;
    DesktopEntryAppRegistry apps{DesktopEntryAppRegistry::Roots{std::string(home) + "/system", {}}};
    auto model = Model::create(
        fakeEngineService(home, store, *clock), defaults,
        {executor, clock, &apps, &workspace,
         VirtualMachineStorageModel::create(
             {std::make_shared<test::FakeVirtualMachineService>(), nullptr, executor, {}, clock}),
         nullptr});
    // The kill is expected inside this call. If it returns, the failure below gives the child a
    // normal exit code and the parent's check for 137 fails too.
    EXPECT_TRUE(reviewAndRun(*model, *executor));
    ADD_FAILURE() << "the run ended without being killed";
}

}  // namespace
}  // namespace dravik
