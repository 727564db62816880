// The application's side of an agent conversation, end to end: the real
// central model and agent bridge in this process, and the official MCP
// client (Node) driving `dravik mcp` in a child over the same folders. The
// client asks for a fresh scan and restores a cleanup whose item the real
// executor put in the freedesktop Trash; or it proposes a cache folder that
// the person then approves in the application.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "MissingTool.h"
#include "FixtureModel.h"
#include "ModelQueues.h"
#include "agent/AgentBridge.h"
#include "agent/AgentDataSource.h"
#include "agent/AgentQueries.h"
#include "agent/AgentRecords.h"
#include "cleanup/HistoryStore.h"
#include "cleanup/SnapshotStore.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/ProcessTable.h"
#include "platform/Processes.h"
#include "platform/SystemInfo.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;

// Returns the whole file as text, or an empty string when it can't be opened. The searches for
// expected text below then fail and show that empty output.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs a real cleanup first, so that there is a receipt to restore, and then lets the client work
// through the mailbox while this thread plays the application. The outcome is checked on three
// sides: the client's output, the folder on disk and the receipt's recovery state.
TEST(AgentBridgeEndToEnd, AnAgentRefreshesTheScanAndRestoresACleanupThroughTheApplication) {
    const char* dravik = std::getenv("DRAVIK_BIN");
    const char* path = std::getenv("PATH");
    const auto node = findExecutable("node", path ? path : "/usr/bin:/bin");
    // DRAVIK_BIN is only checked for presence here. The client receives it with the rest of this
    // process's environment, which is copied into its launch below.
    if (!dravik || !node) DRAVIK_SKIP_MISSING_TOOL() << "needs DRAVIK_BIN and node (scripts/setup.sh installs node)";

    test::FixtureModel f;
    // The server reads what the application stores, and names volumes as
    // the system lists them: the model stores where the server looks and
    // shows the volume the server picks.
    const std::string support = Paths::applicationSupportDirectory();
    // The stores and the volume list are put in place before f.make() builds the model from the
    // fixture.
    f.dependencies.snapshotStore = std::make_shared<SnapshotStore>(support);
    f.dependencies.historyStore = std::make_shared<HistoryStore>(support, f.home.clock());
    StorageVolume shown = AgentQueries::pickVolume(AgentDataSource::live(), std::nullopt);
    // Both flags are forced, so the fixture's volume has them whatever the system reported for the
    // real one.
    shown.isStartup = true;
    shown.isWritable = true;
    f.volumes = {shown};
    const std::string cache = f.home.folder("Library/Caches/com.example.e2e", 12 * test::FixtureHome::kMiB, 30);

    TessikModel& model = f.make();
    f.settle();
    const ScanSnapshot& scan = f.publishScan();
    // The plan takes candidate IDs, which exist only once the scan has run, so the folder is
    // looked up by its path. Exactly one match is required: none would give an empty plan, and
    // more would clean up something else as well.
    std::set<Uuid> picked;
    for (const ScanCandidate& c : scan.candidates)
        if (c.path == cache) picked.insert(c.id);
    ASSERT_EQ(picked.size(), 1u) << "the scan did not find " << cache;
    model.review().setActivePlan(model.volume().planner()->makePlan(scan, picked, CleanupOrigin::manual));
    model.cleanup().executeActivePlan(false);
    // Lets the cleanup finish before the checks below. The folder has to be gone and one receipt
    // stored, or the later restore would prove nothing.
    f.settle();
    ASSERT_FALSE(pathExistsNoFollow(cache));
    ASSERT_EQ(model.receipts().history().value().size(), 1u);
    // A copy and not a reference, because the restore changes the history while the receipt's ID
    // is still needed for the client.
    const CleanupRecord receipt = model.receipts().history().value().front();

    AgentMailbox mailbox = AgentMailbox::standard();
    const int pid = ProcessTable::system().currentProcessID();
    // No folder watch is supplied, so requests are noticed when the loop below calls drain(). The
    // bridge shares the fixture's executor and clock, and its work and waits advance only as that
    // loop moves them on.
    auto bridge = AgentBridge::create({
        .mailbox = mailbox,
        .mainExecutor = f.executor,
        .clock = f.home.sharedClock(),
        .watchRequests = {},
        .processID = pid,
        .bundlePath = currentExecutablePath(),
        .version = std::nullopt,
        .homeFolder = f.home.home(),
    });
    bridge->attach(f.modelPointer());
    // Runs the work that attaching has queued. The presence file is read right after this, so it
    // has to be written by then.
    f.executor->runPending();
    const auto presence = nlohmann::json::parse(readAll(mailbox.presenceURL()));
    EXPECT_EQ(presence.at("pid"), pid);

    ProcessLaunch launch;
    launch.executable = *node;
    // A relative name, found through the working directory set on the next line.
    launch.arguments = {"bridge_e2e.mjs"};
    launch.workingDirectory = MCP_CLIENT_DIR;
    launch.environment = currentEnvironment();
    // Tells the client which cleanup to restore, since the receipt's ID is new in every run.
    launch.environment.push_back("RECEIPT_ID=" + receipt.id.string());
    const std::string outputPath = f.storeFolder.root() + "/client-output.txt";
    std::FILE* output = std::fopen(outputPath.c_str(), "w");
    ASSERT_TRUE(output);
    // The output goes to a file and not a pipe, so the client can't block on a full buffer while
    // this thread is busy serving it. The child has its own descriptor, and this process can close
    // its copy at once.
    ChildProcess client = ProcessRunner::system().start(launch, fileno(output));
    std::fclose(output);

    // This thread is the application's main thread: it serves the mailbox
    // (the poll stands in for the folder watch) and lets its clock follow
    // real time, so the bridge's waits end as they would in the application.
    const auto deadline = std::chrono::steady_clock::now() + 150s;
    auto last = std::chrono::steady_clock::now();
    // Ends when the client exits or after 150 seconds, so a stuck conversation fails the test and
    // doesn't hang it.
    while (!client.hasExited() && std::chrono::steady_clock::now() < deadline) {
        // Each pass takes in new requests, runs the work they queued on the main executor and then
        // lets the model's store writes complete.
        bridge->drain();
        f.executor->runPending();
        test::drainStoreWrites(model);
        std::this_thread::sleep_for(20ms);
        const auto now = std::chrono::steady_clock::now();
        // The fixture's clock moves by the time measured since the last pass and not by a fixed 20
        // ms. A pass that took 35 ms advances it by 0.035 s, so the clock doesn't fall behind when
        // the work is slow.
        f.home.clock().advance(std::chrono::duration<double>(now - last).count());
        last = now;
    }
    if (!client.hasExited()) client.terminate();
    // When nothing is left to reap, a status of "ended by signal 9" is used in its place, so the
    // success check below fails and prints what the client said.
    const ExitStatus status = client.isActive() ? client.reap() : ExitStatus{ExitStatus::Kind::signalled, 9};
    const std::string said = readAll(outputPath);
    EXPECT_TRUE(status.succeeded()) << said;
    std::cout << said;
    // The client's printed lines show that the answers made the whole way back through the server
    // and not merely that the application did the work.
    EXPECT_NE(said.find("refresh: Fresh scan finished."), std::string::npos) << said;
    EXPECT_NE(said.find("restore: Restored 1 item ("), std::string::npos) << said;
    // Lets work still queued finish before the disk and the history are examined.
    f.settle();
    EXPECT_TRUE(pathExistsNoFollow(cache)) << "the restored cache is not back";
    EXPECT_EQ(model.receipts().history().value().front().recoveryState, RecoveryState::restored);
}

