// The agent clients' settings files: the Codex table by TOML's grammar
// (every output read back by Python's tomllib), the Claude Desktop JSON,
// and how both are written (atomically, through links, keeping the mode).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>

#include "AgentClientHome.h"
#include "FaultFs.h"
#include "ProcessProbe.h"
#include "agent/AgentConnections.h"
#include "agent/AgentToolError.h"
#include "platform/Processes.h"

namespace dravik {
namespace {

using test::AgentClientHome;
using namespace std::chrono_literals;

// The path is also spelled out in the table below, so the two have to be changed together.
const std::string kExe = "/opt/dravik/bin/dravik";
const std::string kTable = "[mcp_servers.dravik]\ncommand = \"/opt/dravik/bin/dravik\"\nargs = [\"mcp\"]\n";

// The document tomllib reads from `toml`, as JSON; nothing when it refuses it.
std::optional<nlohmann::json> parsedByTomllib(const std::string& toml) {
    // A missing interpreter and a refused document both give an empty result, so the table test
    // first asserts that python3 exists; otherwise its failure would read as bad TOML.
    const auto python = findExecutable("python3", "/usr/bin:/bin");
    if (!python) return std::nullopt;
    ProcessRequest request;
    // The program reads raw bytes from standard input, so the document needs no shell quoting, and
    // exits with 1 when decoding or parsing fails. Dates have no JSON form, so default=str turns
    // them into text.
    request.launch = {*python,
                      {"-c",
                       "import sys, tomllib, json\n"
                       "try:\n    doc = tomllib.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
                       "except Exception as e:\n    print(e, file=sys.stderr); sys.exit(1)\n"
                       "print(json.dumps(doc, default=str))\n"},
                      {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"},
                      std::nullopt,
                      false};
    request.input = toml;
    // Error output stays apart from the JSON; a warning mixed into it would break the parse below.
    request.mergeOutput = false;
    request.timeout = std::chrono::seconds(60);
    ProcessResult result = ProcessRunner::system().run(request, {});
    if (!result.status || !result.status->succeeded()) return std::nullopt;
    return nlohmann::json::parse(result.output);
}

// Works on its own copy, so the caller can still look up the server's entry in the full document
// afterwards.
nlohmann::json withoutServer(nlohmann::json doc) {
    if (doc.contains("mcp_servers")) {
        doc["mcp_servers"].erase("dravik");
        // An emptied server table is dropped as well, so that a document that never had one
        // compares equal. For example, model = "o3" before and the same key plus the dravik table
        // after both reduce to just the model key.
        if (doc["mcp_servers"].empty()) doc.erase("mcp_servers");
    }
    return doc;
}

// Both expected texts start from the same input: "removed" is what disconnecting makes of the
// input itself, not of the text in "added".
struct CodexCase {
    const char* name;
    std::string input;
    std::string added;    // after connect
    std::string removed;  // after disconnect
};

// Each case is checked twice: by exact bytes, which pins the layout, and by a separate TOML
// parser, which shows that the result is valid and means the same apart from the server's entry.
TEST(AgentConnectionsCodex, AddingAndRemovingTheTableGivesExactBytesThatTomllibReads) {
    ASSERT_TRUE(findExecutable("python3", "/usr/bin:/bin")) << "scripts/setup.sh installs python3";
    // An existing table goes wherever it stands, with its sub-tables, and the new one is put at
    // the end after one blank line, or with none when nothing else is left. Other tables move up
    // but keep their bytes, including CRLF endings, while the added lines end in a plain line
    // feed. The lookalikes, inside a string and with the longer name dravik2, must stay.
    const std::vector<CodexCase> cases = {
        {"empty", "", kTable, ""},
        {"other keys", "model = \"o3\"\n", "model = \"o3\"\n\n" + kTable, "model = \"o3\"\n"},
        {"no final line feed", "model = \"o3\"", "model = \"o3\"\n\n" + kTable, "model = \"o3\""},
        {"trailing blank lines", "model = \"o3\"\n\n\n", "model = \"o3\"\n\n" + kTable, "model = \"o3\"\n\n\n"},
        {"only the table", "[mcp_servers.dravik]\ncommand = \"old\"\nargs = [\"mcp\"]\n", kTable, ""},
        {"quoted header, sub-table, then another table",
         "a = 1\n\n[mcp_servers.\"dravik\"]\ncommand = \"old\"\n\n[mcp_servers.dravik.env]\nX = \"1\"\n\n[other]\nb = 2\n",
         "a = 1\n\n[other]\nb = 2\n\n" + kTable, "a = 1\n\n[other]\nb = 2\n"},
        {"CRLF lines",
         "a = 1\r\n\r\n[mcp_servers.dravik]\r\ncommand = \"old\"\r\n\r\n[other]\r\nb = 2\r\n",
         "a = 1\r\n\r\n[other]\r\nb = 2\r\n\n" + kTable, "a = 1\r\n\r\n[other]\r\nb = 2\r\n"},
        {"commented header", "[mcp_servers.dravik] # Dravik\ncommand = \"old\"\n", kTable, ""},
        {"spaced header", "[ mcp_servers . dravik ]\ncommand = \"old\"\n[x]\ny = 1\n", "[x]\ny = 1\n\n" + kTable,
         "[x]\ny = 1\n"},
        {"literal-quoted header", "[mcp_servers.'dravik']\ncommand = \"old\"\n", kTable, ""},
        {"sub-tables and a neighbour server",
         "[mcp_servers.dravik]\ncommand = \"old\"\n[mcp_servers.dravik.env]\nK = \"v\"\n[mcp_servers.other]\ncommand = \"y\"\n",
         "[mcp_servers.other]\ncommand = \"y\"\n\n" + kTable, "[mcp_servers.other]\ncommand = \"y\"\n"},
        {"a lookalike inside a multi-line string",
         "note = \"\"\"\n[mcp_servers.dravik]\n\"\"\"\n", "note = \"\"\"\n[mcp_servers.dravik]\n\"\"\"\n\n" + kTable,
         "note = \"\"\"\n[mcp_servers.dravik]\n\"\"\"\n"},
        {"a nested array spanning lines inside the table",
         "[mcp_servers.dravik]\nargs = [\n  [\"a\"]\n]\n[z]\nk = 1\n", "[z]\nk = 1\n\n" + kTable, "[z]\nk = 1\n"},
        {"a table named like the server's prefix", "[mcp_servers.dravik2]\ncommand = \"y\"\n",
         "[mcp_servers.dravik2]\ncommand = \"y\"\n\n" + kTable, "[mcp_servers.dravik2]\ncommand = \"y\"\n"},
    };
    for (const CodexCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string added = AgentConnections::codexConfigAdding(c.input, kExe);
        EXPECT_EQ(added, c.added);
        // Removing works on the original input, so a document without the table must come back
        // unchanged. "trailing blank lines" shows the difference: it keeps all three line feeds
        // here, while adding cuts them down to one blank line.
        EXPECT_EQ(AgentConnections::codexConfigRemoving(c.input), c.removed);
        // Connecting again must find the table it wrote and put it back in the same place, or the
        // file would grow with each connection.
        EXPECT_EQ(AgentConnections::codexConfigAdding(added, kExe), added) << "connecting twice";

        const auto before = parsedByTomllib(c.input);
        const auto after = parsedByTomllib(added);
        ASSERT_TRUE(before && after) << "tomllib refused a document";
        EXPECT_EQ(withoutServer(*after), withoutServer(*before)) << "every other key unchanged";
        EXPECT_EQ((*after)["mcp_servers"]["dravik"], (nlohmann::json{{"command", kExe}, {"args", {"mcp"}}}));
    }
}

// TOML forbids raw line feeds and control characters such as 0x01 and 0x7f in a single-line
// string, so these have to be escaped, as do quotes and backslashes. The value is read back
// instead of compared as bytes, so any valid way of escaping passes.
TEST(AgentConnectionsCodex, TheExecutablePathIsOneTomlStringWhateverItHolds) {
    for (const std::string& path : std::vector<std::string>{"/opt/it's \"here\"/a\\b $HOME", "/opt/new\nline/tab\there/\x01\x7f",
                                   "/opt/Dra vík/dravik"}) {
        SCOPED_TRACE(path);
        const auto doc = parsedByTomllib(AgentConnections::codexConfigAdding("", path));
        ASSERT_TRUE(doc);
        EXPECT_EQ((*doc)["mcp_servers"]["dravik"]["command"], path);
    }
}

TEST(AgentConnectionsCodex, ConnectAndDisconnectThroughTheSettingsFile) {
    AgentClientHome h;
    const AgentConnections c = h.connections("/bin/sh", kExe);
    EXPECT_EQ(c.codexConfigURL(), h.path(".codex/config.toml"));
    // The home has neither a .codex folder nor a codex command yet, so the client counts as not
    // installed.
    EXPECT_EQ(c.status(AgentClient::codex), AgentConnectionStatus::notInstalled());

    h.installCodex();
    EXPECT_EQ(c.status(AgentClient::codex), AgentConnectionStatus::notConnected()) << "found on the login PATH";

    c.connect(AgentClient::codex);
    EXPECT_EQ(h.read(".codex/config.toml"), kTable) << "a new file holds only the table";
    EXPECT_EQ(c.status(AgentClient::codex), AgentConnectionStatus::connected());
    c.disconnect(AgentClient::codex);
    // Disconnecting empties the file that connecting created but doesn't delete it.
    EXPECT_EQ(h.read(".codex/config.toml"), "");
    EXPECT_EQ(c.status(AgentClient::codex), AgentConnectionStatus::notConnected()) << "the folder exists";

    // CODEX_HOME moves the file; an empty one counts as unset.
    h.env.set("CODEX_HOME", h.path("elsewhere"));
    // The connections object was made before the variable changed, so this also shows that the
    // location is worked out at each call and not kept from construction.
    EXPECT_EQ(c.codexConfigURL(), h.path("elsewhere/config.toml"));
    h.env.set("CODEX_HOME", "");
    EXPECT_EQ(c.codexConfigURL(), h.path(".codex/config.toml"));
}

TEST(AgentConnectionsCodex, AnUnreadableFileIsLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(AgentClientHome&)> make;
    };
    // The first two cases are broken on disk. The third writes a valid file, and its read error is
    // injected further down.
    const std::vector<Case> cases = {
        {"not UTF-8", [](AgentClientHome& h) { h.write(".codex/config.toml", "model = \"\xff\xfe\"\n"); }},
        {"a folder", [](AgentClientHome& h) { std::filesystem::create_directories(h.path(".codex/config.toml")); }},
        {"unreadable",
         [](AgentClientHome& h) { h.write(".codex/config.toml", "model = \"o3\"\n"); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        AgentClientHome h;
        k.make(h);
        test::FaultFs faults;
        // An injected error works for every user, whereas permission bits wouldn't stop a test run
        // as root.
        if (std::string(k.name) == "unreadable") faults.fail(fault::Operation::read, h.path(".codex/config.toml"), EACCES);
        // A folder has no text to compare, so the type is recorded as well to show that it wasn't
        // replaced by a file.
        const auto before = std::filesystem::status(h.path(".codex/config.toml")).type();
        const std::optional<std::string> bytes = h.read(".codex/config.toml");
        const AgentConnections c = h.connections("/bin/sh", kExe);
        try {
            c.connect(AgentClient::codex);
            // Reached only when connect didn't throw; the failure is recorded and the checks below
            // still run.
            ADD_FAILURE() << "connect wrote over the file";
        } catch (const AgentToolError& error) {
            EXPECT_EQ(error.message, "Codex's settings file couldn't be read, so Dravik left it alone.");
        }
        // Disconnecting from a file it can't read does nothing quietly, whereas connecting has to
        // report that it couldn't do its work.
        EXPECT_NO_THROW(c.disconnect(AgentClient::codex));
        EXPECT_EQ(std::filesystem::status(h.path(".codex/config.toml")).type(), before);
        EXPECT_EQ(h.read(".codex/config.toml"), bytes);
        // No codex command is installed here; the .codex folder alone makes the client count as
        // installed but not connected.
        EXPECT_EQ(c.status(AgentClient::codex), AgentConnectionStatus::notConnected());
        // The one entry is config.toml itself, so a temporary file left by the failed attempt
        // would make it two.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(h.path(".codex")), {}), 1) << "no temporary left";
    }
}

TEST(AgentConnectionsWrites, KeepTheModeAndWriteThroughALink) {
    AgentClientHome h;
    const AgentConnections c = h.connections("/bin/sh", kExe);
    // A new file is private; an existing one keeps its mode.
    c.connect(AgentClient::codex);
    EXPECT_EQ(std::filesystem::status(h.path(".codex/config.toml")).permissions(), std::filesystem::perms(0600));
    // 0640 differs from the 0600 of a new file, so a rewrite that fell back to the default mode
    // would be noticed.
    std::filesystem::permissions(h.path(".codex/config.toml"), std::filesystem::perms(0640));
    c.disconnect(AgentClient::codex);
    EXPECT_EQ(std::filesystem::status(h.path(".codex/config.toml")).permissions(), std::filesystem::perms(0640));

    // A settings file that is a link to a dotfiles folder stays a link.
    h.write("dotfiles/claude.json", "{\"theme\": \"dark\"}");
    std::filesystem::permissions(h.path("dotfiles/claude.json"), std::filesystem::perms(0600));
    std::filesystem::create_directories(h.path("Library/Application Support/Claude"));
    // The target is relative to the link's own folder: three levels up from Library/Application
    // Support/Claude is the home folder.
    std::filesystem::create_symlink("../../../dotfiles/claude.json", c.claudeDesktopConfigURL());
    c.connect(AgentClient::claudeDesktop);
    // Renaming a new file onto the link's path would replace the link and leave the dotfiles copy
    // out of date, so the write has to go to the link's target.
    EXPECT_TRUE(std::filesystem::is_symlink(c.claudeDesktopConfigURL()));
    const auto target = nlohmann::json::parse(*h.read("dotfiles/claude.json"));
    EXPECT_EQ(target["theme"], "dark");
    EXPECT_EQ(target["mcpServers"]["dravik"]["command"], kExe);
    EXPECT_EQ(std::filesystem::status(h.path("dotfiles/claude.json")).permissions(), std::filesystem::perms(0600));
}

TEST(AgentConnectionsWrites, AFolderThatCannotBeWrittenFailsAndChangesNothing) {
    AgentClientHome h;
    h.write(".codex/config.toml", "model = \"o3\"\n");
    const AgentConnections c = h.connections("/bin/sh", kExe);
    test::FaultFs faults;
    faults.fail(fault::Operation::write, h.path(".codex/config.toml"), EROFS);
    // The file was read without trouble and the write failed, so the system's error comes through
    // instead of the message about an unreadable settings file.
    EXPECT_THROW(c.connect(AgentClient::codex), std::system_error);
    EXPECT_EQ(h.read(".codex/config.toml"), "model = \"o3\"\n");
}

TEST(AgentConnectionsWrites, AWriterKilledAtAnyMomentLeavesTheOldOrTheNewFile) {
    AgentClientHome h;
    const std::string desktopFile = h.path("Library/Application Support/Claude/claude_desktop_config.json");
    // These are the two complete states of the Claude Desktop file; anything else found after a
    // kill is a partial write. Disconnecting leaves an empty server table, not an empty document.
    const nlohmann::json connected = {{"mcpServers", {{"dravik", {{"command", kExe}, {"args", {"mcp"}}}}}}};
    const nlohmann::json disconnected = {{"mcpServers", nlohmann::json::object()}};
    // Five passes, waiting for 2, 4, 6, 8 and 10 bytes, work in the same home, so each writer
    // starts from whatever the previous kill left behind.
    for (std::size_t rounds = 2; rounds < 12; rounds += 2) {
        SCOPED_TRACE(rounds);
        const int output = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(output, 0);
        // The child gets this process's environment, in which the guard has pointed HOME at the
        // temporary folder, so it writes there and not in the real home.
        ChildProcess writer = ProcessRunner::system().start(
            ProcessLaunch{SETTINGS_WRITER, {kExe}, currentEnvironment(), std::nullopt, false}, output);
        ::close(output);
        // Waits up to 60 s until the file named rounds is long enough, then kills at whatever
        // point the writer has reached, so the moment varies between runs.
        ASSERT_TRUE(test::eventually([&] { return h.read("rounds").value_or("").size() >= rounds; }, 60000ms));
        ::kill(writer.pid(), SIGKILL);
        // SIGKILL can't be caught, so the writer gets no chance to tidy up. It is reaped before
        // the files are read, so it can't still be changing them.
        writer.reap();
        // "missing" matches neither accepted text, so a vanished file fails too. An empty file is
        // accepted because that is what disconnecting leaves.
        const std::string codex = h.read(".codex/config.toml").value_or("missing");
        EXPECT_TRUE(codex == kTable || codex.empty()) << codex;
        // With exceptions turned off, cut-off JSON becomes a discarded value that equals neither
        // state and so fails the check below. The substr drops the home folder and its slash,
        // because read takes a path relative to the home.
        const auto desktop = nlohmann::json::parse(h.read(desktopFile.substr(h.home.size() + 1)).value_or(""), nullptr, false);
        EXPECT_TRUE(desktop == connected || desktop == disconnected) << desktop.dump();
    }
}

TEST(AgentConnectionsClaudeDesktop, KeepsEverythingElseAndEndsWithAnEmptyServerTable) {
    AgentClientHome h;
    const std::string exe = "/opt/Dra vík/bin/dravik";
    const AgentConnections c = h.connections("/bin/sh", exe);
    const std::string file = "Library/Application Support/Claude/claude_desktop_config.json";
    EXPECT_EQ(c.status(AgentClient::claudeDesktop), AgentConnectionStatus::notInstalled());

    // A missing file is created with only the server.
    c.connect(AgentClient::claudeDesktop);
    EXPECT_EQ(h.read(file), "{\n  \"mcpServers\": {\n    \"dravik\": {\n      \"args\": [\n        \"mcp\"\n      ],\n"
                            "      \"command\": \"/opt/Dra vík/bin/dravik\"\n    }\n  }\n}");
    EXPECT_EQ(c.status(AgentClient::claudeDesktop), AgentConnectionStatus::connected());

    // The old dravik entry has a command but no args; it must be replaced as a whole, while zoom
    // and the other server stay as they are.
    h.write(file, R"({"zoom": 2, "mcpServers": {"other": {"command": "/usr/bin/other"}, "dravik": {"command": "old"}}})");
    c.connect(AgentClient::claudeDesktop);
    auto root = nlohmann::json::parse(*h.read(file));
    EXPECT_EQ(root["zoom"], 2);
    EXPECT_EQ(root["mcpServers"]["other"], (nlohmann::json{{"command", "/usr/bin/other"}}));
    EXPECT_EQ(root["mcpServers"]["dravik"], (nlohmann::json{{"command", exe}, {"args", {"mcp"}}}));

    c.disconnect(AgentClient::claudeDesktop);
    root = nlohmann::json::parse(*h.read(file));
    EXPECT_EQ(root, (nlohmann::json{{"zoom", 2}, {"mcpServers", {{"other", {{"command", "/usr/bin/other"}}}}}}));
    EXPECT_EQ(c.status(AgentClient::claudeDesktop), AgentConnectionStatus::notConnected());
    h.write(file, R"({"mcpServers": {"dravik": {}}})");
    c.disconnect(AgentClient::claudeDesktop);
    // The server table stays as an empty object even when its last entry goes, matching what the
    // killed-writer test accepts as disconnected.
    EXPECT_EQ(h.read(file), "{\n  \"mcpServers\": {}\n}");
}

TEST(AgentConnectionsClaudeDesktop, ASettingsFileThatIsNotAJsonObjectStaysByteForByte) {
    // One is cut off, one isn't JSON, one is valid JSON with an array at the top, and one is
    // empty. An empty file is refused, unlike a missing one, which connecting creates.
    for (const std::string& bytes : {std::string("{\"mcpServers\": {"), std::string("not json"),
                                    std::string("[{\"mcpServers\": {}}]"), std::string("")}) {
        SCOPED_TRACE(bytes);
        AgentClientHome h;
        const std::string file = "Library/Application Support/Claude/claude_desktop_config.json";
        h.write(file, bytes);
        const AgentConnections c = h.connections("/bin/sh", kExe);
        try {
            c.connect(AgentClient::claudeDesktop);
            ADD_FAILURE() << "connect wrote over the file";
        } catch (const AgentToolError& error) {
            EXPECT_EQ(error.message, "Claude's settings file couldn't be read, so Dravik left it alone.");
        }
        EXPECT_NO_THROW(c.disconnect(AgentClient::claudeDesktop));
        EXPECT_EQ(h.read(file), bytes);
        // The status check copes with the broken file without throwing: the client is there, but
        // no connection can be read from it.
        EXPECT_EQ(c.status(AgentClient::claudeDesktop), AgentConnectionStatus::notConnected());
    }
}

}  // namespace
}  // namespace dravik
