// The Agents pane without Qt: its state as connects, disconnects, checks,
// copies and the access switch change it, on real files and shells of a
// fixture home, with the main thread and the clock in the test's hands.
#include <gtest/gtest.h>

#include <cerrno>

#include "AgentClientHome.h"
#include "FaultFs.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "agent/AgentSettingsPane.h"

namespace dravik {
namespace {

using test::AgentClientHome;
using Kind = AgentConnectionStatus::Kind;

// The pane's work ends in jobs on the manual executor, so a result reaches state() when the test
// runs those jobs and not before. That lets a test look at the state between starting a change and
// its end.
class AgentSettingsPaneTest : public ::testing::Test {
protected:
    // The default executable has an apostrophe in its path, so the commands shown and copied have
    // to be quoted properly. A second call replaces the pane with a new one over the same home
    // folder.
    void make(const std::string& executable = "/opt/it's/dravik", double timeout = AgentShell::kDefaultTimeout) {
        pane = AgentSettingsPane::create({
            .connections = home.connections("/bin/bash", executable, timeout),
            .mailbox = AgentMailbox(home.path("support/Agent"), *clock),
            .mainExecutor = executor,
            .clock = clock,
            .setClipboard = [this](const std::string& text) { clipboard.push_back(text); },
            .drainBridge = [this] { ++drains; },
        });
    }
    ~AgentSettingsPaneTest() override {
        // The pane's callbacks capture this fixture, so its tasks have to end while the members
        // still exist. A test that fails before make() has no pane to wait for.
        if (pane) pane->waitForTasks();
    }

    const AgentSettingsState& state() const { return pane->state().value(); }
    // Runs main-thread jobs as the pane's tasks post them until `done` holds.
    bool runUntil(const std::function<bool()>& done) {
        // done is tested before the first wait, so a condition that already holds returns without
        // a job being run. The 60 seconds are real time for each wait; running out gives false,
        // which the callers turn into a failure instead of a hang.
        while (!done()) {
            if (!executor->waitForJob(std::chrono::seconds(60))) return false;
            executor->runPending();
        }
        return true;
    }
    // working is cleared by the first change to end, whichever it is. With two changes under way
    // this does not mean that both are done.
    bool changeEnds() {
        return runUntil([this] { return !state().working; });
    }
    // nullopt means that no check or change of this client has landed yet, which is different from
    // a status that says "not connected".
    std::optional<AgentConnectionStatus> status(AgentClient client) const {
        auto it = state().statuses.find(client);
        return it == state().statuses.end() ? std::nullopt : std::optional(it->second);
    }
    // The reference points into m_presentation and holds until the next call, which builds the
    // presentation anew; don't keep two rows at once. The client's enum value is its index in the
    // list.
    const AgentClientRow& row(AgentClient client) const {
        m_presentation = pane->presentation();
        return m_presentation.clients[static_cast<std::size_t>(client)];
    }

