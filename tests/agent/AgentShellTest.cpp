// Claude Code through the person's login shell: bash, dash and zsh started
// as login and interactive shells on a fixture home whose profiles put
// $HOME/bin first on PATH, with the stand-in "claude" there.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>

#include "MissingTool.h"
#include "AgentClientHome.h"
#include "ProcessProbe.h"
#include "agent/AgentConnections.h"
#include "agent/AgentShell.h"
#include "agent/AgentToolError.h"
#include "platform/Processes.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;
using test::AgentClientHome;
using Call = AgentClientHome::Call;

// Quotes, spaces, a dollar, a backslash, a double quote and a line feed.
const std::string kAwkwardExe = "/opt/it's a \"dravik\"/$HOME\\bin\nx/dravik";

// The test parameter is a shell's bare name. SetUp turns it into the full path that the tests hand
// to AgentClientHome::connections, so each TEST_P body runs once per shell.
class AgentShellUnderShell : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // The search is limited to the system folders, so a shell found elsewhere on the
        // developer's PATH doesn't count and the case is skipped.
        if (!findExecutable(GetParam(), "/usr/bin:/bin")) DRAVIK_SKIP_MISSING_TOOL() << GetParam() << " is not installed (scripts/setup.sh)";
        shellPath = *findExecutable(GetParam(), "/usr/bin:/bin");
    }
    std::string shellPath;
};

TEST_P(AgentShellUnderShell, ConnectsEveryProfileWithQuotedPathsArrivingUnchanged) {
    AgentClientHome h("it's a $home \\ \"here\"");
    h.installClaude();
    // Two profiles (listed out of order) and a folder that is not one.
    h.write(".claude-b/.claude.json", "{}");
    h.write(".claude-a/.claude.json", "{}");
    // This folder has no .claude.json, and that file is what makes a .claude-* folder count as a
    // profile. The expected list below leaves it out.
    std::filesystem::create_directories(h.path(".claude-c"));
    // The application's own CLAUDE_CONFIG_DIR must not reach the default profile.
    h.env.set("CLAUDE_CONFIG_DIR", h.path(".claude-b"));
    const AgentConnections c = h.connections(shellPath, kAwkwardExe);
    const std::string a = h.path(".claude-a"), b = h.path(".claude-b");
    // The default profile comes first, as nullopt because it has no folder to name. The others
    // follow sorted by path, although .claude-b was written before .claude-a.
    EXPECT_EQ(c.claudeProfiles(), (std::vector<std::optional<std::string>>{std::nullopt, a, b}));

    EXPECT_EQ(c.status(AgentClient::claudeCode), AgentConnectionStatus::notConnected());
    c.connect(AgentClient::claudeCode);
    EXPECT_EQ(h.read(".claude/fake-mcp/dravik"), kAwkwardExe + '\0' + "mcp" + '\0');
    EXPECT_EQ(c.status(AgentClient::claudeCode), AgentConnectionStatus::connected());
    c.disconnect(AgentClient::claudeCode);
    EXPECT_EQ(c.status(AgentClient::claudeCode), AgentConnectionStatus::notConnected());

    const std::vector<std::string> get = {"mcp", "get", "dravik"};
    const std::vector<std::string> remove = {"mcp", "remove", "--scope", "user", "dravik"};
    const std::vector<std::string> add = {"mcp", "add", "--scope", "user", "dravik", "--", kAwkwardExe, "mcp"};
    const std::string unset = "<unset>";
    // Each entry pairs the CLAUDE_CONFIG_DIR the tool saw with its arguments. Connecting removes
    // before it adds in every profile, so an entry left from earlier is replaced. A status asks
    // the profiles in turn and stops at the first failure: one get while disconnected, three once
    // all are connected.
    const std::vector<Call> expected = {
        // status: the first get fails, which ends the line
        {unset, get},
        // connect
        {unset, remove}, {unset, add}, {a, remove}, {a, add}, {b, remove}, {b, add},
        // status
        {unset, get}, {a, get}, {b, get},
        // disconnect
        {unset, remove}, {a, remove}, {b, remove},
        // status
        {unset, get},
    };
    EXPECT_EQ(h.calls(), expected);
}

