// The recorded disk tool that the layout and partitioning tests run on.
#include <gtest/gtest.h>

#include "RecordedDiskTool.h"
#include "TempTree.h"
#include "platform/Processes.h"

namespace dravik {
namespace {

const std::string kDiskutil = "/usr/sbin/diskutil";

TEST(RecordedDiskTool, AnswersFromItsManifestsInTurnAndLogsEveryCall) {
    test::TempTree tree;
    tree.writeFile("before.plist", "<before/>");
    tree.writeFile("after.plist", "<after/>");
    // The "then" of the erase call below switches the tool to this manifest, so the same list call
    // that first gave before.plist gives after.plist once the erase has run.
    tree.writeFile("after.json", R"({"calls": [{"arguments": ["list", "-plist"], "output": "after.plist"}]})");
    // An entry with "answers" goes through them in turn: mount gives status 1 with "busy", then 0
    // with "mounted". Entries that name no status answer 0, and an entry that names an executable
    // matches on that as well as on the arguments.
    const std::string manifest = tree.writeFile("manifest.json", R"({"calls": [
        {"arguments": ["list", "-plist"], "output": "before.plist"},
        {"arguments": ["eraseVolume", "ExFAT", "My Disk", "disk4s2"], "text": "Finished erase\n", "then": "after.json"},
        {"arguments": ["mount", "disk4s2"], "answers": [{"status": 1, "text": "busy\n"}, {"text": "mounted\n"}]},
        {"executable": "/usr/bin/true", "arguments": ["list", "-plist"], "text": "elsewhere"}
    ]})");
    RecordedDiskTool tool(manifest);
    using R = DiskToolResult;
    auto run = [&](std::vector<std::string> arguments, std::optional<std::string> input = std::nullopt) {
        const R result = tool.run(kDiskutil, arguments, input);
        return std::pair(result.status, result.output);
    };
    EXPECT_EQ(run({"list", "-plist"}), std::pair(0, std::string("<before/>")));
    EXPECT_EQ(run({"mount", "disk4s2"}), std::pair(1, std::string("busy\n")));
    EXPECT_EQ(run({"mount", "disk4s2"}), std::pair(0, std::string("mounted\n")));
    EXPECT_EQ(run({"mount", "disk4s2"}), std::pair(0, std::string("mounted\n")));  // the last answer stays
    // The input takes no part in finding the answer, as the manifest does not mention it; it shows
    // up only in the log, checked at calls[4].
    EXPECT_EQ(run({"eraseVolume", "ExFAT", "My Disk", "disk4s2"}, "secret"),
              std::pair(0, std::string("Finished erase\n")));
    EXPECT_EQ(run({"list", "-plist"}), std::pair(0, std::string("<after/>")));
    // Neither manifest answers this question, so it fails with status 1 and a message that names
    // the disk.
    EXPECT_EQ(run({"info", "-plist", "disk9"}), std::pair(1, std::string("Could not find disk: disk9\n")));
    EXPECT_EQ(tool.run("/usr/bin/true", {"list", "-plist"}, std::nullopt).output, "elsewhere");

    const auto calls = tool.calls();
    // Seven calls went through run and one straight to the tool. The unanswered info call counts
    // too, and index 4 is the erase, after one list and three mounts.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[4], (RecordedDiskTool::Call{kDiskutil, {"eraseVolume", "ExFAT", "My Disk", "disk4s2"}, "secret"}));
    EXPECT_EQ(calls[7].executable, "/usr/bin/true");
    tool.clearCalls();
    EXPECT_TRUE(tool.arguments().empty());

    // Nothing to hand to another runner; a real tool hands over its program.
    EXPECT_TRUE(tool.launchCommand(kDiskutil, {"eraseVolume"}).argv.empty());
    EXPECT_FALSE(tool.launchCommand(kDiskutil, {"eraseVolume"}).refusal.empty());
    ProcessDiskTool real(ProcessRunner::system());
    // The program comes first in argv, followed by its arguments, and the refusal is empty.
    EXPECT_EQ(real.launchCommand(kDiskutil, {"info", "disk4"}),
              (DiskToolLaunch{{kDiskutil, "info", "disk4"}, ""}));
}

}  // namespace
}  // namespace dravik
