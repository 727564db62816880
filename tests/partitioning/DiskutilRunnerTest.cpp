// diskutil runs on a real pseudo-terminal (or pipe) against a stand-in
// script that prints recorded transcripts and raises a fake disk counter.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "TempTree.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/conversion/DiskutilRunner.h"
#include "platform/DiskTool.h"
#include "platform/PosixError.h"
#include "platform/PseudoTerminal.h"

namespace dravik {
namespace {

using FormatConversion::DiskutilRunOptions;
using test::TempTree;

// Runs runDiskutil against a shell script in place of diskutil and checks what reaches its two
// callbacks, which error it throws and how long it takes. The fixture's run() has StubDiskTool
// build the command line, records the callbacks in a RunResult and turns a GrowError into a
// string, so that tests compare plain values. The script and the runner share the counter file in
// the fixture's TempTree: the script gets its path as an argument, the runner finds it through
// sysfsRoot and the disk name. The speed text and PseudoTerminal are tested directly, without the
// fixture.
const std::string kStub = std::string(DRAVIK_TEST_DIR) + "/fakes/bin/diskutil";

// Hands out the stub with the fake counter file and a scenario in front of
// diskutil's arguments, or refuses.
class StubDiskTool final : public DiskTool {
public:
    StubDiskTool(std::string statFile, std::string scenario)
        : m_statFile(std::move(statFile)), m_scenario(std::move(scenario)) {}

    // Not a GrowError, so run() doesn't catch it: a runner that went this way would fail the test
    // instead of yielding a result.
    DiskToolResult run(const std::string&, const std::vector<std::string>&, const std::optional<std::string>&) override {
        throw std::logic_error("the runner starts diskutil itself");
    }
    DiskToolLaunch launchCommand(const std::string& executable, const std::vector<std::string>& arguments) override {
        // Set before the refusal is looked at, so that run() can check the path for refused
        // launches too.
        asked = executable;
        if (!refusal.empty()) return {{}, refusal};
        // The shell reads the script, which therefore needs no execute permission. In the script
        // $1 is the counter file, $2 the scenario, and diskutil's own arguments start at $3.
        std::vector<std::string> argv{"/bin/sh", kStub, m_statFile, m_scenario};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return {argv, ""};
    }

    std::string refusal;
    std::string asked;

private:
    std::string m_statFile;
    std::string m_scenario;
};

struct Report {
    std::string detail;
    std::optional<double> fraction;
};
// One call of the fraction callback. An empty moved means that no moving tick has set a baseline
// yet, or that the counters can't be read.
struct FractionCall {
    DiskutilStage stage;
    std::optional<std::uint64_t> moved;
};

struct RunResult {
    std::vector<Report> reports;
    std::vector<FractionCall> calls;
    std::optional<std::string> error;
    std::chrono::steady_clock::duration took{};
};

class DiskutilRunner : public ::testing::Test {
protected:
    // Runs one scenario to its end. An empty error in the result means that runDiskutil returned
    // normally; exceptions other than GrowError pass through and fail the test.
    RunResult run(const std::string& scenario, std::vector<std::string> arguments = {"resizeVolume", "disk4s2", "50g"},
            bool useTerminal = true, double tick = 0.05) {
        // This path, sysfsRoot and the name "sdz" given to runDiskutil must agree, or the runner
        // would look for its counters where the script doesn't write them.
        StubDiskTool tool(sys.path("class/block/sdz/stat"), scenario);
        tool.refusal = refusal;
        DiskutilRunOptions options;
        options.tool = &tool;
        options.tickSeconds = tick;
        options.sysfsRoot = sys.root();
        options.useTerminal = useTerminal;
        RunResult result;
        const auto fraction = [&](DiskutilStage stage, std::optional<std::uint64_t> moved) -> std::optional<double> {
            result.calls.push_back({stage, moved});
            if (!moved) return std::nullopt;
            // Takes 16,000 sectors of 512 bytes, 8,192,000 bytes, as the whole: 4,096,000 bytes
            // moved give 0.5. The moving test repeats this formula, so both must change together.
            return static_cast<double>(*moved) / (16000.0 * 512);
        };
        const auto report = [&](const std::string& detail, std::optional<double> f) {
            result.reports.push_back({detail, f});
        };
        const auto start = std::chrono::steady_clock::now();
        try {
            FormatConversion::runDiskutil(arguments, "sdz", fraction, report, options);
        } catch (const GrowError& error) {
            result.error = error.description();
        }
        result.took = std::chrono::steady_clock::now() - start;
        // Checked after failures as well, so each scenario also proves which program was asked
        // for.
        EXPECT_EQ(tool.asked, "/usr/sbin/diskutil");
        return result;
    }

    TempTree sys{};
    std::string refusal;