TEST(AgentConnectionsProfiles, AreFoundInAHomeFolderReachedThroughALink) {
    AgentClientHome h;
    h.write(".claude-a/.claude.json", "{}");
    // The link itself is passed as the home folder. The profile paths must keep the link's
    // spelling and not the folder it resolves to.
    const std::string link = h.tree.symlink(h.home, "home-link");
    const AgentConnections c{"/opt/dravik", link, AgentShell("/bin/sh", 20)};
    EXPECT_EQ(c.claudeProfiles(), (std::vector<std::optional<std::string>>{std::nullopt, link + "/.claude-a"}));
    // For the default profile the variable is removed with env -u, since a value inherited from
    // the surroundings would send the command to another profile.
    EXPECT_EQ(c.claude("mcp get dravik", std::nullopt), "env -u CLAUDE_CONFIG_DIR claude mcp get dravik");
    // The quote in /h/it's closes the quoted text, adds an escaped quote and opens it again,
    // giving '/h/it'\''s'.
    EXPECT_EQ(c.claude("mcp get dravik", "/h/it's"), "CLAUDE_CONFIG_DIR='/h/it'\\''s' claude mcp get dravik");
}

TEST_P(AgentShellUnderShell, StatusesOfTheLoginShellsAnswer) {
    AgentClientHome h;
    const AgentConnections c = h.connections(shellPath, "/opt/dravik");
    // No claude is installed in this home yet. A status of 127 is the shell's own answer for a
    // command it can't find, and it is told apart from a tool that ran and failed.
    EXPECT_EQ(c.status(AgentClient::claudeCode), AgentConnectionStatus::notInstalled()) << "127 from the guard";
    EXPECT_EQ(c.shell.which("codex"), std::nullopt);
    h.installCodex();
    EXPECT_EQ(c.shell.which("codex"), h.path("bin/codex")) << "only the login PATH has it";
    // The command's own exit status comes through the login shell unchanged, with no text from the
    // shell's start or end in the output.
    EXPECT_EQ(c.shell.run("exit 3"), (AgentShell::Result{3, ""}));
    // Standard output and standard error arrive as one text in the order written, and the final
    // line feed is dropped.
    EXPECT_EQ(c.shell.run("echo out; echo err >&2; exit 0"), (AgentShell::Result{0, "out\nerr"}));
}

TEST_P(AgentShellUnderShell, AFailedAddReportsTheToolsTextWithoutShellNoise) {
    AgentClientHome h;
    h.installClaude();
    const AgentConnections c = h.connections(shellPath, "/opt/dravik");
    // A tool that fails without a word gets the general message, while one that explains itself
    // has its own text passed on. Equality, not a search, proves that no shell line is mixed in.
    for (const auto& [mode, message] : std::vector<std::pair<std::string, std::string>>{
             {"fail-silent", "Claude Code couldn't add Dravik."},
             {"fail-text", "Claude Code could not write its settings."}}) {
        SCOPED_TRACE(mode);
        h.setClaudeMode(mode);
        try {
            c.connect(AgentClient::claudeCode);
            ADD_FAILURE() << "connect succeeded";
        } catch (const AgentToolError& error) {
            EXPECT_EQ(error.message, message);
        }
    }
}

TEST_P(AgentShellUnderShell, AFailedAddInOneProfileIsNotHiddenByTheNext) {
    AgentClientHome h;
    h.installClaude();
    h.write(".claude-a/.claude.json", "{}");
    // The default profile's store cannot be made: its add fails, the next one's would not.
    h.write(".claude", "not a folder");
    const AgentConnections c = h.connections(shellPath, "/opt/dravik");
    // The add for .claude-a would succeed, so a command line that gave only the status of its last
    // command would report success here.
    EXPECT_THROW(c.connect(AgentClient::claudeCode), AgentToolError);
}

// The lambda uses the shell's name as the suffix of the test name, as in
// Shells/AgentShellUnderShell.StatusesOfTheLoginShellsAnswer/zsh, instead of an index.
INSTANTIATE_TEST_SUITE_P(Shells, AgentShellUnderShell, ::testing::Values("bash", "dash", "zsh"),
                         [](const auto& info) { return info.param; });

