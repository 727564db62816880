/*
 * Checks what the agent bridge answers to scan and propose requests and what it leaves behind,
 * with a fake model in the app's place. The fixture attaches the model; a test then sets the
 * model's values, puts a request, and lets answer() drain the bridge and read the response back.
 * Table rows inside one test share the same model, bridge and mailbox, so what one row sets is
 * still there for the next unless it is set again. The volume and path rules are tested by calling
 * the bridge directly, without a request.
 */
#include <gtest/gtest.h>

#include <functional>

#include "AgentBridgeFixture.h"

namespace dravik {
namespace {

using test::AgentBridgeFixture;
using test::FakeAgentModel;
using test::makeRequest;
using State = AgentProposal::State;

class AgentRequestTest : public AgentBridgeFixture {
protected:
    // GoogleTest builds a new fixture for each test, so each body starts with a freshly attached
    // model and nothing carries over between tests.
    AgentRequestTest() { attach(); }

    AgentResponse answer(const AgentRequest& request) {
        // The drain has to come before the read: it is what makes the bridge handle the request
        // that was just put.
        drain();
        const auto found = response(request);
        // EXPECT and not ASSERT, because ASSERT returns void and cannot stand in a function with a
        // result. A missing answer is recorded as a failure here, and the caller goes on with a
        // default response rather than an empty optional.
        EXPECT_TRUE(found) << "no answer";
        return found.value_or(AgentResponse{});
    }
    // Without a volumeID the field stays unset in the request, which the rows below expect to mean
    // the volume being shown. The request is stamped with the manual clock's time, not the real
    // one.
    AgentRequest scan(std::optional<std::string> volumeID = std::nullopt) {
        AgentRequest request = makeRequest(AgentRequest::Kind::scan, clock->now());
        request.volumeID = std::move(volumeID);
        return put(request);
    }
};

TEST_F(AgentRequestTest, ScanAnswers) {
    struct Case {
        const char* name;
        std::optional<std::string> volumeID;
        // May be empty: rows with {} run against the reset model as it is.
        std::function<void(FakeAgentModel&)> setUp;
        bool ok;
        std::string message;
        bool asks;  // whether a scan is asked for
    };
    // The first two rows differ in one point: "ext" is a connected volume that isn't shown, so it
    // is refused with a hint to switch, while "gone" matches no volume and falls back to the shown
    // one. A scan already running counts as success though nothing new is asked for. The last row
    // is the one refusal with asks set: the model is asked and then doesn't start.
    const std::vector<Case> cases = {
        {"another connected volume", "ext", {}, false,
         "Dravik is showing Computer. Ask the person to switch to Travel there, then refresh again.", false},
        {"an unknown volume scans the shown one", "gone", {}, true, "Scanning Computer.", true},
        {"already scanning", std::nullopt, [](FakeAgentModel& m) { m.scanning.set(true); }, true,
         "Dravik is already scanning Computer.", false},
        {"a cleanup runs", std::nullopt, [](FakeAgentModel& m) { m.activity.set(CleanupActivity::executing); },
         false, "Dravik is busy with a cleanup. Try again shortly.", false},
        {"a review is open", std::nullopt, [](FakeAgentModel& m) { m.plan.set(test::planWithID()); }, false,
         "Dravik is busy with a cleanup. Try again shortly.", false},
        {"Maintain Mode works", std::nullopt, [](FakeAgentModel& m) { m.maintainWorking.set(true); }, false,
         "Dravik is busy with a cleanup. Try again shortly.", false},
        {"the volume cannot be read", std::nullopt,
         [](FakeAgentModel& m) {
             // The model's own failure text must come back word for word as the answer.
             m.readFailure = "The mounted volume identity changed before Dravik could verify it. No action was started.";
         },
         false, "The mounted volume identity changed before Dravik could verify it. No action was started.", false},
        {"the scan does not start", std::nullopt, [](FakeAgentModel& m) { m.scanStarts = false; }, false,
         "Dravik couldn't start a scan of Computer.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Back to an idle, readable model before each row; a busy flag left over from the row
        // above would turn the next answer into its refusal.
        model->scanning.set(false);
        model->activity.set(CleanupActivity::idle);
        model->plan.set(std::nullopt);
        model->maintainWorking.set(false);
        model->readFailure.reset();
        model->scanStarts = true;
        // Emptied so that the count below covers this row's scans alone.
        model->scans.clear();
        run();
        if (c.setUp) c.setUp(*model);
        run();
        const AgentResponse response = answer(scan(c.volumeID));
        EXPECT_EQ(response.ok, c.ok);
        EXPECT_EQ(response.message, c.message);
        // ASSERT, since the lines below index scans[0], which would be out of range after a
        // missing scan.
        ASSERT_EQ(model->scans.size(), c.asks ? 1u : 0u);
        if (c.asks) {
            EXPECT_TRUE(model->scans[0].manual);
            EXPECT_TRUE(model->scans[0].preservingSelection);
            EXPECT_TRUE(model->scans[0].stayOnCurrentPage);
        }
    }
}

TEST_F(AgentRequestTest, VolumeRefusals) {
    // Travel's mount path is stored with a trailing slash and the others without, so the match has
    // to work for both spellings. The folder "/media/u/ext" itself must still land on Travel.
    model->volumes.set({FakeAgentModel::volume("root", "Computer", "/"),
                        FakeAgentModel::volume("ext", "Travel", "/media/u/ext/"),
                        FakeAgentModel::volume("ext2", "Backup", "/media/u/ext2"),
                        FakeAgentModel::volume("ro", "Archive", "/media/u/ro", false)});
    auto gone = FakeAgentModel::volume("off", "Spare", "/media/u/off");
    gone.isConnected = false;
    model->volumes.modify([&](auto& volumes) { volumes.push_back(gone); });

    struct Case {
        std::vector<std::string> paths;
        std::string shown;
        // nullopt means the proposal may go ahead.
        std::optional<std::string> refusal;
    };
    const std::string oneDisk = "Every path must be on one connected disk.";
    // The rows also fix which refusal wins. "/media/u/ro/a" with Computer shown is both read-only
    // and on another disk, and read-only is what gets reported. Paths on two disks are refused
    // even when one of them is the shown disk. With no paths at all the shown volume is judged by
    // itself, so "ro" and "off" are refused and "ext" passes.
    const std::vector<Case> cases = {
        {{"/home/u/a"}, "root", std::nullopt},
        {{"/media/u/ext2/build"}, "ext2", std::nullopt},  // not Travel's, though it begins with its mount text
        {{"/media/u/ext"}, "ext", std::nullopt},           // the mount folder itself
        {{"/home/u/a", "/media/u/ext/b"}, "root", oneDisk},
        {{"/media/u/ext/a", "/media/u/ext2/b"}, "ext", oneDisk},
        {{"relative/path"}, "root", oneDisk},
        {{"/media/u/off/a"}, "root", std::nullopt},  // a disconnected disk's folder is just a folder on "/"
        {{"/media/u/ro/a"}, "root", "Archive is read-only, so nothing on it can move to Trash."},
        {{"/media/u/ext/a"}, "root",
         "Dravik is showing Computer. Ask the person to switch to Travel there, then propose again."},
        {{}, "ro", "Archive is read-only, so nothing on it can move to Trash."},
        {{}, "off", "Spare isn't connected."},
        {{}, "ext", std::nullopt},
    };
    for (const Case& c : cases) {
        // Rows without paths are labelled by the shown volume, since front() on an empty vector is
        // undefined.
        SCOPED_TRACE(c.paths.empty() ? "goal only on " + c.shown : c.paths.front());
        // The row gives an id, while the model wants the whole volume. An id that matches nothing
        // would leave the previous row's volume selected.
        for (const StorageVolume& volume : model->volumes.value())
            if (volume.id == c.shown) model->selected.set(volume);
        std::vector<std::string> normalized;
        // volumeRefusal() is given paths that have been through normalizedPath(), which leaves
        // "relative/path" relative; that is why its row ends in a refusal.
        for (const std::string& path : c.paths) normalized.push_back(bridge->normalizedPath(path));
        EXPECT_EQ(bridge->volumeRefusal(normalized, *model), c.refusal);
    }
}

// Only the text's form changes: a "~" alone or before a slash becomes the home folder, "." and
// "x/.." drop out, and a trailing slash goes. A relative path is not made absolute.
TEST_F(AgentRequestTest, PathsAreNormalisedOneWay) {
    EXPECT_EQ(bridge->normalizedPath("~"), "/home/u");
    EXPECT_EQ(bridge->normalizedPath("~/Library/Caches/"), "/home/u/Library/Caches");
    EXPECT_EQ(bridge->normalizedPath("/home/u/./x/../Library/Caches"), "/home/u/Library/Caches");
    EXPECT_EQ(bridge->normalizedPath("~other/x"), "~other/x");  // another user's home is not expanded
    EXPECT_EQ(bridge->normalizedPath("a/b/"), "a/b");
}

TEST_F(AgentRequestTest, ProposalRefusalsWriteNoProposal) {
    struct Case {
        std::optional<std::vector<std::string>> paths;
        std::optional<std::vector<std::string>> suggestions;
        std::string message;
    };
    const std::string malformed =
        "Suggestion ids look like old-build-copies:/path/to/target. Take them from cleanup_suggestions.";
    // An absent list and an empty one give the same refusal. A suggestion id needs a rule, a colon
    // and an absolute path: "~" is not expanded there, and one bad id refuses the whole list. In
    // the last row the path inside the id counts with the plain ones, so Computer and Travel
    // together break the one-disk rule.
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, "The proposal has no paths, suggestions or amount to free."},
        {std::vector<std::string>{}, std::vector<std::string>{}, "The proposal has no paths, suggestions or amount to free."},
        {std::nullopt, std::vector<std::string>{"old-build-copies"}, malformed},
        {std::nullopt, std::vector<std::string>{"old-build-copies:~/target"}, malformed},
        {std::nullopt, std::vector<std::string>{"caches:/home/u/a", "caches:relative"}, malformed},
        {std::vector<std::string>{"/home/u/a"}, std::vector<std::string>{"old-build-copies:/media/u/ext/t"},
         "Every path must be on one connected disk."},
    };
    for (const Case& c : cases) {
        AgentRequest request = makeRequest(AgentRequest::Kind::propose, clock->now());
        request.paths = c.paths;
        request.suggestions = c.suggestions;
        const AgentResponse response = answer(put(request));
        EXPECT_FALSE(response.ok);
        EXPECT_EQ(response.message, c.message);
    }
    // Looked at once after all rows, both on disk and in the bridge's list, so a refusal that left
    // a proposal in either place fails here.
    EXPECT_TRUE(test::namesIn(tree.path("Agent/proposals")).empty());
    EXPECT_TRUE(bridge->proposals().empty());
}

TEST_F(AgentRequestTest, AProposalWhileFreeIsAnsweredThenPrepared) {
    AgentRequest request = makeRequest(AgentRequest::Kind::propose, clock->now());
    request.paths = std::vector<std::string>{"~/Library/Caches/", "/home/u/Downloads"};
    request.suggestions = std::vector<std::string>{"old-build-copies:/home/u/dev/app/target"};
    request.client = "claude-code";
    request.freeSpaceNow = false;
    request.freeUpBytes = 2'000'000'000;
    const AgentResponse response = answer(put(request));
    EXPECT_TRUE(response.ok);
    EXPECT_EQ(response.message, "Preparing a review in Dravik.");

    // The proposal is found under the id of the request that made it.
    const AgentProposal proposal = *mailbox.currentProposal(request.id);
    // Paths are stored normalised, so the "~" and the trailing slash are gone, while the
    // suggestion ids below stay as they were sent.
    EXPECT_EQ(proposal.requestedPaths, (std::vector<std::string>{"/home/u/Library/Caches", "/home/u/Downloads"}));
    EXPECT_EQ(proposal.requestedSuggestions, request.suggestions);
    // The request gave no reason, which is stored as an empty string.
    EXPECT_EQ(proposal.reason, "");
    EXPECT_EQ(proposal.client, "claude-code");
    EXPECT_EQ(proposal.volumeName, "Computer");
    // The owner is recorded as process id plus start time, because a system can give the same id
    // to a later process.
    EXPECT_EQ(proposal.ownerPID, ProcessTable::system().currentProcessID());
    EXPECT_EQ(proposal.ownerStart, mailbox.processStart(ProcessTable::system().currentProcessID()));
    EXPECT_FALSE(proposal.freeSpaceNow);
    EXPECT_EQ(proposal.requestedFreeUpBytes, 2'000'000'000);
    // Nothing it names is there and the empty scan has nothing Safe: the
    // proposal ends at once and frees the bridge.
    EXPECT_EQ(proposal.state, State::rejected);
    // The answer above still says "Preparing", yet the stored proposal has already ended: the same
    // drain carried the preparation through to its rejection.
    EXPECT_EQ(proposal.message,
              "Nothing Safe to free on Computer. Name items for the person to review with suggestions or paths. "
              "Nothing was opened for review.");
    EXPECT_FALSE(bridge->current());
    // A lower bound, so the test doesn't depend on how many refreshes the preparation takes.
    EXPECT_GE(model->refreshes, 1);
}

}  // namespace
}  // namespace dravik
