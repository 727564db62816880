// Putting a converted partition back while every original is still on it:
// at every point it may be asked for, after a crash, a second time after a
// cut-off attempt, and refused once the old partition may be gone.
#include <gtest/gtest.h>

#include "GrowErrorText.h"
#include "WholeConversion.h"

namespace dravik {
namespace {

using test::Conversion;
using test::growErrorOf;
using test::SimulatedCrash;
using Args = std::vector<std::string>;

// Matched whole where the job alone is reason enough to refuse, and used as the start of a longer
// text where undo has to find out from the disk that the source is missing.
constexpr const char* kAlreadyGone = "The old section is already gone, so this can only finish";

struct Route {
    const char* name;
    PartitionFormat source;
    std::optional<NewPartitionFormat> target;
    // The test compares the first two words and the word count, never "T" itself. It is there to
    // make the length right: four words for eraseVolume, three for deleteContainer.
    Args removesTarget;  // with "T" for the target partition
};

const Route kRoutes[] = {
    {"Mac OS Extended to exFAT", PartitionFormat::hfs, std::nullopt, {"eraseVolume", "free", "none", "T"}},
    {"APFS to exFAT", PartitionFormat::apfs, std::nullopt, {"eraseVolume", "free", "none", "T"}},
    {"exFAT to Mac OS Extended", PartitionFormat::exfat, NewPartitionFormat::hfs, {"eraseVolume", "free", "none", "T"}},
    {"exFAT to APFS", PartitionFormat::exfat, NewPartitionFormat::apfs, {"apfs", "deleteContainer", "T"}},
};

// Crosses every route with every stopping point, each on a fresh conversion: the run is stopped,
// undo is called, and the partition table, file hashes and mount state must equal what was noted
// before the run.
TEST(ConversionUndo, PutsTheSourceBackAtEveryUndoablePoint) {
    struct Point {
        const char* name;
        std::function<void(Conversion&)> stop;  // ends the run there
        // Decides two expectations: four partitions instead of three before the undo, and one
        // removal instead of none during it.
        bool targetMade;
    };
    const auto stopAfter = [](ConversionStep step) {
        return [step](Conversion& c) {
            c.onSave = [&c, step](const ConversionJob& saved) {
                // Cancelling from inside the save means the step is already recorded as finished
                // when the run next reads the stop.
                if (saved.finished == step) c.cancellation->cancel();
            };
        };
    };
    // The crash point throws at the first save, when the target is already on the disk. Undo must
    // still remove it, so this row expects a target although that save never completed.
    const Point points[] = {
        {"before anything", [](Conversion& c) { c.cancellation->cancel(); }, false},
        {"a crash before the new target was recorded",
         [](Conversion& c) { c.onSave = [](const ConversionJob&) { throw SimulatedCrash{}; }; }, true},
        {"after makeRoom", stopAfter(ConversionStep::makeRoom), true},
        {"after copy", stopAfter(ConversionStep::copy), true},
        {"after verify", stopAfter(ConversionStep::verify), true},
    };
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    for (const Route& route : kRoutes) {
        for (const Point& point : points) {
            SCOPED_TRACE(std::string(route.name) + ", " + point.name);
            Conversion c(sgdisk, route.source, route.target);
            const std::string sourceFolder = c.sim.tool.folderOf(c.job.sourceUUID);
            const auto hashes = test::fileHashes(sourceFolder);
            // Taken before the stop is armed, so it shows the untouched disk that undo has to
            // reproduce.
            const auto table = c.sim.tool.table(c.job.sourceUUID);
            point.stop(c);
            try {
                c.run();
                ADD_FAILURE() << "the run ended";
            } catch (const GrowError&) {
            } catch (const SimulatedCrash&) {
            }
            EXPECT_EQ(c.sim.tool.table(c.job.sourceUUID).size(), point.targetMade ? 4u : 3u);
            const ConversionJob before = c.job;
            // Drops the calls made by the run, so that the removals counted below are undo's own.
            c.sim.tool.clearCalls();
            c.undo();
            EXPECT_EQ(c.job, before) << "undo never saves or changes the job";
            EXPECT_EQ(c.sim.tool.table(c.job.sourceUUID), table);
            EXPECT_EQ(test::fileHashes(c.sim.tool.folderOf(c.job.sourceUUID)), hashes);
            EXPECT_EQ(c.sim.tool.mountOf(c.job.sourceUUID), test::SimulatedDiskTool::Volume::Mount::writable);
            std::size_t removals = 0;
            // Matching the second word and the length keeps other uses of the same verb out of the
            // count; each match adds one.
            for (const Args& verb : c.verbs({route.removesTarget.front()}))
                removals += verb[1] == route.removesTarget[1] && verb.size() == route.removesTarget.size();
            EXPECT_EQ(removals, point.targetMade ? 1u : 0u);
        }
    }
}

// No run comes first, so there is nothing to reverse: undo must pass without growing, erasing,
// resizing or unmounting.
TEST(ConversionUndo, AnExFATSourceNeverFreedOnlyHasItsTableChecked) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    Conversion c(sgdisk, PartitionFormat::exfat, NewPartitionFormat::hfs);
    c.undo();
    EXPECT_TRUE(c.sim.resizing.requests().empty());
    EXPECT_TRUE(c.verbs({"eraseVolume", "resizeVolume", "unmountDisk"}).empty());
}

TEST(ConversionUndo, RefusesWhatItCannotPutBack) {
    struct Case {
        const char* name;
        std::function<void(Conversion&)> arrange;
        std::string error;
    };
    const Case cases[] = {
        {"removal finished", [](Conversion& c) { c.job.finished = ConversionStep::removeOld; }, kAlreadyGone},
        {"finished", [](Conversion& c) { c.job.finished = ConversionStep::finish; }, kAlreadyGone},
        {"originals deleted",
         [](Conversion& c) {
             // An early finished step doesn't help here: once originals are deleted, the flag
             // alone makes undo refuse.
             c.job.finished = ConversionStep::makeRoom;
             c.job.deletedOriginals = true;
         },
         kAlreadyGone},
        {"removal begun",
         [](Conversion& c) {
             // The last finished step is still verify, as after a crash in the middle of the
             // removal, so the flag has to be enough.
             c.job.finished = ConversionStep::verify;
             c.job.removingOld = true;
         },
         kAlreadyGone},
        {"disk unplugged",
         [](Conversion& c) {
             c.job.targetUUID = "NOT-MADE";
             c.sim.tool.unplug(c.disk);
         },
         "The disk isn’t connected. Connect it to put it back"},
        {"source gone, target there",
         [](Conversion& c) {
             // No partition has this UUID, while the target added next is really on the disk. Undo
             // finds the new partition without the old one and points to carrying on.
             c.job.sourceUUID = "GONE";
             c.job.targetUUID = c.sim.tool.addPartition(
                 c.disk, {.offset = 90 * Conversion::kGiB, .size = 5 * Conversion::kGiB, .name = "Converting"});
         },
         std::string(kAlreadyGone) + ". Carry on instead"},
    };
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Conversion c(sgdisk, PartitionFormat::hfs, std::nullopt);
        test.arrange(c);
        c.sim.tool.clearCalls();
        EXPECT_EQ(growErrorOf([&] { c.undo(); }), test.error);
        // Only the cases decided by the job are held to this. The unplugged disk and the missing
        // source can't be noticed without asking the tool.
        if (test.error == kAlreadyGone) { EXPECT_TRUE(c.sim.tool.calls().empty()) << "nothing read from the disk"; }
        EXPECT_TRUE(c.verbs({"eraseVolume", "resizeVolume"}).empty());
    }
}

TEST(ConversionUndo, AskedAgainAfterItWasCutOffItFinishes) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    Conversion c(sgdisk, PartitionFormat::hfs, std::nullopt);
    const auto table = c.sim.tool.table(c.job.sourceUUID);
    c.onSave = [&c](const ConversionJob& saved) {
        if (saved.finished == ConversionStep::copy) c.cancellation->cancel();
    };
    EXPECT_EQ(growErrorOf([&] { c.run(); }), "Cancelled. Nothing was written");
    // Fails one resizeVolume call only, so the first undo breaks off after removing the target and
    // the second one gets through.
    c.sim.tool.failNext({"resizeVolume"}, 1, "The volume couldn’t be resized\n");
    EXPECT_EQ(growErrorOf([&] { c.undo(); }), "The volume couldn’t be resized");
    EXPECT_FALSE(c.sim.tool.partition(*c.job.targetUUID)) << "the target went before the failure";
    c.sim.tool.clearCalls();
    c.undo();
    // With the target already removed, the second attempt must skip that part and still bring the
    // table back.
    EXPECT_TRUE(c.verbs({"eraseVolume"}).empty());
    EXPECT_EQ(c.sim.tool.table(c.job.sourceUUID), table);
}

}  // namespace
}  // namespace dravik