    // Makes the directory but no stat file. The refusal test relies on this: a stat file there
    // would mean that the script had run.
    void SetUp() override { sys.makeDir("class/block/sdz"); }
};

TEST_F(DiskutilRunner, ReportsEachTickWithStageAndMovedBytesFromTheFirstMovingTick) {
    for (const bool terminal : {true, false}) {
        SCOPED_TRACE(terminal ? "terminal" : "pipe");
        const RunResult r = run("moving", {"resizeVolume", "disk4s2", "50g"}, terminal);
        ASSERT_EQ(r.error, std::nullopt);
        // The loop below pairs calls and reports by index, which needs one fraction call for each
        // report.
        ASSERT_EQ(r.reports.size(), r.calls.size());
        // 1.7 s at 50 ms make about 34 ticks; asking for six leaves room for a slow machine.
        ASSERT_GE(r.reports.size(), 6u);  // some 1.7 s of output at 50 ms ticks

        bool sawMoving = false;
        std::optional<std::uint64_t> lastMoved;
        std::vector<DiskutilStage> stages;
        for (std::size_t i = 0; i < r.calls.size(); ++i) {
            const FractionCall& call = r.calls[i];
            if (stages.empty() || stages.back() != call.stage) stages.push_back(call.stage);
            // Only the start is compared, since a speed may follow the title.
            EXPECT_TRUE(r.reports[i].detail.starts_with(diskutilStageTitle(call.stage))) << r.reports[i].detail;
            // Stages before the first moving tick must carry no byte count. Once moving has been
            // seen, other stages fall through to the checks below and must carry one.
            if (call.stage != DiskutilStage::moving && !sawMoving) {
                EXPECT_EQ(call.moved, std::nullopt) << i;
                continue;
            }
            ASSERT_TRUE(call.moved.has_value()) << i;
            if (!sawMoving) {
                EXPECT_EQ(*call.moved, 0u) << "the baseline is the first moving tick's counter";
            }
            sawMoving = true;
            if (lastMoved) {
                EXPECT_GE(*call.moved, *lastMoved);
            }
            lastMoved = call.moved;
            // Comparing doubles exactly works here because both sides compute the same expression
            // from the same integer.
            EXPECT_EQ(r.reports[i].fraction, static_cast<double>(*call.moved) / (16000.0 * 512));
        }
        EXPECT_TRUE(sawMoving);
        EXPECT_GT(*lastMoved, 0u);
        EXPECT_LE(*lastMoved, 16000u * 512);
        EXPECT_EQ(stages.back(), DiskutilStage::moving);
    }
}

TEST_F(DiskutilRunner, CountersGoingBackGiveZeroMovedAndMissingCountersNone) {
    const RunResult back = run("going-back");
    ASSERT_EQ(back.error, std::nullopt);
    ASSERT_FALSE(back.calls.empty());
    // The counters are unsigned, so a plain subtraction from a higher baseline would wrap to a
    // huge number; a falling counter has to end at zero instead.
    EXPECT_EQ(back.calls.back().moved, std::optional<std::uint64_t>(0));

    // A disk whose statistics can't be read: the run goes on without moved
    // bytes or speed.
    std::filesystem::remove_all(sys.path("class"));
    const RunResult none = run("silent-success");
    ASSERT_EQ(none.error, std::nullopt);
    ASSERT_FALSE(none.calls.empty());
    for (const FractionCall& call : none.calls) EXPECT_EQ(call.moved, std::nullopt);
    // Compared whole, unlike in the moving test, so that a speed after the title would fail.
    for (const Report& report : none.reports) EXPECT_EQ(report.detail, "Starting");
}

TEST_F(DiskutilRunner, ShowsTheSpeedOfAFastDisk) {
    // 2,000,000 sectors (1 GB) every 0.1 s: far above 1,000,000 B/s. Ticks of
    // 0.3 s leave the speedometer more than its least interval.
    const RunResult r = run("fast", {"resizeVolume"}, true, 0.3);
    ASSERT_EQ(r.error, std::nullopt);
    bool sawSpeed = false;
    for (const Report& report : r.reports) {
        if (report.detail.find(" · ") == std::string::npos) continue;  // the first reading, or a stalled stub
        EXPECT_TRUE(report.detail.ends_with(" GB/s")) << report.detail;
        sawSpeed = sawSpeed || report.detail.starts_with("Moving files to make room · ");
    }
    EXPECT_TRUE(sawSpeed);
}

// The limit is exclusive: 1,000,000 B/s still gives the bare title, 1,000,001 the first speed.
// Small figures keep one decimal, as in 1.0 and 1.5, while 25.4 MB/s is shown as 25.
TEST(DiskutilDetail, SpeedTextOnlyAboveAMillionBytesASecond) {
    using FormatConversion::diskutilDetail;
    const std::vector<std::pair<std::optional<double>, std::string>> cases{
        {std::nullopt, "Starting"},
        {0.0, "Starting"},
        {1'000'000.0, "Starting"},
        {1'000'001.0, "Starting · 1.0 MB/s"},
        {25'400'000.0, "Starting · 25 MB/s"},
        {1.5e9, "Starting · 1.5 GB/s"},
    };
    for (const auto& [speed, detail] : cases) EXPECT_EQ(diskutilDetail(DiskutilStage::starting, speed), detail);
    EXPECT_EQ(diskutilDetail(DiskutilStage::formatting, std::nullopt), "Making the exFAT section");
}

// The error is the last two lines joined by a space, or, with no output, a sentence built from the
// first argument. An empty argument list leaves that word out, hence the two spaces in "diskutil
// failed". Carriage returns vanish without ending a line, so the progress texts run together, and
// each invalid byte sequence becomes U+FFFD (EF BF BD).
TEST_F(DiskutilRunner, FailuresCarryTheLastTwoLinesPrinted) {
    struct Case {
        std::string scenario;
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Case> cases{
        {"three-lines", {"resizeVolume", "disk4s2", "50g"}, "second line third line"},
        {"silent", {"resizeVolume", "disk4s2", "50g"}, "diskutil resizeVolume failed"},
        {"silent", {}, "diskutil  failed"},
        // Printed right before the exit, the last line without a line feed.
        {"reason-at-exit", {"apfs"},
         "Error: -69519: The target disk is too small the reason, printed last"},
        {"carriage-returns", {"resizeVolume"}, "Resizing 10%Resizing 20%Resizing 30%failed at 30%"},
        {"invalid-utf8", {"resizeVolume"}, "Resizing \xEF\xBF\xBD\xEF\xBF\xBD container failed: \xEF\xBF\xBD"},
    };
    // Both kinds of output must give the same text, although a terminal can change line ends and
    // reports its end differently from a pipe.
    for (const bool terminal : {true, false}) {
        for (const Case& c : cases) {
            const RunResult r = run(c.scenario, c.arguments, terminal);
            EXPECT_EQ(r.error, c.error) << c.scenario << (terminal ? " on a terminal" : " on a pipe");
        }
    }
}

TEST_F(DiskutilRunner, AGrandchildHoldingTheOutputDelaysTheEndAtMostTwoSeconds) {
    // A grandchild that inherited the output keeps it open after diskutil's exit, so waiting for
    // the end of the output alone would last as long as the grandchild.
    const RunResult r = run("grandchild");
    EXPECT_EQ(r.error, "Resizing container Error: could not resize");
    // Two seconds of waiting plus two for starting the shell and for a busy machine.
    EXPECT_LT(r.took, std::chrono::seconds(4)) << "waited for the grandchild's own end";
}

TEST_F(DiskutilRunner, MegabytesOfOutputAreReadWhileDiskutilWrites) {
    // Terminals and pipes buffer far less than this. If the output were read only after the exit,
    // the script would block in a write and never exit.
    const RunResult r = run("megabytes");
    ASSERT_EQ(r.error, std::nullopt);
    ASSERT_FALSE(r.reports.empty());
    EXPECT_EQ(r.reports.back().detail, "Making the exFAT section");
}

TEST_F(DiskutilRunner, ARefusalOrAFailedLaunchStartsNothing) {
    refusal = "Changing partitions needs the disk utility, which this machine doesn't have.";
    const RunResult refused = run("moving");
    // The refusal text must arrive word for word, as it is the message the user gets.
    EXPECT_EQ(refused.error, refusal);
    EXPECT_TRUE(refused.reports.empty());
    EXPECT_FALSE(std::filesystem::exists(sys.path("class/block/sdz/stat")));

    // Grants the launch but names a program that doesn't exist, so the failure comes from starting
    // it and not from the tool.
    class MissingTool final : public DiskTool {
    public:
        DiskToolResult run(const std::string&, const std::vector<std::string>&,
                           const std::optional<std::string>&) override {
            return {};
        }
        DiskToolLaunch launchCommand(const std::string&, const std::vector<std::string>&) override {
            return {{"/nonexistent/diskutil", "list"}, ""};
        }
    } missing;
    DiskutilRunOptions options;
    options.tool = &missing;
    try {
        // Called directly because run() keeps only a description, while this case needs the error
        // number and path.
        FormatConversion::runDiskutil({"list"}, "sdz", [](auto, auto) { return std::nullopt; }, [](auto&, auto) {},
                                      options);
        // Without this the test would pass when nothing is thrown, since the checks stand in the
        // catch block.
        ADD_FAILURE() << "a missing program ran";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
        EXPECT_EQ(error.path(), "/nonexistent/diskutil");
    }
}

TEST(PseudoTerminal, OpensAPairWhoseSidesTalk) {
    auto terminal = PseudoTerminal::open();
    if (!terminal) GTEST_SKIP() << "this machine makes no pseudo-terminals";
    EXPECT_GE(terminal->parent(), 0);
    EXPECT_GE(terminal->child(), 0);
    PseudoTerminal moved = std::move(*terminal);
    // The moved-from object must give up its descriptors; otherwise both destructors would close
    // the same numbers.
    EXPECT_EQ(terminal->parent(), -1);
    // A parent has to drop its own copy of the child side, because reading sees the end only once
    // no one holds that side open.
    moved.closeChild();
    EXPECT_EQ(moved.child(), -1);
    // A second real close could hit an unrelated descriptor that had been given the same number
    // since.
    moved.closeChild();  // twice does nothing
}

}  // namespace
}  // namespace dravik
