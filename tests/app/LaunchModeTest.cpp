/*
 * Checks how dravik reads its start arguments and the one-line JSON message of InstanceMessage.
 * The argument table puts each list through both launchMode() and isBackgroundStart(), since the
 * two answers are independent. The message test covers the exact encoded form and the input that
 * parse() must turn down.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/DravikAppDelegate.h"
#include "app/DravikMain.h"
#include "app/InstanceMessage.h"

namespace dravik {
namespace {

using Mode = DravikMain::LaunchMode;

// The server needs "mcp" at index 1 exactly, with no other case or spacing, while a background
// flag counts at a later index too, as after "-psn". An empty list must give the plain
// application.
TEST(LaunchMode, OnlyAFirstArgumentOfExactlyMcpRunsTheServer) {
    struct Case {
        std::vector<std::string> arguments;
        Mode mode;
        bool background;
    };
    const Case cases[] = {
        {{"dravik"}, Mode::application, false},
        {{"dravik", "mcp"}, Mode::server, false},
        {{"dravik", "mcp", "x"}, Mode::server, false},
        {{"dravik", "MCP"}, Mode::application, false},
        {{"dravik", " mcp"}, Mode::application, false},
        {{"dravik", "x", "mcp"}, Mode::application, false},
        {{"dravik", "--agent-launch"}, Mode::application, true},
        {{"dravik", "-psn", "--agent-launch"}, Mode::application, true},
        {{"dravik", "--launched-at-login"}, Mode::application, true},
        {{"dravik", "--agent-launch=1"}, Mode::application, false},
        // The program's own name is not an argument.
        {{"--agent-launch"}, Mode::application, false},
        {{}, Mode::application, false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.arguments) shown += "[" + a + "]";
        EXPECT_EQ(DravikMain::launchMode(c.arguments), c.mode) << shown;
        EXPECT_EQ(DravikAppDelegate::isBackgroundStart(c.arguments), c.background) << shown;
    }
}

TEST(InstanceMessage, OnlyAnObjectWithABooleanShowIsUnderstood) {
    EXPECT_EQ(InstanceMessage::encode(true), "{\"show\":true}\n");
    EXPECT_EQ(InstanceMessage::parse("{\"show\":true}"), true);
    // Unknown keys are ignored, and a false value is a valid answer, distinct from the nullopt
    // given for garbage.
    EXPECT_EQ(InstanceMessage::parse("{\"show\":false,\"other\":1}"), false);
    for (const char* garbage : {"", "show", "{\"show\":1}", "{\"show\":\"true\"}", "[true]", "{\"shown\":true}",
                                "{\"show\":true", "\xff\xfe", "null"})
        EXPECT_EQ(InstanceMessage::parse(garbage), std::nullopt) << garbage;
    // The padding alone is kMaxLineBytes long, so the line as a whole exceeds the limit. The JSON
    // is otherwise well formed, which leaves the length as the reason to refuse it.
    const std::string oversize = "{\"show\":true,\"pad\":\"" + std::string(InstanceMessage::kMaxLineBytes, 'x') + "\"}";
    EXPECT_EQ(InstanceMessage::parse(oversize), std::nullopt);
}

}  // namespace
}  // namespace dravik
