/*
 * Drives an AgentMCPServer in process, mostly by passing raw JSON-RPC lines to
 * AgentStdioLoop::replyLine and comparing the reply text. Tool calls need an open session, so the
 * tests that make them call initialize() first. Failures come in two forms: protocol errors sit in
 * the reply's top-level error, while a tool's own refusal is a normal result with isError set. A
 * stepping clock and a fake launcher stand in for real time and the real app, and a temporary tree
 * holds the support folder. Separate tests cover the argument readers and the memory used at
 * startup.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "FakeAppLauncher.h"
#include "TempTree.h"
#include "agent/AgentArguments.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentStdioLoop.h"
#include "agent/AgentToolError.h"
#include "core/json/JsonCoding.h"

namespace dravik {
namespace {

// The members are built in the order they are declared, and later ones use earlier ones: the
// mailbox needs the tree and clock, and the server needs all four. Moving the server up would hand
// it objects that do not exist yet.
class AgentMCPServerTest : public ::testing::Test {
protected:
    test::TempTree tree;
    test::SteppingClock clock;
    AgentMailbox mailbox{tree.path("support/Agent"), clock};
    std::shared_ptr<test::FakeAppLauncher> launcher = std::make_shared<test::FakeAppLauncher>();
    AgentMCPServer server{test::fixedSource(tree.path("support"), clock), AgentAppLink(mailbox, launcher), clock};

    std::string line(const std::string& text) { return AgentStdioLoop::replyLine(server, text).value_or("<none>"); }
    // The request carries an id, so it gets a reply and opens the session; the same method sent
    // without an id does neither. A failed ASSERT here leaves this helper, not the calling test.
    void initialize() { ASSERT_NE(line(R"({"jsonrpc":"2.0","id":0,"method":"initialize"})"), "<none>"); }

    // The tool call's result: its text when it failed, else the structured content.
    Json callTool(const std::string& name, const Json& arguments) {
        Json request = {{"jsonrpc", "2.0"}, {"id", 7}, {"method", "tools/call"},
                        {"params", {{"name", name}, {"arguments", arguments}}}};
        // The whole JSON-RPC reply is returned, so callers pick out result or error themselves.
        // value() throws if the server stays silent, which a request with an id should not cause.
        return server.handle(request).value();
    }
    // For replies that hold a result. A protocol error, such as an unknown tool name, has no
    // result to index, so those checks go through callTool instead.
    std::string toolErrorText(const std::string& name, const Json& arguments) {
        const Json reply = callTool(name, arguments);
        if (!reply["result"]["isError"].get<bool>()) return "<succeeded>";
        return reply["result"]["structuredContent"]["error"].get<std::string>();
    }
};

// Replies are compared as text, so the keys here stand in the alphabetical order in which the
// server writes them. The id is null because a line that does not parse has no id to echo.
constexpr const char* kParseError = R"({"error":{"code":-32700,"message":"Parse error."},"id":null,"jsonrpc":"2.0"})";
constexpr const char* kPing = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
constexpr const char* kPong = R"({"id":1,"jsonrpc":"2.0","result":{}})";

TEST_F(AgentMCPServerTest, AnswersEachRawLineOrStaysSilent) {
    // 600 nested arrays with matching brackets are well-formed JSON, so the parse error expected
    // for them comes from a limit on depth, not from bad syntax.
    const std::string deep = std::string(600, '[') + std::string(600, ']');
    // The rows also fix the order of the checks. On a server with no session, tools/list is
    // refused with -32002, but server/discover still gets -32601: an unknown method is reported as
    // such whether or not a session is open.
    const struct {
        std::string line;
        std::string reply;
        // Rows that leave this out run without a session. The tools/call rows that expect -32602
        // or a tool result set it, since without it they would stop at -32002.
        bool initialized = false;
    } cases[] = {
        // silence: blank lines and notifications
        {"", "<none>"},
        {" \t ", "<none>"},
        {"\xe3\x80\x80", "<none>"},  // an ideographic space is a blank too
        {R"({"jsonrpc":"2.0","method":"ping"})", "<none>"},
        {R"({"jsonrpc":"1.0","method":"ping"})", "<none>"},
        {R"({"jsonrpc":"2.0","method":"initialize"})", "<none>"},
        // not one JSON object
        {"[]", kParseError},
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", kParseError},
        {"1", kParseError},
        {R"("ping")", kParseError},
        {"null", kParseError},
        {"{", kParseError},
        {"{\"jsonrpc\":\"2.0\",\"id\":\"\xff\",\"method\":\"ping\"}", kParseError},
        {R"({"jsonrpc":"2.0","id":"\ud800","method":"ping"})", kParseError},
        {R"({"jsonrpc":"2.0","id":"\udc00x","method":"ping"})", kParseError},
        {std::string(R"({"jsonrpc":"2.0","id":"a)") + '\0' + R"(b","method":"ping"})", kParseError},
        {"{\"a\":" + deep + "}", kParseError},
        // one object and nothing but whitespace after it
        {std::string(kPing) + '\0' + "garbage", kParseError},
        {std::string(kPing) + '\0', kParseError},
        {std::string(kPing) + " x", kParseError},
        {std::string(kPing) + kPing, kParseError},
        {std::string(kPing) + " \t\r", kPong},
        {R"({"jsonrpc":"2.0","id":1e999,"method":"ping"})", kParseError},
        // invalid requests answer only when they carry an id
        {R"({"jsonrpc":2.0,"id":1,"method":"ping"})",
         R"({"error":{"code":-32600,"message":"Invalid JSON-RPC request."},"id":1,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":1})",
         R"({"error":{"code":-32600,"message":"Invalid JSON-RPC request."},"id":1,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":1,"method":null})",
         R"({"error":{"code":-32600,"message":"Invalid JSON-RPC request."},"id":1,"jsonrpc":"2.0"})"},
        {R"({"id":null})", R"({"error":{"code":-32600,"message":"Invalid JSON-RPC request."},"id":null,"jsonrpc":"2.0"})"},
        {R"({})", "<none>"},
        // ids of every JSON type are echoed unchanged; null is an id
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":"a/b","method":"ping"})", R"({"id":"a/b","jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":-3,"method":"ping"})", R"({"id":-3,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", R"({"id":1.5,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", R"({"id":true,"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":[1],"method":"ping"})", R"({"id":[1],"jsonrpc":"2.0","result":{}})"},
        {R"({"jsonrpc":"2.0","id":{"k":"v"},"method":"ping"})", R"({"id":{"k":"v"},"jsonrpc":"2.0","result":{}})"},
        // methods
        {R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})",
         R"({"error":{"code":-32002,"message":"Initialize the MCP session first."},"id":2,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"disk_status"}})",
         R"({"error":{"code":-32002,"message":"Initialize the MCP session first."},"id":2,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":3,"method":"server/discover"})",
         R"({"error":{"code":-32601,"message":"Method not found: server/discover"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":3,"method":"notifications/initialized"})",
         R"({"error":{"code":-32601,"message":"Method not found: notifications/initialized"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/call"})",
         R"({"error":{"code":-32602,"message":"tools/call requires a tool name."},"id":4,"jsonrpc":"2.0"})", true},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":[]})",
         R"({"error":{"code":-32602,"message":"tools/call requires a tool name."},"id":4,"jsonrpc":"2.0"})", true},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":5}})",
         R"({"error":{"code":-32602,"message":"tools/call requires a tool name."},"id":4,"jsonrpc":"2.0"})", true},
        {R"({"jsonrpc":"2.0","id":4,"method":"tools/call","params":{"name":"disk_stats"}})",
         R"({"error":{"code":-32602,"message":"Unknown tool: disk_stats"},"id":4,"jsonrpc":"2.0"})", true},
        // arguments of the wrong kind are ignored: the tool runs with none
        {R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"measure_paths","arguments":"x"}})",
         R"({"id":5,"jsonrpc":"2.0","result":{"content":[{"text":"{\"error\":\"Give paths, a pattern, or both.\"}","type":"text"}],"isError":true,"structuredContent":{"error":"Give paths, a pattern, or both."}}})",
         true},
    };
    for (const auto& c : cases) {
        // A new server and folder for each row, so that a session opened by one row cannot let a
        // later one past the -32002 check.
        test::TempTree fresh;
        AgentMCPServer s(test::fixedSource(fresh.path("support"), clock),
                         AgentAppLink(AgentMailbox(fresh.path("support/Agent"), clock), launcher), clock);
        // The notification opens the session without a reply line, so the line under test is the
        // first one to be answered.
        if (c.initialized) s.handle({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
        EXPECT_EQ(AgentStdioLoop::replyLine(s, c.line).value_or("<none>"), c.reply) << c.line;
    }
}

TEST_F(AgentMCPServerTest, InitializeChoosesTheVersionAndNamesTheClient) {
    // The four versions the server knows are echoed. Whatever else is asked for gets 2025-11-25:
    // an older or newer date, an empty string, a number, params that are not an object, or no
    // params at all.
    const struct {
        // Raw JSON text for the params member, so that it can have the wrong type. An empty string
        // leaves the member out.
        std::string params;
        std::string version;
    } cases[] = {
        {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
        {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
        {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
        {R"({"protocolVersion":"2025-11-25"})", "2025-11-25"},
        {R"({"protocolVersion":"2024-10-07"})", "2025-11-25"},
        {R"({"protocolVersion":"2026-07-28"})", "2025-11-25"},
        {R"({"protocolVersion":""})", "2025-11-25"},
        {R"({"protocolVersion":20241105})", "2025-11-25"},
        {R"("2024-11-05")", "2025-11-25"},
        {"", "2025-11-25"},
    };
    for (const auto& c : cases) {
        const std::string request = R"({"jsonrpc":"2.0","id":1,"method":"initialize")" +
                                    (c.params.empty() ? std::string() : ",\"params\":" + c.params) + "}";
        // The same server is initialized once per row, so a repeated initialize has to be answered
        // afresh and not with the version chosen earlier.
        const Json reply = json::parse(line(request));
        EXPECT_EQ(reply["result"]["protocolVersion"], c.version) << c.params;
    }
    const Json reply = json::parse(line(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})"));
    EXPECT_EQ(reply["result"]["serverInfo"]["name"], "dravik");
    EXPECT_EQ(reply["result"]["serverInfo"]["title"], "Dravik");
    EXPECT_TRUE(reply["result"]["serverInfo"]["version"].is_string());
    // Compared as parsed JSON, so the order of keys does not matter here.
    EXPECT_EQ(reply["result"]["capabilities"], json::parse(R"({"tools":{"listChanged":false}})"));
    EXPECT_EQ(reply["result"]["instructions"], AgentMCPServer::instructions());
    // Only the first and last words are pinned, which leaves the middle free to be edited while
    // still catching text cut off at either end.
    EXPECT_TRUE(AgentMCPServer::instructions().starts_with("Dravik is a storage app for this computer."));
    EXPECT_TRUE(AgentMCPServer::instructions().ends_with("from cleanup_receipts."));

    // With both fields given, the name wins over the title.
    line(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":"claude-code","title":"C"}}})");
    EXPECT_EQ(server.clientName(), "claude-code");
    // A name that is not a string is passed over and the title is used in its place.
    line(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":7,"title":"Cursor"}}})");
    EXPECT_EQ(server.clientName(), "Cursor");
    // No clientInfo clears the name, so "Cursor" from the request before must not linger.
    line(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})");
    EXPECT_EQ(server.clientName(), std::nullopt);
}

TEST_F(AgentMCPServerTest, TheInitializedNotificationAloneOpensTheSession) {
    EXPECT_FALSE(server.initialized());
    line(R"({"jsonrpc":"2.0","method":"initialize"})");  // without an id: no reply, no session
    EXPECT_FALSE(server.initialized());
    // No initialize with an id has come before this, so the notification is enough by itself.
    line(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    const Json reply = json::parse(line(R"({"jsonrpc":"2.0","id":9,"method":"tools/list"})"));
    // Nine is also the length of the name list in the golden file test; adding or removing a tool
    // means changing both.
    EXPECT_EQ(reply["result"]["tools"].size(), 9u);
}

// What the server tells an agent of this machine is true on Linux.
TEST_F(AgentMCPServerTest, InstructionsAndToolsSpeakOfThisComputer) {
    // Without a session, tools/list would return a short error holding none of these words, and
    // the check on the tools would pass without having read them.
    line(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})");
    const std::string said = AgentMCPServer::instructions() + line(R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})");
    // The search is case-sensitive. The space and the full stop after "Mac" keep words such as
    // "Machine" from matching.
    for (const char* word : {"Mac ", "Mac.", "macOS", "Finder", "Macintosh", "System Settings", "purgeable"})
        EXPECT_EQ(said.find(word), std::string::npos) << word;
}

TEST_F(AgentMCPServerTest, ToolDescriptionsMatchTheGoldenFile) {
    std::ifstream golden(std::string(DRAVIK_TEST_DIR) + "/fixtures/tool-definitions.json");
    // Stops here if the fixture cannot be opened, since parsing the empty text would throw and
    // hide the cause.
    ASSERT_TRUE(golden);
    std::stringstream text;
    text << golden.rdbuf();
    const Json tools = AgentMCPServer::toolDefinitions();
    // A mismatch prints the current definitions in full, ready to be compared with the fixture.
    EXPECT_EQ(tools, json::parse(text.str())) << json::encodeTessik(tools);
    // The order counts: both lists are compared with this one index by index.
    const std::vector<std::string> names{"disk_status",      "largest_items",   "storage_changes",
                                         "measure_paths",    "cleanup_suggestions", "cleanup_receipts",
                                         "propose_cleanup",  "cleanup_status",  "restore_cleanup"};
    // These two must be ASSERTs, as the loop below indexes both lists up to names.size().
    ASSERT_EQ(tools.size(), names.size());
    ASSERT_EQ(AgentMCPServer::toolNames().size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(tools[i]["name"], names[i]);
        EXPECT_EQ(AgentMCPServer::toolNames()[i], names[i]);  // what calls are looked up in
        // Tells clients that a tool takes no arguments beyond those its schema lists.
        EXPECT_EQ(tools[i]["inputSchema"]["additionalProperties"], false);
        // The title is given in two places, and this keeps them from drifting apart.
        EXPECT_EQ(tools[i]["annotations"]["title"], tools[i]["title"]);
    }
}

TEST(AgentArguments, ReadEachKindOrRefuseWithTheArgumentsName) {
    using namespace AgentArguments;
    // Turns a read into text: the error's message, or "<accepted>" if nothing was thrown.
    // Exceptions of other types pass through and fail the test.
    const auto error = [](auto read) -> std::string {
        try {
            read();
            return "<accepted>";
        } catch (const AgentToolError& e) {
            return e.description();
        }
    };
    const std::string range = "limit must be a whole number from 1 to 100.";
    // The values are JSON text, so number forms can be told apart: 20.0 is whole and reads as 20,
    // while 20.5 is refused. 18446744073709551615 is the largest unsigned 64-bit number, which
    // would turn into -1 if cast to a signed one, and 18446744073709551616 is one past it. Both
    // must be refused by range before any narrowing to int.
    const struct {
        const char* value;
        std::string message;
        // Empty for null, which counts as not given. Refused rows leave it empty too, but there it
        // is not compared.
        std::optional<int> result;
    } integers[] = {
        {"20", "<accepted>", 20},         {"20.0", "<accepted>", 20}, {"1", "<accepted>", 1},
        {"100", "<accepted>", 100},       {"null", "<accepted>", std::nullopt},
        {"0", range, {}},                 {"101", range, {}},         {"-1", range, {}},
        {"20.5", range, {}},              {"true", range, {}},        {"\"20\"", range, {}},
        {"18446744073709551616", range, {}}, {"18446744073709551615", range, {}},
        {"-9223372036854775808", range, {}}, {"1e300", range, {}},    {"[20]", range, {}},
    };
    for (const auto& c : integers) {
        const Json arguments = {{"limit", json::parse(c.value)}};
        EXPECT_EQ(error([&] { optionalInteger("limit", arguments, 1, 100); }), c.message) << c.value;
        // Read a second time for its value, and only if accepted, since a refusal would throw out
        // of the test.
        if (c.message == "<accepted>") { EXPECT_EQ(optionalInteger("limit", arguments, 1, 100), c.result) << c.value; }
    }
    // A missing key gives the same answer as null.
    EXPECT_EQ(optionalInteger("limit", Json::object(), 1, 100), std::nullopt);

    // Rows that expect a value check it inside their own read function; rows that expect a refusal
    // just make the call and rely on the message. Together they show how blanks are treated:
    // optionalString takes "" as not given but keeps " /a " untrimmed, and requiredString refuses
    // spaces, tabs and the ideographic space but accepts a lone newline.
    const struct {
        const char* arguments;
        std::function<void(const Json&)> read;
        std::string message;
    } others[] = {
        {R"({"path":""})", [](const Json& a) { EXPECT_EQ(optionalString("path", a), std::nullopt); }, "<accepted>"},
        {R"({"path":" /a "})", [](const Json& a) { EXPECT_EQ(optionalString("path", a), " /a "); }, "<accepted>"},
        {R"({"path":3})", [](const Json& a) { optionalString("path", a); }, "path must be a string."},
        {R"({"paths":["/a",1]})", [](const Json& a) { optionalStringArray("paths", a, 200); },
         "paths must be an array of strings."},
        {R"({"paths":"/a"})", [](const Json& a) { optionalStringArray("paths", a, 200); },
         "paths must be an array of strings."},
        {R"({"paths":["/a","/b","/c"]})", [](const Json& a) { optionalStringArray("paths", a, 2); },
         "paths takes at most 2 items; 3 were given."},
        {R"({"paths":[]})", [](const Json& a) { EXPECT_EQ(optionalStringArray("paths", a, 2)->size(), 0u); },
         "<accepted>"},
        {R"({"min_size_mb":-1})", [](const Json& a) { optionalNumber("min_size_mb", a); },
         "min_size_mb must be a number of 0 or more."},
        {R"({"min_size_mb":false})", [](const Json& a) { optionalNumber("min_size_mb", a); },
         "min_size_mb must be a number of 0 or more."},
        {R"({"goal_gb":0})", [](const Json& a) { EXPECT_EQ(optionalNumber("goal_gb", a), 0.0); }, "<accepted>"},
        {R"({"min_size_mb":1e300})", [](const Json& a) { EXPECT_EQ(optionalNumber("min_size_mb", a), 1e300); },
         "<accepted>"},
        {R"({"refresh":"true"})", [](const Json& a) { optionalBool("refresh", a); },
         "refresh must be true or false."},
        {R"({"refresh":null})", [](const Json& a) { EXPECT_EQ(optionalBool("refresh", a), std::nullopt); },
         "<accepted>"},
        {R"({})", [](const Json& a) { requiredString("reason", a); }, "reason must be a non-empty string."},
        {R"({"reason":" \t\u3000"})", [](const Json& a) { requiredString("reason", a); },
         "reason must be a non-empty string."},
        {R"({"reason":["x"]})", [](const Json& a) { requiredString("reason", a); },
         "reason must be a non-empty string."},
        {R"({"reason":"\n"})", [](const Json& a) { EXPECT_EQ(requiredString("reason", a), "\n"); }, "<accepted>"},
    };
    for (const auto& c : others) {
        const Json arguments = json::parse(c.arguments);
        // An "<accepted>" row can still fail through the EXPECT inside its read function.
        EXPECT_EQ(error([&] { c.read(arguments); }), c.message) << c.arguments;
    }
}

TEST_F(AgentMCPServerTest, ToolsRefuseBadArgumentsBeforeTheirQuery) {
    initialize();
    // Just the first bad argument is reported, so rows with two of them fix the reading order:
    // path before limit in largest_items, limit before refresh in cleanup_suggestions. The top of
    // the limit differs by tool: 100, 200 or 50. An id wrapped in spaces is refused as invalid,
    // while a well-formed one gets as far as the lookup and is reported as not found.
    const struct {
        const char* tool;
        const char* arguments;
        std::string message;
    } cases[] = {
        {"largest_items", R"({"limit":0})", "limit must be a whole number from 1 to 100."},
        {"largest_items", R"({"path":7,"limit":0})", "path must be a string."},
        {"storage_changes", R"({"limit":101})", "limit must be a whole number from 1 to 100."},
        {"storage_changes", R"({"volume":false})", "volume must be a string."},
        {"measure_paths", R"({"paths":[]})", "Give paths, a pattern, or both."},
        {"measure_paths", R"({"paths":["/a","b"]})", "Every path must be an absolute path."},
        {"measure_paths", R"({"paths":["/a",1]})", "paths must be an array of strings."},
        {"measure_paths", R"({"pattern":"/a/*","limit":201})", "limit must be a whole number from 1 to 200."},
        {"cleanup_suggestions", R"({"min_size_mb":-1})", "min_size_mb must be a number of 0 or more."},
        {"cleanup_suggestions", R"({"refresh":"yes"})", "refresh must be true or false."},
        {"cleanup_suggestions", R"({"limit":0,"refresh":"yes"})", "limit must be a whole number from 1 to 200."},
        {"cleanup_receipts", R"({"limit":51})", "limit must be a whole number from 1 to 50."},
        {"cleanup_status", R"({})", "proposal_id must be a non-empty string."},
        {"cleanup_status", R"({"proposal_id":"../../app"})", "proposal_id is not a valid id."},
        {"cleanup_status", R"({"proposal_id":" 0D15C0DE-F1A1-4E00-8000-000000000001 "})",
         "proposal_id is not a valid id."},
        {"cleanup_status", R"({"proposal_id":"0d15c0de-f1a1-4e00-8000-000000000001","wait_seconds":121})",
         "wait_seconds must be a whole number from 0 to 120."},
        {"cleanup_status", R"({"proposal_id":"0d15c0de-f1a1-4e00-8000-000000000001"})",
         "No proposal 0d15c0de-f1a1-4e00-8000-000000000001. Proposals are kept for a week."},
        {"restore_cleanup", R"({"receipt_id":"../../app"})", "receipt_id is not a valid id."},
    };
    // All rows share one server, and refused calls count towards its 120 a minute. The 18 rows and
    // the 3 calls after them stay well below that; a much longer table would start to get the rate
    // limit's message.
    for (const auto& c : cases)
        EXPECT_EQ(toolErrorText(c.tool, json::parse(c.arguments)), c.message) << c.tool << " " << c.arguments;

    // Figures too large for 64 bits are held at the limit, never converted as they are.
    for (const char* huge : {R"({"min_size_mb":1e300})", R"({"goal_gb":1e300})", R"({"min_size_mb":1.7e308})"})
        EXPECT_EQ(toolErrorText("cleanup_suggestions", json::parse(huge)).find("must be"), std::string::npos);
}

TEST_F(AgentMCPServerTest, WithAgentAccessOffEveryToolIsRefusedButUnknownNamesStayProtocolErrors) {
    initialize();
    // Switched off after the session is open, so the server has to look at the setting when a call
    // comes in, not just at startup.
    mailbox.setAgentsAllowed(false);
    const std::string off = "Agent access is off in Dravik. The person can turn it back on in Dravik Settings > Agents.";
    // The limit is text on purpose. A tool that read its arguments first would complain about the
    // limit, so getting the same message from each tool shows that access is checked before them.
    for (const auto& tool : AgentMCPServer::toolDefinitions())
        EXPECT_EQ(toolErrorText(tool["name"].get<std::string>(), {{"limit", "not read"}}), off) << tool["name"];
    // The name is looked up before access is checked, and the reply is a protocol error with no
    // result, hence callTool.
    EXPECT_EQ(callTool("disk_stats", Json::object())["error"]["code"], -32602);
}

TEST_F(AgentMCPServerTest, LimitsToolCallsToAHundredAndTwentyAMinuteOnTheContinuousClock) {
    initialize();
    const std::string tooMany = "Too many calls. Wait a moment before calling another Dravik tool.";
    // A call without arguments is refused by the tool itself, so it needs no files to measure, yet
    // it still counts towards the limit.
    const auto call = [&] { return toolErrorText("measure_paths", Json::object()); };
    // Calls 1 to 120 reach the tool, and the next one is the first to be turned away. The ASSERT
    // stops at the first wrong answer instead of reporting up to 120 of them.
    for (int i = 0; i < 120; ++i) ASSERT_EQ(call(), "Give paths, a pattern, or both.") << i;
    EXPECT_EQ(call(), tooMany);
    // Never limited:
    EXPECT_NE(line(R"({"jsonrpc":"2.0","id":1,"method":"ping"})").find("result"), std::string::npos);
    EXPECT_NE(line(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})").find("result"), std::string::npos);
    // Initializing again does not empty the count: the next tool call below is still refused.
    EXPECT_NE(line(R"({"jsonrpc":"2.0","id":1,"method":"initialize"})").find("result"), std::string::npos);

    // A wall clock stepped far ahead or back changes nothing.
    clock.wallOffset = 3600;
    EXPECT_EQ(call(), tooMany);
    clock.wallOffset = -3600;
    EXPECT_EQ(call(), tooMany);
    // A call exactly 60 s old still counts; just past that, room again.
    clock.sleepFor(60, {});
    EXPECT_EQ(call(), tooMany);
    // The clock has not moved between the first 120 calls, so they all pass the 60 second mark
    // together at this step.
    clock.sleepFor(1e-6, {});
    EXPECT_EQ(call(), "Give paths, a pattern, or both.");
}

TEST_F(AgentMCPServerTest, AToolResultsTextIsItsStructuredContentOnOneLine) {
    initialize();
    const Json reply = callTool("cleanup_status", {{"proposal_id", "nope/\u00e9"}});
    // A reference into reply, which has to stay alive for the checks below.
    const Json& result = reply["result"];
    EXPECT_EQ(result["content"][0]["type"], "text");
    // The text is JSON held inside a JSON string, so it needs a second parse before it can be
    // compared with the structured content.
    EXPECT_EQ(result["content"][0]["text"], R"({"error":"proposal_id is not a valid id."})");
    EXPECT_EQ(json::parse(result["content"][0]["text"].get<std::string>()), result["structuredContent"]);
}

// The peak of this process's resident memory, in bytes.
std::int64_t peakResidentBytes() {
    // Linux reports the peak as a line such as "VmHWM:     5120 kB". substr(6) drops the label,
    // stoll skips the blanks and stops at the unit, and 5120 * 1024 gives 5242880 bytes. The
    // figure does not fall when memory is freed, so a short spike counts too.
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    // No such line was found. The caller's check for a figure above 0 stops the test then.
    return -1;
}

// The server prepares its heap for the largest saved file as it starts,
// held to a bound: a file that claims 256 MB (sparse, or damaged) must not
// make it take five times that before its first call.
TEST(AgentMCPServerStart, PreparesABoundedHeapForAHugeSavedFile) {
    test::TempTree tree;
    // The length is 256 * 1024 * 1024 = 268435456 bytes, but a sparse file takes up hardly any
    // disk. It has to exist before the server is built, because the heap is prepared in the
    // constructor.
    tree.makeSparseFile("support/disk-map-v7-startup-id.json", std::int64_t{256} << 20);
    test::SteppingClock clock;
    AgentMailbox mailbox{tree.path("support/Agent"), clock};
    // Read just before the server is built, so that the difference leaves out what the process had
    // already used.
    const std::int64_t before = peakResidentBytes();
    ASSERT_GT(before, 0);
    AgentMCPServer server{test::fixedSource(tree.path("support"), clock),
                          AgentAppLink(mailbox, std::make_shared<test::FakeAppLauncher>()), clock};
    // The bound is 536870912 bytes, twice the length the file claims; five times that length would
    // be 1280 MB.
    EXPECT_LT(peakResidentBytes() - before, std::int64_t{512} << 20);
    // The server must still answer after meeting such a file; ping needs no session.
    EXPECT_EQ(AgentStdioLoop::replyLine(server, kPing), kPong);
}

}  // namespace
}  // namespace dravik
