// The Agents pane offscreen: its rows follow the real checks of a fixture
// home, its buttons drive the pane, its copy goes to the clipboard; and,
// end to end, Connect writes settings files from which the official MCP
// client starts the built dravik and lists its tools.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QTest>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "MissingTool.h"
#include "../AgentClientHome.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "QtTestSupport.h"
#include "agent/views/AgentSettingsView.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "platform/Processes.h"

namespace dravik {
namespace {

using test::AgentClientHome;

// Gives each test a fresh home folder and a pane whose main executor and clock the test holds.
// Work posted to that executor waits until `until` runs it, so a test that looks at the pane
// without waiting sees the state from before.
class AgentSettingsViewTest : public ::testing::Test {
protected:
    // The mailbox lies inside the fixture home, and the drain callback only counts. That callback
    // captures the fixture, so a view must be gone before the fixture is; the tests keep theirs as
    // a local variable.
    std::unique_ptr<AgentSettingsView> makeView(const std::string& executable) {
        auto view = std::make_unique<AgentSettingsView>(AgentSettingsView::Dependencies{
            .mainExecutor = executor,
            .clock = clock,
            .executablePath = executable,
            .homeFolder = home.home,
            .mailbox = AgentMailbox(home.path("support/Agent"), *clock),
            .drainBridge = [this] { ++drains; },
            .shell = AgentShell("/bin/bash", AgentShell::kDefaultTimeout),
        });
        view->resize(640, view->sizeHint().height());
        return view;
    }
    // Runs the pane's posts and Qt's events until `done` holds.
    bool until(const std::function<bool()>& done) {
        // The queue is emptied before each look at the condition, because a result posted to the
        // executor changes nothing until it has run.
        return test::waitUntil(
            [&] {
                executor->runPending();
                return done();
            },
            60000);
    }
    // Three statuses means one for each of Claude Code, Codex and Claude Desktop. The count alone
    // is not enough once a first check has filled the map, so `working` must be false as well.
    bool settled(AgentSettingsView& view) {
        return until([&] { return view.pane().state().value().statuses.size() == 3 && !view.pane().state().value().working; });
    }