// Here the client makes the proposal and the test plays the person: the loop that serves the
// mailbox also approves the review once. Unlike in the restore test, nothing is cleaned up
// beforehand, so the one receipt expected at the end comes from the proposal.
TEST(AgentProposeEndToEnd, AnAgentsProposalIsReviewedApprovedAndMovedToTheTrash) {
    const char* dravik = std::getenv("DRAVIK_BIN");
    const char* path = std::getenv("PATH");
    const auto node = findExecutable("node", path ? path : "/usr/bin:/bin");
    if (!dravik || !node) DRAVIK_SKIP_MISSING_TOOL() << "needs DRAVIK_BIN and node (scripts/setup.sh installs node)";

    test::FixtureModel f;
    const std::string support = Paths::applicationSupportDirectory();
    // As in the restore test, the model writes to the folder the server reads, and this is set
    // before the model is made.
    f.dependencies.snapshotStore = std::make_shared<SnapshotStore>(support);
    f.dependencies.historyStore = std::make_shared<HistoryStore>(support, f.home.clock());
    StorageVolume shown = AgentQueries::pickVolume(AgentDataSource::live(), std::nullopt);
    shown.isStartup = true;
    shown.isWritable = true;
    f.volumes = {shown};
    const std::string cache = f.home.folder("Library/Caches/com.example.propose", 12 * test::FixtureHome::kMiB, 30);

    TessikModel& model = f.make();
    f.settle();
    const ScanSnapshot& scan = f.publishScan();
    // Checked before the client starts, so a failure of the scan isn't mistaken for a refused
    // proposal.
    ASSERT_TRUE(std::any_of(scan.candidates.begin(), scan.candidates.end(),
                            [&](const ScanCandidate& c) { return c.path == cache; }))
        << "the scan did not find " << cache;

    AgentMailbox mailbox = AgentMailbox::standard();
    auto bridge = AgentBridge::create({
        .mailbox = mailbox,
        .mainExecutor = f.executor,
        .clock = f.home.sharedClock(),
        .watchRequests = {},
        .processID = ProcessTable::system().currentProcessID(),
        .bundlePath = currentExecutablePath(),
        .version = std::nullopt,
        .homeFolder = f.home.home(),
    });
    bridge->attach(f.modelPointer());
    f.executor->runPending();

    ProcessLaunch launch;
    launch.executable = *node;
    launch.arguments = {"propose_e2e.mjs"};
    launch.workingDirectory = MCP_CLIENT_DIR;
    launch.environment = currentEnvironment();
    // Hands the client the exact path to propose. The same path is expected back in its output.
    launch.environment.push_back("PROPOSE_PATH=" + cache);
    const std::string outputPath = f.storeFolder.root() + "/client-output.txt";
    std::FILE* output = std::fopen(outputPath.c_str(), "w");
    ASSERT_TRUE(output);
    ChildProcess client = ProcessRunner::system().start(launch, fileno(output));
    std::fclose(output);

    // This thread is the application's main thread. The person approves the
    // agent's review as soon as it is in front of them.
    bool approved = false;
    const auto deadline = std::chrono::steady_clock::now() + 150s;
    auto last = std::chrono::steady_clock::now();
    while (!client.hasExited() && std::chrono::steady_clock::now() < deadline) {
        bridge->drain();
        f.executor->runPending();
        test::drainStoreWrites(model);
        // Read again in each pass, because the plan appears only after the client's request has
        // been taken in and its queued work has run.
        const std::optional<CleanupPlan>& plan = model.review().activePlan().value();
        // A proposal is looked up under the plan's ID, which ties the active plan to the agent's
        // request. The state must be awaitingReview, so the plan isn't executed before it is ready
        // for the person. The flag keeps later passes from executing it a second time.
        if (!approved && plan && bridge->proposal(plan->id) &&
            bridge->proposal(plan->id)->state == AgentProposal::State::awaitingReview) {
            model.cleanup().executeActivePlan(false);
            approved = true;
        }
        std::this_thread::sleep_for(20ms);
        const auto now = std::chrono::steady_clock::now();
        f.home.clock().advance(std::chrono::duration<double>(now - last).count());
        last = now;
    }
    if (!client.hasExited()) client.terminate();
    const ExitStatus status = client.isActive() ? client.reap() : ExitStatus{ExitStatus::Kind::signalled, 9};
    const std::string said = readAll(outputPath);
    EXPECT_TRUE(status.succeeded()) << said;
    std::cout << said;
    // Tells a review that was never shown apart from a failure after the approval.
    EXPECT_TRUE(approved);
    // The client has to have seen the state in which the person decides, and not just the final
    // result.
    EXPECT_NE(said.find("in_review: " + cache), std::string::npos) << said;
    f.settle();
    // An ASSERT, because front() on an empty history would be undefined.
    ASSERT_FALSE(model.receipts().history().value().empty());
    const CleanupRecord& receipt = model.receipts().history().value().front();
    // The client has to report the ID of the very receipt the application stored, which links its
    // answer to this cleanup.
    EXPECT_NE(said.find("completed: " + receipt.id.string()), std::string::npos) << said;
    EXPECT_FALSE(pathExistsNoFollow(cache));
    // Guards the index below and shows that the proposed folder was moved as one item.
    ASSERT_EQ(receipt.recoveryItems.size(), 1u);
    // In a freedesktop Trash: <trash>/files/<name>, described by <trash>/info/<name>.trashinfo.
    const std::filesystem::path landed = receipt.recoveryItems[0].recoveryPath;
    EXPECT_TRUE(pathExistsNoFollow(landed.string())) << landed;
    EXPECT_EQ(landed.parent_path().filename(), "files") << landed;
    // Going up twice from files/<name> reaches the Trash folder itself, where "info" lies beside
    // "files". A file manager needs this record to know where the item came from.
    EXPECT_TRUE(pathExistsNoFollow(
        (landed.parent_path().parent_path() / "info" / (landed.filename().string() + ".trashinfo")).string()))
        << landed;
}

}  // namespace
}  // namespace dravik