    AgentClientHome home;
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    std::shared_ptr<AgentSettingsPane> pane;
    std::vector<std::string> clipboard;
    int drains = 0;

private:
    mutable AgentSettingsPresentation m_presentation;
};

TEST_F(AgentSettingsPaneTest, RowsLeaveCheckingAsTheirChecksLand) {
    make();
    // Before refresh() there are no statuses, and a row offers no action while its state is
    // unknown.
    for (AgentClient client : kAgentClients) {
        EXPECT_EQ(row(client).status.text, "Checking…");
        EXPECT_EQ(row(client).action, AgentRowAction::none);
    }
    pane->refresh();
    // Waits for all three, because the checks land one by one and an earlier look could find some
    // rows still checking.
    ASSERT_TRUE(runUntil([this] { return state().statuses.size() == 3; }));
    for (AgentClient client : kAgentClients) {
        EXPECT_EQ(status(client), AgentConnectionStatus::notInstalled());
        EXPECT_EQ(row(client).status, (AgentStatusLabel{"Not installed", TXColor::tertiary, std::nullopt}));
        EXPECT_EQ(row(client).action, AgentRowAction::none) << "nothing to connect";
    }
}

TEST_F(AgentSettingsPaneTest, AClaudeCodeFailurePutsTheSetupCommandOnTheClipboard) {
    home.installClaude();
    home.setClaudeMode("fail-silent");
    make();
    pane->change(AgentClient::claudeCode, true);
    // Set by change() itself, before a main-thread job has run, so the row shows progress at once.
    EXPECT_EQ(state().working, AgentClient::claudeCode);
    EXPECT_EQ(row(AgentClient::claudeCode).action, AgentRowAction::progress);
    ASSERT_TRUE(changeEnds());

    EXPECT_EQ(status(AgentClient::claudeCode), AgentConnectionStatus::failed("Claude Code couldn't add Dravik."));
    // A single-quoted shell word can't contain an apostrophe, so the quote is closed, an escaped
    // apostrophe added and the quote opened again: '/opt/it'\''s/dravik'. The second backslash
    // here belongs to the C++ literal.
    EXPECT_EQ(clipboard, std::vector<std::string>{"claude mcp add --scope user dravik -- '/opt/it'\\''s/dravik' mcp"});
    EXPECT_EQ(state().feedback,
              "Couldn't run Claude Code. The setup command is on your clipboard; paste it into Terminal.");
    // The failure takes the same path as the copy button, so the button reads "Copied" although
    // nobody pressed it.
    EXPECT_TRUE(state().copied);
    EXPECT_EQ(pane->presentation().copyTitle, "Copied");
    EXPECT_EQ(row(AgentClient::claudeCode).status.maximumLines, 2);
    EXPECT_EQ(row(AgentClient::claudeCode).action, AgentRowAction::connect) << "offered again";
}

TEST_F(AgentSettingsPaneTest, ConnectsGiveFeedbackAndDisconnectsNone) {
    std::filesystem::create_directories(home.path("Library/Application Support/Claude"));
    make();
    pane->change(AgentClient::codex, true);
    ASSERT_TRUE(changeEnds());
    EXPECT_EQ(status(AgentClient::codex), AgentConnectionStatus::connected());
    EXPECT_EQ(state().feedback, "Start a new Codex session to use Dravik.");
    EXPECT_EQ(row(AgentClient::codex).action, AgentRowAction::disconnect);
    EXPECT_EQ(row(AgentClient::codex).status.symbol, "checkmark.circle.fill");

    pane->change(AgentClient::claudeDesktop, true);
    // The Codex hint must go when the next change starts, or it would seem to belong to Claude.
    EXPECT_EQ(state().feedback, std::nullopt) << "cleared as a change starts";
    ASSERT_TRUE(changeEnds());
    EXPECT_EQ(state().feedback, "Quit and reopen Claude to start using Dravik.");

    pane->change(AgentClient::codex, false);
    ASSERT_TRUE(changeEnds());
    EXPECT_EQ(status(AgentClient::codex), AgentConnectionStatus::notConnected());
    EXPECT_EQ(state().feedback, std::nullopt);

    // A Claude Desktop file that is not JSON: the refusal is the status line, no feedback.
    home.write("Library/Application Support/Claude/claude_desktop_config.json", "{broken");
    pane->change(AgentClient::claudeDesktop, true);
    ASSERT_TRUE(changeEnds());
    EXPECT_EQ(status(AgentClient::claudeDesktop),
              AgentConnectionStatus::failed("Claude's settings file couldn't be read, so Dravik left it alone."));
    EXPECT_EQ(state().feedback, std::nullopt);
    // Unlike a failed Claude Code setup, this refusal puts no command on the clipboard, and
    // neither do the changes that succeed.
    EXPECT_TRUE(clipboard.empty());
}

TEST_F(AgentSettingsPaneTest, TheProgressIndicatorMovesToTheLatestChangeAndTheFirstToEndClearsIt) {
    home.installClaude();
    home.setClaudeMode("hang");
    std::filesystem::create_directories(home.path("Library/Application Support/Claude"));
    // A time-out of one second, so the hanging client ends soon.
    make("/opt/dravik", 1);
    pane->change(AgentClient::claudeCode, true);
    // Started while the first change still runs. The pane doesn't refuse it, and the progress
    // indicator follows the later one.
    pane->change(AgentClient::claudeDesktop, true);
    EXPECT_EQ(state().working, AgentClient::claudeDesktop);
    EXPECT_NE(row(AgentClient::claudeCode).action, AgentRowAction::progress);
    EXPECT_EQ(row(AgentClient::claudeDesktop).action, AgentRowAction::progress);

    // The Claude Desktop change ends first (Claude Code hangs until its time-out).
    ASSERT_TRUE(changeEnds());
    EXPECT_EQ(status(AgentClient::claudeDesktop), AgentConnectionStatus::connected());
    // Still without a status, which shows that working was cleared by the other client's change.
    EXPECT_FALSE(status(AgentClient::claudeCode));
    // Waits for the status itself; changeEnds() would return at once, as working is already empty.
    ASSERT_TRUE(runUntil([this] { return status(AgentClient::claudeCode).has_value(); }));
    EXPECT_EQ(status(AgentClient::claudeCode), AgentConnectionStatus::failed("Timed out."));
}

// Counted from the first copy at 0 s: the second comes at 1 s, the first reset at 2 s already
// clears the label, and the second reset at 3 s changes nothing. A second copy does not extend the
// time.
TEST_F(AgentSettingsPaneTest, CopyingTwiceResetsTwoSecondsAfterTheFirstCopy) {
    make("/opt/dravik");
    pane->copy(pane->presentation().copyCommand);
    EXPECT_EQ(clipboard, std::vector<std::string>{"'/opt/dravik' mcp"});
    // The reset has to be asleep on the clock before the clock moves; otherwise it would start
    // counting from the later time and the test would miss it.
    clock->waitForSleepers(1);
    clock->advance(1);
    pane->copy("again");
    EXPECT_TRUE(state().copied);
    clock->waitForSleepers(2);
    clock->advance(1);
    ASSERT_TRUE(runUntil([this] { return !state().copied; }));
    EXPECT_EQ(pane->presentation().copyTitle, "Copy command");
    clock->advance(1);  // the second reset finds the button already reset
    // Waits for the job and not for a state, since copied is already false and runUntil() would
    // return without running the second reset.
    ASSERT_TRUE(executor->waitForJob());
    executor->runPending();
    EXPECT_FALSE(state().copied);
}

TEST_F(AgentSettingsPaneTest, SwitchingAccessOffWritesTheSwitchAndChecksTheMailboxAtOnce) {
    make();
    // The switch is stored as a file that exists while access is off, so with no file agents are
    // allowed.
    const std::string marker = home.path("support/Agent/access-off");
    EXPECT_TRUE(state().allowAgents);
    EXPECT_EQ(pane->presentation().allowDetail, std::nullopt);

    pane->setAllowAgents(false);
    EXPECT_FALSE(state().allowAgents);
    EXPECT_TRUE(std::filesystem::exists(marker));
    // Checked without running a main-thread job: the drain is part of setAllowAgents(), so
    // requests already in the mailbox meet the new setting straight away.
    EXPECT_EQ(drains, 1);
    EXPECT_EQ(pane->presentation().allowDetail, "Agents can't see storage or open reviews");

    pane->setAllowAgents(true);
    EXPECT_TRUE(state().allowAgents);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(drains, 1) << "switching on checks nothing";

    // A switch that cannot be written springs back and says why.
    {
        // The faults end with this block, and the write after it has to succeed again.
        test::FaultFs faults;
        faults.failSubtree(home.path("support"), EACCES);
        pane->setAllowAgents(false);
        EXPECT_TRUE(state().allowAgents);
        ASSERT_TRUE(state().feedback);
        // rfind() with position 0 tests for a prefix. The next check asks for something after it,
        // without fixing the system's wording of the error.
        EXPECT_EQ(state().feedback->rfind("Couldn't change agent access. ", 0), 0u) << *state().feedback;
        EXPECT_GT(state().feedback->size(), std::string("Couldn't change agent access. ").size());
        EXPECT_EQ(drains, 1);
        EXPECT_FALSE(std::filesystem::exists(marker));
    }

    // A new pane reads the stored switch once.
    pane->setAllowAgents(false);
    // The new pane shares nothing with the old one but the home folder and the test's helpers, so
    // the value below must come from the stored file.
    make();
    EXPECT_FALSE(state().allowAgents);
}

TEST(AgentSettingsPaneExecutable, FallsBackToTheFixedPathWhenNoneIsKnown) {
    EXPECT_EQ(AgentSettingsPane::executablePath(""), "/Applications/Dravik.app/Contents/MacOS/TessikNative");
    EXPECT_EQ(AgentSettingsPane::executablePath("/usr/bin/dravik"), "/usr/bin/dravik");
    // The state is left at its defaults, since the copy command depends on the path here. The path
    // is quoted even though it has no character that needs it.
    const auto p = AgentSettingsPresentation::present({}, AgentSettingsPane::executablePath(""));
    EXPECT_EQ(p.copyCommand, "'/Applications/Dravik.app/Contents/MacOS/TessikNative' mcp");
}

}  // namespace
}  // namespace dravik
