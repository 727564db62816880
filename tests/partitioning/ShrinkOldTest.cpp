// Shrinking the old partition between rounds: the new size from diskutil's
// limits and the data on the volume, the smallest gain, the retries after a
// busy refusal, and whether room lies in front of the target afterwards.
#include <gtest/gtest.h>

#include "GrowErrorText.h"
#include "SimulatedConversion.h"

namespace dravik {
namespace {

using test::growErrorOf;
using test::SimulatedConversion;
using Args = std::vector<std::string>;

constexpr std::int64_t kMiB = 1'048'576;
constexpr std::int64_t kGiB = 1'073'741'824;

// Runs shrinkOld on one partition and collects what it asks of diskutil and what it reports. The
// partition starts at 1 GiB on a 2048 GiB disk, so the disk's end is far away in these tests.
struct Shrink {
    SimulatedConversion sim;
    std::string uuid;
    ConversionJob job;
    std::vector<std::pair<std::string, std::optional<double>>> reports;

    Shrink(PartitionFormat format, std::int64_t current, std::int64_t minimum, std::int64_t data) {
        const std::string disk = sim.tool.addDisk("Big Drive", 2048 * kGiB);
        uuid = sim.tool.addPartition(disk, {.offset = kGiB, .size = current, .format = format, .name = "Photos"});
        sim.tool.setMinimum(uuid, minimum);
        // makeSparseFile takes a path relative to the tree, so the root and the slash after it are
        // cut off. Being sparse, a file of 100 GiB needs hardly any real space.
        if (data > 0) sim.tree.makeSparseFile(sim.tool.folderOf(uuid).substr(sim.tree.root().size() + 1) + "/data", data);
        job.sourceUUID = uuid;
        job.sourceFormat = format;
        job.originalName = "Photos";
    }
    void run() {
        sim.operations.shrinkOld(job, 1, [this](const std::string& detail, std::optional<double> fraction) {
            reports.emplace_back(detail, fraction);
        });
    }
    // The sizes of the resizes asked for, in order.
    std::vector<std::string> resizes() const {
        // The argument count tells resizes from limit queries. A resize has 3 arguments, or 4 for
        // APFS, and the matching query has one more because it ends in "limits" and "-plist".
        // Refused resizes are listed as well.
        std::vector<std::string> sizes;
        for (const Args& arguments : sim.tool.arguments())
            if ((arguments.size() == 3 && arguments[0] == "resizeVolume") ||
                (arguments.size() == 4 && arguments[1] == "resizeContainer"))
                sizes.push_back(arguments.back());
        return sizes;
    }
};

// The form in which sizes are passed to diskutil: 1 MiB becomes "1048576B".
std::string bytes(std::int64_t count) { return std::to_string(count) + "B"; }

TEST(ShrinkOld, newSizeFromTheLimitsAndTheData) {
    struct Case {
        const char* name;
        PartitionFormat format;
        std::int64_t current, minimum, data;
        std::optional<std::int64_t> expected;  // nothing: no resize
    };
    // The larger of the two needs decides, each with its margin. In the third case the data needs
    // 100 + 100 ÷ 50 = 102 GiB, more than the 11 GiB from the limits. In the fourth, 10 GiB + 1
    // byte plus 1 GiB is rounded up to 11 GiB + 1 MiB. In the last, 103 − 101 leaves exactly 2
    // GiB, and the gain has to be greater than that.
    const Case cases[] = {
        {"minimum wins, 1 GiB margin", PartitionFormat::hfs, 300 * kGiB, 100 * kGiB, 40 * kGiB, 101 * kGiB},
        {"minimum of 400 GiB: its margin is 2 GiB", PartitionFormat::apfs, 500 * kGiB, 400 * kGiB, 0, 402 * kGiB},
        {"data wins, margin data ÷ 50", PartitionFormat::hfs, 300 * kGiB, 10 * kGiB, 100 * kGiB, 102 * kGiB},
        {"rounded up to a whole MiB", PartitionFormat::hfs, 300 * kGiB, 10 * kGiB + 1, 0, 11 * kGiB + kMiB},
        {"gain under 2 GiB: nothing", PartitionFormat::hfs, 103 * kGiB - kMiB, 100 * kGiB, 0, std::nullopt},
        {"gain of exactly 2 GiB: nothing", PartitionFormat::apfs, 103 * kGiB, 100 * kGiB, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shrink shrink(c.format, c.current, c.minimum, c.data);
        const std::string device = shrink.sim.tool.deviceOf(shrink.uuid);
        shrink.run();
        EXPECT_EQ(shrink.resizes(), c.expected ? std::vector<std::string>{bytes(*c.expected)} : std::vector<std::string>{});
        // The partition in the model must have the new size too, or its old one where no resize
        // was expected.
        EXPECT_EQ(shrink.sim.tool.partition(shrink.uuid)->size, c.expected.value_or(c.current));
        const Args limits = c.format == PartitionFormat::apfs
                                ? Args{"apfs", "resizeContainer", device, "limits", "-plist"}
                                : Args{"resizeVolume", device, "limits", "-plist"};
        // The call at index 0 is the disk list, so the query for limits comes second. APFS has its
        // own verb for it, which takes one more word.
        EXPECT_EQ(shrink.sim.tool.arguments().at(1), limits);
        for (const auto& [detail, fraction] : shrink.reports) {
            EXPECT_FALSE(detail.empty());
            // No fraction is reported by a shrink here, just a text that must not be empty.
            EXPECT_EQ(fraction, std::nullopt);
        }
    }
}

TEST(ShrinkOld, busyRefusalsRetryHalfWayUpThreeTimes) {
    Shrink shrink(PartitionFormat::hfs, 300 * kGiB, 100 * kGiB, 0);
    const std::string device = shrink.sim.tool.deviceOf(shrink.uuid);
    // Each retry goes half way from the refused size to the current 300 GiB, which is 307200 MiB.
    // From 101 GiB, or 103424 MiB, that gives (103424 + 307200) ÷ 2 = 205312, then 256256, then
    // 281728 MiB.
    const std::vector<std::int64_t> sizes{101 * kGiB, 205312 * kMiB, 256256 * kMiB, 281728 * kMiB};
    // One refusal is prepared per expected size, matched by the exact byte count. An attempt at a
    // different size would pass and fail the test.
    for (std::int64_t size : sizes)
        shrink.sim.tool.failNext({"resizeVolume", device, bytes(size)}, 1,
                                 "Started resize\nError: -69787: The volume is busy\n");
    // The last refusal is reported once the retries are used up. A further step to 294464 MiB
    // would still gain over 2 GiB, so it is the number of attempts that ends this.
    EXPECT_EQ(growErrorOf([&] { shrink.run(); }), "Started resize Error: -69787: The volume is busy");
    EXPECT_EQ(shrink.resizes(), (std::vector<std::string>{bytes(sizes[0]), bytes(sizes[1]), bytes(sizes[2]),
                                                          bytes(sizes[3])}));
    EXPECT_EQ(shrink.sim.tool.partition(shrink.uuid)->size, 300 * kGiB);

    // The second attempt passes.
    Shrink again(PartitionFormat::hfs, 300 * kGiB, 100 * kGiB, 0);
    // With the first size alone refused, the shrink settles for the next one, 205312 MiB, and asks
    // for nothing more.
    again.sim.tool.failNext({"resizeVolume", again.sim.tool.deviceOf(again.uuid), bytes(sizes[0])}, 1,
                            "Error: -69787: The volume is busy\n");
    again.run();
    EXPECT_EQ(again.resizes(), (std::vector<std::string>{bytes(sizes[0]), bytes(sizes[1])}));
    EXPECT_EQ(again.sim.tool.partition(again.uuid)->size, sizes[1]);
}

TEST(ShrinkOld, endsOrFailsWithoutShrinking) {
    {
        SCOPED_TRACE("a retry that leaves under 2 GiB to gain ends quietly");
        Shrink shrink(PartitionFormat::hfs, 105 * kGiB, 100 * kGiB, 0);
        // The first attempt would gain 4 GiB. Half way up from 101 to 105 GiB is 103 GiB, which
        // gains exactly 2 GiB and is too little, so no second resize follows and the busy error is
        // dropped.
        shrink.sim.tool.failNext({"resizeVolume", shrink.sim.tool.deviceOf(shrink.uuid), bytes(101 * kGiB)}, 1,
                                 "Error: -69787: The volume is busy\n");
        EXPECT_NO_THROW(shrink.run());
        EXPECT_EQ(shrink.resizes(), std::vector<std::string>{bytes(101 * kGiB)});
    }
    {
        SCOPED_TRACE("another refusal is reported at once");
        Shrink shrink(PartitionFormat::hfs, 300 * kGiB, 100 * kGiB, 0);
        shrink.sim.tool.failNext({"resizeVolume", shrink.sim.tool.deviceOf(shrink.uuid), bytes(101 * kGiB)}, 1,
                                 "Error: -69519: The target disk is too small\n");
        // Retrying is reserved for the busy error. Here a gain of 199 GiB leaves plenty of room
        // for retries, yet the first refusal ends the run.
        EXPECT_EQ(growErrorOf([&] { shrink.run(); }), "Error: -69519: The target disk is too small");
        EXPECT_EQ(shrink.resizes().size(), 1u);
    }
    {
        SCOPED_TRACE("missing limit values: no mount, no resize");
        Shrink shrink(PartitionFormat::apfs, 300 * kGiB, 100 * kGiB, 0);
        shrink.sim.tool.dropLimitValues();
        // Without the limits there is no size to compute, so the shrink is skipped without an
        // error and the conversion can go on.
        EXPECT_NO_THROW(shrink.run());
        EXPECT_EQ(shrink.sim.tool.arguments().size(), 2u) << "list and limits only";
    }
    {
        SCOPED_TRACE("limits refused");
        Shrink shrink(PartitionFormat::hfs, 300 * kGiB, 100 * kGiB, 0);
        // The three words match the start of the call, which goes on with "-plist". In contrast to
        // missing values, a query that fails is an error with its own text instead of diskutil's
        // output.
        shrink.sim.tool.failNext({"resizeVolume", shrink.sim.tool.deviceOf(shrink.uuid), "limits"}, 1, "busy\n");
        EXPECT_EQ(growErrorOf([&] { shrink.run(); }), "The system couldn’t work out how far the old section can shrink");
    }
    {
        SCOPED_TRACE("unplugged");
        Shrink shrink(PartitionFormat::hfs, 300 * kGiB, 100 * kGiB, 0);
        shrink.sim.tool.unplug(shrink.sim.tool.diskOf(shrink.uuid));
        EXPECT_EQ(growErrorOf([&] { shrink.run(); }), "The disk isn’t connected. Connect it to carry on");
    }
}

// The space counted is the gap between the end of the partition before the target and the target's
// start.
TEST(ShrinkOld, freeSpaceBeforeThePartitionCountsFrom64MiB) {
    struct Case {
        const char* name;
        std::int64_t gap;  // between the first partition and the target
        bool expected;
    };
    const Case cases[] = {
        {"64 MiB − 1", 64 * kMiB - 1, false},
        {"64 MiB", 64 * kMiB, true},
        {"none", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedConversion sim;
        const std::string disk = sim.tool.addDisk("Drive", 100 * kGiB);
        // 17408 is 34 sectors of 512 bytes, the first offset a GPT disk with a standard table
        // leaves for partitions.
        const std::string first = sim.tool.addPartition(disk, {.offset = 17408, .size = 10 * kGiB, .name = "A"});
        // The first partition ends at 17408 + 10 GiB, so the gap is exactly what the case says,
        // down to the byte.
        const std::string target =
            sim.tool.addPartition(disk, {.offset = 17408 + 10 * kGiB + c.gap, .size = 10 * kGiB, .name = "B"});
        EXPECT_EQ(sim.operations.freeSpace(target), c.expected);
        EXPECT_FALSE(sim.operations.freeSpace(first)) << "first on its disk";
    }
    SimulatedConversion sim;
    // No target at all, or an identifier that is on no disk, counts as no room and does not throw.
    EXPECT_FALSE(sim.operations.freeSpace(std::nullopt));
    EXPECT_FALSE(sim.operations.freeSpace("unknown"));
}

}  // namespace
}  // namespace dravik
