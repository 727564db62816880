// The disk utility runner on a scripted tool, and its tool runs on real
// child processes.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <thread>

#include "ManualClock.h"
#include "TempTree.h"
#include "exfatgrow/DiskUtility.h"
#include "exfatgrow/GrowError.h"
#include "platform/PosixError.h"

namespace dravik {
namespace {

// A disk tool that answers from the test's script and records every run.
class ScriptedDiskTool final : public DiskTool {
public:
    using Script = std::function<DiskToolResult(const std::vector<std::string>& arguments)>;
    explicit ScriptedDiskTool(Script script) : m_script(std::move(script)) {}

    // Records the run before the script answers, so a script that throws still leaves its run
    // behind. The lock is held while the script runs, so calls are answered one at a time, and a
    // script that calls runs() on the same tool would deadlock.
    DiskToolResult run(const std::string& executable, const std::vector<std::string>& arguments,
                       const std::optional<std::string>& input) override {
        std::lock_guard lock(m_mutex);
        m_runs.push_back({executable, arguments, input});
        return m_script(arguments);
    }

    struct Run {
        std::string executable;
        std::vector<std::string> arguments;
        std::optional<std::string> input;
    };
    std::vector<Run> runs() const {
        std::lock_guard lock(m_mutex);
        return m_runs;
    }

private:
    Script m_script;
    mutable std::mutex m_mutex;
    std::vector<Run> m_runs;
};

// Returns the description of a thrown GrowError, or an empty string if `run` finishes. Other
// exception types pass through and fail the test.
std::string errorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const GrowError& error) {
        return error.description();
    }
    return "";
}

