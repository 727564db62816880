// Telling the kernel about a changed table with partx, on a real loop
// disk: what the kernel shows afterwards is exactly the table. Runs as root
// only.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "LoopDisk.h"
#include "TempTree.h"
#include "platform/Clock.h"
#include "platform/PartitionRescanner.h"
#include "platform/Processes.h"

namespace dravik {
namespace {

// The system's runner; the partition the test holds open, as a prober
// would, is let go once partx has been refused for it.
class ReleasingRunner final : public ProcessRunner {
public:
    explicit ReleasingRunner(int held) : m_held(held) {}
    ~ReleasingRunner() override { release(); }

    ChildProcess start(const ProcessLaunch& launch, int output) override {
        return ProcessRunner::system().start(launch, output);
    }
    ProcessResult run(const ProcessRequest& request, std::stop_token stop) override {
        ProcessResult result = ProcessRunner::system().run(request, stop);
        if (!(result.status && result.status->succeeded())) {
            ++refusals;
            if (releaseOnRefusal) release();
        }
        return result;
    }
    void release() {
        if (m_held >= 0) ::close(m_held);
        m_held = -1;
    }

    bool releaseOnRefusal = true;
    int refusals = 0;

private:
    int m_held;
};

TEST(PartxRescan, ShowsAPartitionNumberedPastAGapWhereTheTableMovedIt) {
    if (const auto reason = test::LoopDisk::reason()) GTEST_SKIP() << *reason;
    test::TempTree tree;
    test::LoopDisk disk(tree.path("disk.img"), 64 << 20, {{2048, 40960, "0700", "", ""}, {43008, 40960, "0700", "", ""}});
    const std::string node = disk.device();
    // The first partition gone and the second moved back into its place,
    // as a grow over a removed partition leaves the table.
    test::runOrThrow({"sgdisk", "-d", "1", "-d", "2", "-n", "2:2048:83967", node});

    PartxPartitionRescanner rescanner(ProcessRunner::system(), Clock::system());
    const PartitionRescan rescan = rescanner.rescan(disk.name());

    EXPECT_EQ(rescan.result.status, 0) << rescan.result.output;
    const std::vector<PartitionExtent> table{{2, 2048, 81920}};
    EXPECT_EQ(rescan.expected, table);
    EXPECT_EQ(kernelPartitions("/sys", disk.name()), table);
}

// The partition moves, and another program has it open while partx runs:
// the rescan waits until it is let go, or says what partx said.
TEST(PartxRescan, WaitsForAPartitionAnotherProgramHoldsOpenAndReportsOneThatStaysHeld) {
    if (const auto reason = test::LoopDisk::reason()) GTEST_SKIP() << *reason;
    for (const bool letGo : {true, false}) {
        SCOPED_TRACE(letGo ? "let go" : "held");
        test::TempTree tree;
        test::LoopDisk disk(tree.path("disk.img"), 64 << 20, {{2048, 40960, "0700", "", ""}});
        test::runOrThrow({"sgdisk", "-d", "1", "-n", "1:4096:45055", disk.device()});
        const int held = ::open(("/dev/" + disk.partition(1)).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ReleasingRunner runner(held);
        runner.releaseOnRefusal = letGo;

        PartxPartitionRescanner rescanner(runner, Clock::system(), "/sys", "/dev", letGo ? 10 : 0.5);
        const PartitionRescan rescan = rescanner.rescan(disk.name());
        runner.release();

        EXPECT_GE(runner.refusals, 1) << "the partition was not held when partx ran";
        const std::vector<PartitionExtent> moved{{1, 4096, 40960}};
        EXPECT_EQ(rescan.expected, moved);
        if (letGo) {
            EXPECT_EQ(rescan.result.status, 0) << rescan.result.output;
            EXPECT_EQ(kernelPartitions("/sys", disk.name()), moved);
        } else {
            EXPECT_EQ(rescan.result.status, 1);
            EXPECT_EQ(rescan.result.output, "partx: " + disk.device() + ": error deleting partition 1\n");
            EXPECT_EQ(kernelPartitions("/sys", disk.name()), (std::vector<PartitionExtent>{{1, 2048, 40960}}));
        }
    }
}

}  // namespace
}  // namespace dravik