    // Declared first and so destroyed last, after the home, the executor and the clock.
    test::DesignScope design;
    AgentClientHome home;
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    int drains = 0;
};

// Walks one view through its whole life: first check, screenshots, connecting, copying, switching
// off. The steps build on each other, so their order matters.
TEST_F(AgentSettingsViewTest, ShowsEachClientsStateAndDrivesThePane) {
    home.installClaude();
    home.write(".claude/fake-mcp/dravik", "x");  // Claude Code already has the server
    // Makes Codex present but not connected. Claude Desktop's folder is deliberately not created,
    // which is what the missing button below depends on.
    std::filesystem::create_directories(home.path(".codex"));
    auto view = makeView("/opt/dravik/bin/dravik");
    view->show();  // every appearance checks again
    ASSERT_TRUE(settled(*view));

    ASSERT_TRUE(view->actionButton(AgentClient::claudeCode));
    // The cast checks the kind of button too: for a connected client it has to be a link button,
    // and any other class gives null here.
    auto* disconnect = qobject_cast<TessikLinkButton*>(view->actionButton(AgentClient::claudeCode));
    ASSERT_TRUE(disconnect);
    EXPECT_EQ(disconnect->title(), "Disconnect");
    ASSERT_TRUE(view->actionButton(AgentClient::codex));
    EXPECT_EQ(view->actionButton(AgentClient::claudeDesktop), nullptr) << "not installed: no button";

    std::filesystem::create_directories(DRAVIK_SCREENSHOT_DIR);
    // Light has an empty suffix, so the two pictures are agents-pane.png and agents-pane-dark.png.
    for (auto [appearance, suffix] : {std::pair{AppearancePreference::light, ""}, std::pair{AppearancePreference::dark, "-dark"}}) {
        design.setAppearance(appearance);
        // Lets Qt deliver the events the change of appearance queued before the picture is taken.
        QCoreApplication::processEvents();
        EXPECT_TRUE(test::grabPng(view.get(), std::string(DRAVIK_SCREENSHOT_DIR) + "/agents-pane" + suffix + ".png"));
    }
    design.setAppearance(AppearancePreference::light);

    QTest::mouseClick(view->actionButton(AgentClient::codex), Qt::LeftButton);
    ASSERT_TRUE(settled(*view));
    EXPECT_EQ(view->pane().state().value().statuses.at(AgentClient::codex), AgentConnectionStatus::connected());
    // The status alone could come from memory; this shows that connecting also left a settings
    // file on disk.
    EXPECT_TRUE(home.read(".codex/config.toml"));

    QTest::mouseClick(view->findChild<QAbstractButton*>("copyServerCommand"), Qt::LeftButton);
    // The path is quoted for a shell, so one with spaces can be pasted as it is. The settings
    // files hold the bare path instead, as the end-to-end test checks.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "'/opt/dravik/bin/dravik' mcp");
    EXPECT_EQ(view->findChild<TessikButton*>("copyServerCommand")->title(), "Copied");

    view->accessSwitch()->click();
    EXPECT_FALSE(view->accessSwitch()->isChecked());
    // Counted over the whole test, so it also shows that neither showing the pane, connecting nor
    // copying drained the bridge.
    EXPECT_EQ(drains, 1);
}

// The server command and arguments a client's settings file holds.
struct ServerEntry {
    std::string command;
    std::vector<std::string> arguments;
};

// Reads the TOML with Python's own parser, so the file is judged by a reader independent of the
// code that wrote it. Gives nothing when Python is not found or exits with an error, as it does
// for a file that is missing or not valid TOML.
std::optional<nlohmann::json> codexFileAsJson(const std::string& path) {
    const auto python = findExecutable("python3", "/usr/bin:/bin");
    if (!python) return std::nullopt;
    ProcessRequest request;
    // The path travels as an argument, not inside the script, so no character in it needs
    // escaping. The file is opened in binary because tomllib accepts nothing else.
    request.launch = {*python,
                      {"-c", "import sys, tomllib, json\nprint(json.dumps(tomllib.load(open(sys.argv[1], 'rb'))))", path},
                      {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"},
                      std::nullopt,
                      false};
    // The output is parsed as JSON below, so a warning from Python must not be mixed into it.
    request.mergeOutput = false;
    request.timeout = std::chrono::seconds(60);
    const ProcessResult result = ProcessRunner::system().run(request, {});
    if (!result.status || !result.status->succeeded()) return std::nullopt;
    return nlohmann::json::parse(result.output);
}

TEST(AgentClientsEndToEnd, ConnectWritesFilesFromWhichTheMcpClientStartsTheServer) {
    const char* dravik = std::getenv("DRAVIK_BIN");
    const char* path = std::getenv("PATH");
    const auto node = findExecutable("node", path ? path : "/usr/bin:/bin");
    // Run as the agent_clients_e2e entry, which names the built dravik.
    if (!dravik) GTEST_SKIP() << "needs DRAVIK_BIN: the agent_clients_e2e test runs this with the built dravik";
    if (!node) DRAVIK_SKIP_MISSING_TOOL() << "needs node (scripts/setup.sh installs node)";

    test::DesignScope design;
    AgentClientHome home;
    auto executor = std::make_shared<test::ManualMainExecutor>();
    auto clock = std::make_shared<test::ManualClock>();
    // Both clients show as present: their settings folders exist.
    std::filesystem::create_directories(home.path(".codex"));
    std::filesystem::create_directories(home.path("Library/Application Support/Claude"));
    // Unlike the fixture's view, this one has no mailbox and no drain callback, and its executable
    // is the real binary, because the entry it writes is started further down.
    AgentSettingsView view({.mainExecutor = executor,
                            .clock = clock,
                            .executablePath = dravik,
                            .homeFolder = home.home,
                            .mailbox = std::nullopt,
                            .drainBridge = {},
                            .shell = AgentShell("/bin/bash", AgentShell::kDefaultTimeout)});
    view.resize(640, view.sizeHint().height());
    view.show();
    auto until = [&](const std::function<bool()>& done) {
        return test::waitUntil([&] { executor->runPending(); return done(); }, 60000);
    };
    // Looks up with find because the map may not hold the client yet. An empty result equals no
    // status, so the waits below simply go on.
    auto statusOf = [&](AgentClient client) {
        const auto& statuses = view.pane().state().value().statuses;
        auto it = statuses.find(client);
        return it == statuses.end() ? std::optional<AgentConnectionStatus>() : it->second;
    };
    for (AgentClient client : {AgentClient::codex, AgentClient::claudeDesktop}) {
        // Waiting for "not connected" first makes sure that the button clicked is the one that
        // connects.
        ASSERT_TRUE(until([&] { return statusOf(client) == AgentConnectionStatus::notConnected(); }));
        ASSERT_TRUE(view.actionButton(client));
        QTest::mouseClick(view.actionButton(client), Qt::LeftButton);
        ASSERT_TRUE(until([&] { return statusOf(client) == AgentConnectionStatus::connected(); }))
            << (statusOf(client) ? statusOf(client)->failure : "no status");
    }

    std::vector<std::pair<std::string, ServerEntry>> entries;
    const auto codex = codexFileAsJson(home.path(".codex/config.toml"));
    ASSERT_TRUE(codex) << "tomllib could not read the Codex file";
    entries.push_back({"codex", {(*codex)["mcp_servers"]["dravik"]["command"],
                                 (*codex)["mcp_servers"]["dravik"]["args"].get<std::vector<std::string>>()}});
    // The two clients name the same table differently: mcp_servers in the TOML file, mcpServers in
    // the JSON one.
    const auto desktop = nlohmann::json::parse(
        *home.read("Library/Application Support/Claude/claude_desktop_config.json"));
    entries.push_back({"claude desktop", {desktop["mcpServers"]["dravik"]["command"],
                                          desktop["mcpServers"]["dravik"]["args"].get<std::vector<std::string>>()}});

    for (const auto& [client, entry] : entries) {
        SCOPED_TRACE(client);
        // The command must be the path exactly as given, with no shell quotes around it.
        EXPECT_EQ(entry.command, dravik);
        EXPECT_EQ(entry.arguments, std::vector<std::string>{"mcp"});
        ProcessRequest request;
        request.launch.executable = *node;
        request.launch.arguments = {"list_tools.mjs"};
        request.launch.workingDirectory = MCP_CLIENT_DIR;
        request.launch.environment = currentEnvironment();
        request.launch.environment.push_back("SERVER_COMMAND=" + entry.command);
        // The arguments go over as the text of a JSON array, here ["mcp"], which keeps their
        // boundaries within one variable.
        request.launch.environment.push_back("SERVER_ARGS=" + nlohmann::json(entry.arguments).dump());
        request.timeout = std::chrono::seconds(120);
        const ProcessResult result = ProcessRunner::system().run(request, {});
        ASSERT_TRUE(result.status && result.status->succeeded()) << result.output;
        // Finding a tool's name in the output shows that the server started from the file's entry
        // and answered, which a clean exit alone would not.
        EXPECT_NE(result.output.find("cleanup_suggestions"), std::string::npos) << result.output;
    }
}

}  // namespace
}  // namespace dravik