TEST(DiskUtility, AFailedRunReportsItsLastLines) {
    const std::string fiveLines = "Started\nUnmounting disk\n\nFailed to unmount\nResource busy\nCheck Activity\n";
    struct Row {
        const char* name;
        std::string output;
        std::vector<std::string> arguments;
        std::optional<std::string> input;
        std::string error;
    };
    // With five lines of text, a plain run reports the last three joined by spaces, and a run with
    // input the last two. With no text to report, the error is built from the first argument,
    // which is why an empty argument list leaves two spaces before "failed".
    const std::vector<Row> rows{
        {"ThreeLines", fiveLines, {"unmountDisk", "disk4"}, std::nullopt,
         "Failed to unmount Resource busy Check Activity"},
        {"TwoLinesWithInput", fiveLines, {"apfs", "unlockVolume", "disk5s1"}, "passphrase",
         "Resource busy Check Activity"},
        {"NothingPrinted", "", {"unmountDisk", "disk4"}, std::nullopt, "diskutil unmountDisk failed"},
        {"OnlyEmptyLines", "\n\n\n", {"mount", "disk4s1"}, std::nullopt, "diskutil mount failed"},
        {"NoArguments", "", {}, std::nullopt, "diskutil  failed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedDiskTool tool([&](const auto&) { return DiskToolResult{1, row.output}; });
        DiskUtility utility(tool);
        EXPECT_EQ(errorOf([&] {
                      if (row.input)
                          utility.run(row.arguments, *row.input);
                      else
                          utility.run(row.arguments);
                  }),
                  row.error);
        ASSERT_EQ(tool.runs().size(), 1u);
        EXPECT_EQ(tool.runs()[0].executable, "/usr/sbin/diskutil");
        EXPECT_EQ(tool.runs()[0].arguments, row.arguments);
        EXPECT_EQ(tool.runs()[0].input, row.input);  // the passphrase goes on standard input only
    }
    ScriptedDiskTool succeeding([](const auto&) { return DiskToolResult{0, "Volume disk4s1 mounted\n"}; });
    EXPECT_EQ(DiskUtility(succeeding).run({"mount", "disk4s1"}), "Volume disk4s1 mounted\n");
}

TEST(DiskUtility, PropertyListsMustBeDictionariesOfASuccessfulRun) {
    // 2^40 doesn't fit in 32 bits, so reading the size back also checks that the integer survives
    // at full width.
    const std::string dictionary =
        PlistValue(PlistValue::Dictionary{{"DeviceIdentifier", "disk4s1"}, {"Size", std::int64_t{1} << 40}}).xml();
    const std::string array = PlistValue(PlistValue::Array{"disk4"}).xml();
    struct Row {
        const char* name;
        DiskToolResult answer;
        std::function<void(const DiskUtility&)> call;
        std::vector<std::string> arguments;
        std::string error;
    };
    // The first row prints a valid dictionary but exits with 1, so the status alone must fail it.
    // The last three exit with 0 and fail on their output: an array at the top level, plain text,
    // and XML cut in half.
    const std::vector<Row> rows{
        {"ListWithoutADisk", {1, dictionary}, [](const auto& u) { u.list(); }, {"list", "-plist"},
         "diskutil couldn't list disks"},
        {"ListOfADisk", {1, ""}, [](const auto& u) { u.list("disk4"); }, {"list", "-plist", "disk4"},
         "diskutil couldn't list disk4"},
        {"InfoOfAnArray", {0, array}, [](const auto& u) { u.info("disk4s1"); }, {"info", "-plist", "disk4s1"},
         "diskutil doesn't know disk4s1"},
        {"InfoOfGarbage", {0, "Could not find disk: disk9"}, [](const auto& u) { u.info("disk9"); },
         {"info", "-plist", "disk9"}, "diskutil doesn't know disk9"},
        {"PlistOfATruncatedList", {0, dictionary.substr(0, dictionary.size() / 2)},
         [](const auto& u) { u.plist({"list", "-plist", "physical"}, "no disks"); }, {"list", "-plist", "physical"},
         "no disks"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScriptedDiskTool tool([&](const auto&) { return row.answer; });
        EXPECT_EQ(errorOf([&] { row.call(DiskUtility(tool)); }), row.error);
        ASSERT_EQ(tool.runs().size(), 1u);
        EXPECT_EQ(tool.runs()[0].arguments, row.arguments);
    }
    ScriptedDiskTool tool([&](const auto&) { return DiskToolResult{0, dictionary}; });
    const auto info = DiskUtility(tool).info("disk4s1");
    EXPECT_EQ(info.at("DeviceIdentifier"), "disk4s1");
    EXPECT_EQ(info.at("Size").integer(), std::int64_t{1} << 40);
}

// A disk whose partition at 1 MiB appears only on the tool's second listing.
class AppearingPartition {
public:
    // Answers two kinds of call: a listing, known by its first argument, and otherwise an info,
    // whose device name is the third argument after "info" and "-plist".
    DiskToolResult operator()(const std::vector<std::string>& arguments) {
        if (arguments.at(0) == "list") {
            ++lists;
            // The empty dictionary has no identifier and disk4s1 fails its info, so the search
            // must get past both before it reaches disk4s2.
            PlistValue::Array partitions{PlistValue::Dictionary{}, PlistValue::Dictionary{{"DeviceIdentifier", "disk4s1"}}};
            if (lists >= appearsOnList)
                partitions.push_back(PlistValue::Dictionary{{"DeviceIdentifier", "disk4s2"}});
            // The first disk has no "Partitions" key and the partitions sit under the second, so a
            // search that stops at the first disk finds nothing.
            return {0, PlistValue(PlistValue::Dictionary{
                                      {"AllDisksAndPartitions",
                                       PlistValue::Array{PlistValue::Dictionary{{"DeviceIdentifier", "disk4"}},
                                                         PlistValue::Dictionary{{"Partitions", partitions}}}}})
                           .xml()};
        }
        if (arguments.at(2) == "disk4s1") return {1, "busy"};  // a failing info is passed over
        return {0, PlistValue(PlistValue::Dictionary{{"PartitionMapPartitionOffset", std::int64_t{1} << 20}}).xml()};
    }
    int lists = 0;
    int appearsOnList = 2;
};

TEST(DiskUtility, APartitionIsPolledForEveryHalfSecondUntilItAppears) {
    test::ManualClock clock;
    auto partitions = std::make_shared<AppearingPartition>();
    // std::function copies its target, so the script shares its state through a pointer; a copied
    // counter would leave the test's own `lists` at 0.
    ScriptedDiskTool tool([partitions](const auto& arguments) { return (*partitions)(arguments); });
    const DiskUtility utility(tool, clock);
    std::optional<std::string> found;
    // The lookup sleeps on the manual clock, so it needs a thread of its own while the test moves
    // the time.
    std::thread waiter([&] { found = utility.partition("disk4", 1 << 20, 20); });
    // Waits until the lookup sleeps after its first listing, so that the advance falls inside the
    // pause and not before it.
    clock.waitForSleepers(1);
    clock.advance(0.5);
    waiter.join();
    EXPECT_EQ(found, "disk4s2");
    // `lists` has no lock; the join puts this read after the waiter's writes.
    EXPECT_EQ(partitions->lists, 2);
}

TEST(DiskUtility, ATimeoutOfZeroMakesOnePassOfHalfASecond) {
    test::ManualClock clock;
    auto partitions = std::make_shared<AppearingPartition>();
    partitions->appearsOnList = 100;
    ScriptedDiskTool tool([partitions](const auto& arguments) { return (*partitions)(arguments); });
    const DiskUtility utility(tool, clock);
    const std::uint64_t start = clock.continuousNanoseconds();
    std::optional<std::string> found = "unset";
    std::thread waiter([&] { found = utility.partition("disk4", 1 << 20, 0); });
    clock.waitForSleepers(1);
    clock.advance(0.5);
    waiter.join();
    EXPECT_EQ(found, std::nullopt);
    EXPECT_EQ(partitions->lists, 1);
    // Half a second is 500,000,000 ns: even with no time allowed, the lookup pauses once after its
    // look before it gives up.
    EXPECT_EQ(clock.continuousNanoseconds() - start, 500'000'000u);

    // A tool that cannot even be started counts as nothing found.
    test::ManualClock other;
    // The return type is spelled out because the body only throws, and a deduced type would be
    // void.
    ScriptedDiskTool missing([](const auto&) -> DiskToolResult { throw PosixError(ENOENT, "/usr/sbin/diskutil"); });
    std::thread gone([&] { found = DiskUtility(missing, other).partition("disk4", 0, 0); });
    other.waitForSleepers(1);
    other.advance(0.5);
    gone.join();
    EXPECT_EQ(found, std::nullopt);
}

// Real child processes through the platform's disk tool.
TEST(DiskUtility, RunToolCollectsOneStreamAndTheStatus) {
    const DiskUtility utility;
    // The middle line goes to standard error, yet it keeps its place in the one output. Exit code
    // 3 comes back as a status and isn't thrown.
    const auto merged = utility.runTool("/bin/sh", {"-c", "echo out; echo err >&2; echo again; exit 3"});
    EXPECT_EQ(merged.status, 3);
    EXPECT_EQ(merged.output, "out\nerr\nagain\n");
    // cat ends only when its input does, so this also shows that the input is closed after the
    // text is written.
    EXPECT_EQ(utility.runTool("/bin/sh", {"-c", "cat"}, "secret\n").output, "secret\n");
    EXPECT_EQ(utility.runTool("/bin/sh", {"-c", "cat"}).output, "");  // no input: an empty stream
    // Bytes that are not UTF-8 are replaced, not fatal.
    const auto mixed = utility.runTool("/bin/sh", {"-c", "printf 'a\\377b'"});
    EXPECT_EQ(mixed.status, 0);
    // printf's octal 377 is the byte 0xFF, which becomes U+FFFD, the bytes EF BF BD. The literal
    // is split because \xBD directly followed by b would be read as one longer hex escape.
    EXPECT_EQ(mixed.output, "a\xEF\xBF\xBD" "b");
    // A tool killed by a signal has failed.
    EXPECT_EQ(utility.runTool("/bin/sh", {"-c", "kill -9 $$"}).status, 128 + 9);
    // A program that cannot be started throws the launch error unchanged.
    test::TempTree tree;
    try {
        utility.runTool(tree.path("missing-tool"), {"list"});
        ADD_FAILURE() << "a missing program ran";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
        EXPECT_EQ(error.path(), tree.path("missing-tool"));
    }
}

}  // namespace
}  // namespace dravik