TEST(AgentShell, AHangUnderAnInteractiveBashTimesOutAndLeavesNoneOfItsGroup) {
    AgentClientHome h;
    h.installClaude();
    h.setClaudeMode("hang");
    // The last argument is a short time limit, so connect gives up on the hung tool soon.
    const AgentConnections c = h.connections("/bin/bash", "/opt/dravik", 1);
    try {
        c.connect(AgentClient::claudeCode);
        ADD_FAILURE() << "connect succeeded";
    } catch (const AgentToolError& error) {
        EXPECT_EQ(error.message, "Timed out.");
    }
    // Must be an ASSERT: the next line dereferences the file's contents and parses them as a
    // number.
    ASSERT_TRUE(test::eventually([&] { return h.read("claude-hang.pid").has_value(); }));
    const int pid = std::stoi(*h.read("claude-hang.pid"));
    // The tool may outlive connect's return by a moment, so its end is polled for up to ten
    // seconds and not checked once.
    EXPECT_TRUE(test::eventually([&] { return test::hasEnded(pid); }, 10000ms)) << "the hung tool was left running";
}

TEST(AgentShell, CollectsAMebibyteAndReturnsWhileABackgroundChildHoldsTheOutput) {
    AgentClientHome h;
    h.installClaude();
    const AgentConnections c = h.connections("/bin/bash", "/opt/dravik");
    h.setClaudeMode("big");
    try {
        c.connect(AgentClient::claudeCode);
        ADD_FAILURE() << "connect succeeded";
    } catch (const AgentToolError& error) {
        // 1 << 20 is 1,048,576 characters, far more than a pipe holds by default. The output has
        // to be read while the tool is still writing, or the tool would block, and none of it may
        // be cut off.
        EXPECT_EQ(error.message, std::string(1 << 20, 'x'));
    }

    // In this mode the tool exits but leaves a child with the output still open, so reading until
    // end of file would last as long as that child.
    h.setClaudeMode("background");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_NO_THROW(c.connect(AgentClient::claudeCode));
    // Far below the background child's 30 s: the read after the exit is bounded.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    // The background child outlives the call under test, so the test ends it here itself.
    if (auto pid = h.read("claude-background.pid")) ::kill(std::stoi(*pid), SIGKILL);
}

TEST(AgentShell, WithoutAShellEveryAnswerIsAFailureNotACrash) {
    AgentClientHome h;
    const AgentConnections c = h.connections("/nonexistent/shell", "/opt/dravik");
    const AgentShell::Result result = c.shell.run("true");
    // -1 lies outside the 0 to 255 range of exit statuses, so a shell that could not start is not
    // confused with a command that failed. It isn't 127 either, which is why the status below is
    // notConnected and not notInstalled.
    EXPECT_EQ(result.status, -1);
    EXPECT_NE(result.output.find("/nonexistent/shell"), std::string::npos);
    EXPECT_EQ(c.status(AgentClient::claudeCode), AgentConnectionStatus::notConnected());
    EXPECT_EQ(c.shell.which("codex"), std::nullopt);
    EXPECT_THROW(c.connect(AgentClient::claudeCode), AgentToolError);
}

TEST(AgentShell, DropsExactlyTheJobControlLinesOfShellsWithoutATerminal) {
    const std::string noise =
        "bash: cannot set terminal process group (-1): Inappropriate ioctl for device\n"
        "bash: no job control in this shell\n";
    // Bash starts its lines with its base name, although the shell is given by its full path. The
    // closing "logout" goes as well, together with the line feed after the real text.
    EXPECT_EQ(AgentShell::withoutShellNoise(noise + "real error\nlogout\n", "/usr/bin/bash"), "real error");
    // Dash puts the full path at the start of its line, so both spellings of the shell's name have
    // to be recognised.
    EXPECT_EQ(AgentShell::withoutShellNoise("/usr/bin/dash: 0: can't access tty; job control turned off\nx\n",
                                            "/usr/bin/dash"),
              "x");
    // Other shells' names, other text and a "logout" that is not the last line stay.
    EXPECT_EQ(AgentShell::withoutShellNoise("zsh: no job control in this shell\nlogout\nend", "/usr/bin/bash"),
              "zsh: no job control in this shell\nlogout\nend");
}

TEST(AgentShell, QuotesForTheShell) {
    EXPECT_EQ(shellQuoted("/a b/c"), "'/a b/c'");
    EXPECT_EQ(shellQuoted("it's"), "'it'\\''s'");
    // Inside single quotes a dollar, a backslash, a double quote and a line feed are all literal,
    // so they pass through without any escape.
    EXPECT_EQ(shellQuoted("$x\\\"\n"), "'$x\\\"\n'");
}

}  // namespace
}  // namespace dravik
