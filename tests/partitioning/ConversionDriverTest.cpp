// The conversion driver over a simulated disk: both routes from start to
// end, where a carried-on run begins, the stop checks, failures and what
// the source is left as, a copy that changed, and the returned job.
#include <gtest/gtest.h>

#include "FaultFs.h"
#include "GrowErrorText.h"
#include "WholeConversion.h"
#include "partitioning/conversion/FormatConversionEngine.h"

namespace dravik {
namespace {

using test::Conversion;
using test::growErrorOf;
using Mount = test::SimulatedDiskTool::Volume::Mount;
using Args = std::vector<std::string>;
using namespace std::string_literals;

// Expected as the whole error text of each run stopped through its cancellation flag, whichever
// step was saved last, so it shows that the run stopped and not how far it had come.
constexpr const char* kCancelled = "Cancelled. Nothing was written";
constexpr const char* kPassword = "The system asks for your password to change the disk";

// Lists the last finished step at each save, with -1 for a record that has none yet. Repeats are
// kept on purpose: the removal's mark is saved while verify is still the last finished step, so a
// whole run reads 0, 1, 2, 2, 3, 4, 5.
std::vector<int> finishedSteps(const std::vector<ConversionJob>& saves) {
    std::vector<int> steps;
    for (const ConversionJob& job : saves) steps.push_back(job.finished ? rawValue(*job.finished) : -1);
    return steps;
}

// Stops the run once a save records `step` as finished.
void stopAfter(Conversion& c, ConversionStep step) {
    // The step is copied because the parameter is gone by the time the hook runs, while the flag
    // is looked up through c at each save. The hook therefore also cancels a flag put in later, so
    // a test that carries on clears onSave as well as renewing the flag.
    c.onSave = [&c, step](const ConversionJob& saved) {
        if (saved.finished == step) c.cancellation->cancel();
    };
}

// exFAT is on exactly one side of each route, so the resizer is used once per run and the other
// format is resized by a disk command. The checks at the end of the loop split along that line.
TEST(ConversionDriver, ConvertsBothWaysKeepingEveryFile) {
    struct Case {
        const char* name;
        PartitionFormat source;
        std::optional<NewPartitionFormat> target;
        std::string finalName;
        Args growVerb;  // what grows the target, "P" for its partition; empty: the exFAT resizer
    };
    const Case cases[] = {
        {"Mac OS Extended to exFAT", PartitionFormat::hfs, std::nullopt, "Photos 2024", {}},
        {"APFS to exFAT", PartitionFormat::apfs, NewPartitionFormat::exfat, "Photos 2024", {}},
        {"exFAT to Mac OS Extended", PartitionFormat::exfat, NewPartitionFormat::hfs, "Photos 2024 Archive",
         {"resizeVolume", "P", "R"}},
        {"exFAT to APFS", PartitionFormat::exfat, NewPartitionFormat::apfs, "Photos 2024 Archive",
         {"apfs", "resizeContainer", "P", "0"}},
    };
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Conversion c(sgdisk, test.source, test.target);
        // Read before the run because the source partition no longer exists afterwards.
        const auto hashes = test::fileHashes(c.sim.tool.folderOf(c.job.sourceUUID));
        const ConversionJob done = c.run();

        EXPECT_EQ(done.finished, ConversionStep::finish);
        // An assertion and not an expectation, since the checks below dereference the UUID.
        ASSERT_TRUE(done.targetUUID);
        EXPECT_EQ(done.lostDetails, 0);
        EXPECT_EQ(done.lostTags, 0);
        EXPECT_EQ(done.removingOld, true);
        EXPECT_EQ(c.saves.back(), done);
        // Each step saved once, and the removal's mark before its command.
        EXPECT_EQ(finishedSteps(c.saves), (std::vector<int>{0, 1, 2, 2, 3, 4, 5}));
        // One check of the whole disk covers the entire run, even on the routes that show the
        // password notice a second time at the grow step.
        EXPECT_EQ(c.authorizer.checked, (Args{"/dev/disk4"}));
        EXPECT_EQ(c.reports.front(), (ConversionProgress{ConversionStep::makeRoom, std::nullopt, kPassword}));

        // The job still holds the source's UUID after the run, so the lookup must now find nothing
        // under it.
        EXPECT_FALSE(c.sim.tool.partition(c.job.sourceUUID));
        const auto target = c.sim.tool.partition(*done.targetUUID);
        ASSERT_TRUE(target);
        EXPECT_EQ(target->volumes.front().name, test.finalName);
        EXPECT_EQ(test::fileHashes(c.sim.tool.folderOf(*done.targetUUID)), hashes);
        EXPECT_FALSE(std::filesystem::exists(c.movedRecord()));
        // The target spans the source's old place and its own.
        EXPECT_EQ(target->offset, Conversion::kEFIStart + Conversion::kEFISize);
        EXPECT_EQ(target->size, 60 * Conversion::kGiB);

        // Decides which request the resizer must have had: an exFAT source has its front shrunk to
        // make room, an exFAT target is grown at the end.
        const bool fromExFAT = test.source == PartitionFormat::exfat;
        EXPECT_EQ(c.sim.resizing.requests().size(), 1u);  // shrinkFront or grow
        EXPECT_EQ(c.sim.resizing.requests().front().starts_with(fromExFAT ? "shrinkFront" : "grow"), true);
        // Compares whole reports, so only a grow report with no fraction and exactly the password
        // text counts. It must appear once when the target is exFAT and not at all when the source
        // is.
        const bool growAsked = std::count(c.reports.begin(), c.reports.end(),
                                          ConversionProgress{ConversionStep::grow, std::nullopt, kPassword}) == 1;
        EXPECT_EQ(growAsked, !fromExFAT);
        if (!test.growVerb.empty()) {
            Args expected = test.growVerb;
            // The device can only be filled in now, as the target gets its UUID during the run.
            // Only an argument that is exactly "P" is replaced, so "R" and "0" stay as written.
            std::replace(expected.begin(), expected.end(), std::string("P"), c.sim.tool.deviceOf(*done.targetUUID));
            // The first word narrows the calls, then the count compares the full argument list:
            // another command with the same first word does no harm, but a second identical grow
            // fails the test.
            const auto grows = c.verbs({test.growVerb.front()});
            EXPECT_EQ(std::count(grows.begin(), grows.end(), expected), 1);
        }
    }
}

TEST(ConversionDriver, InRoundsMovesTheOriginalsRoundByRound) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    Conversion c(sgdisk, PartitionFormat::hfs, std::nullopt);
    c.targetRoom = 312'000;  // the 300,000-byte file alone fits
    c.job.inRounds = true;
    // Taken up front because the rounds delete originals while the conversion is still going on.
    const auto hashes = test::fileHashes(c.sim.tool.folderOf(c.job.sourceUUID));
    const ConversionJob done = c.run();
    EXPECT_EQ(done.finished, ConversionStep::finish);
    EXPECT_EQ(done.deletedOriginals, true);
    EXPECT_EQ(done.lostDetails, 0);
    EXPECT_EQ(test::fileHashes(c.sim.tool.folderOf(*done.targetUUID)), hashes);
    EXPECT_FALSE(std::filesystem::exists(c.movedRecord()));
    bool round = false;
    // The detail may be absent, so it is tested before its text is read. One report with this
    // prefix is enough to show that the copy really went in rounds.
    for (const ConversionProgress& p : c.reports) round = round || (p.detail && p.detail->starts_with("Round 1 · "));
    EXPECT_TRUE(round);
}

// Drives the engine directly, with a save that fails at the copy step. The error must reach the
// caller unchanged, and undoing from the last record must bring back the partition table as it was
// before makeRoom.
TEST(ConversionDriver, TheEngineRunsAndUndoesThroughItsServices) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    Conversion c(sgdisk, PartitionFormat::hfs, std::nullopt);
    const auto table = c.sim.tool.table(c.job.sourceUUID);
    FormatConversionEngine engine(c.operations.services());
    std::vector<ConversionJob> saved;
    const auto save = [&saved](const ConversionJob& job) {
        // Recorded before the throw, so the list holds makeRoom and copy, two records, and the
        // undo below starts from the copy record.
        saved.push_back(job);
        if (job.finished == ConversionStep::copy) throw GrowError("Dravik couldn’t save its progress, so it stopped.");
    };
    EXPECT_EQ(growErrorOf([&] { engine.run(c.job, c.authorizer, c.snapshots, c.cancellation, save, {}); }),
              "Dravik couldn’t save its progress, so it stopped.");
    ASSERT_EQ(saved.size(), 2u);
    engine.undo(saved.back(), c.authorizer, c.snapshots);
    EXPECT_EQ(c.sim.tool.table(c.job.sourceUUID), table);
}

TEST(ConversionDriver, AOnePassCopyCountsOnlyOnceTheTargetIsFlushed) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    Conversion c(sgdisk, PartitionFormat::hfs, std::nullopt);
    // Leaves a target partition that exists but holds no finished copy, which gives the next run a
    // known folder to fail on.
    stopAfter(c, ConversionStep::makeRoom);
    EXPECT_EQ(growErrorOf([&] { c.run(); }), kCancelled);
    const std::string target = c.operations.mount(c.sim.tool.deviceOf(*c.job.targetUUID));
    c.cancellation = ConversionCancellation::make();
    c.onSave = nullptr;
    {
        // The inner scope limits the failure to one run; the last run of the test has to flush the
        // same target successfully.
        test::FaultFs faults;
        faults.fail(fault::Operation::sync, target, EIO);
        EXPECT_EQ(growErrorOf([&] { c.run(); }), "Couldn’t save " + target + ": Input/output error");
    }
    // The step must not be recorded as finished when the flush fails, so the next run starts again
    // at copy.
    EXPECT_EQ(c.job.finished, ConversionStep::makeRoom);
    EXPECT_EQ(c.run().finished, ConversionStep::finish);
}

TEST(ConversionDriver, AFinishedJobOnlyLosesItsMovedFilesRecord) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    Conversion c(sgdisk, PartitionFormat::hfs, std::nullopt);
    c.job.finished = ConversionStep::finish;
    // The path handed to the tree is relative, so the snapshots folder and its slash are cut off
    // the full path. The s suffix keeps the closing zero byte: the content is five bytes, where a
    // plain literal would end after "/a".
    c.sim.tree.writeFile("snapshots/" + c.movedRecord().substr(c.snapshots.size() + 1), "1 /a\0"s);
    // Proves the record lies where the driver looks for it; otherwise its absence after the run
    // would mean nothing.
    ASSERT_TRUE(std::filesystem::exists(c.movedRecord()));
    const ConversionJob before = c.job;
    EXPECT_EQ(c.run(), before);
    EXPECT_FALSE(std::filesystem::exists(c.movedRecord()));
    EXPECT_TRUE(c.sim.tool.calls().empty());
    EXPECT_TRUE(c.saves.empty());
    EXPECT_TRUE(c.reports.empty());
}

TEST(ConversionDriver, ARefusedPasswordEndsANewRunBeforeAnyStep) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    Conversion c(sgdisk, PartitionFormat::hfs, std::nullopt);
    c.authorizer.refuse = true;
    const auto table = c.sim.tool.table(c.job.sourceUUID);
    EXPECT_EQ(growErrorOf([&] { c.run(); }), DiskAuthorizer::kNotAllowed);
    // With no record saved there is nothing to carry on from, which fits a disk whose table and
    // mount are unchanged.
    EXPECT_TRUE(c.saves.empty());
    EXPECT_EQ(c.sim.tool.table(c.job.sourceUUID), table);
    EXPECT_EQ(c.sim.tool.mountOf(c.job.sourceUUID), Mount::writable);
}

TEST(ConversionDriver, StopsOnlyWhereItMay) {
    struct Case {
        const char* name;
        ConversionStep stoppedAfter;
        ConversionStep lastReported;  // the last step shown before the stop
    };
    const Case cases[] = {
        // Before copy and verify the driver stops before the step shows.
        {"before copy", ConversionStep::makeRoom, ConversionStep::makeRoom},
        {"before verify", ConversionStep::copy, ConversionStep::copy},
        // Not before removeOld: the step checks the copy, then stops itself
        // before its mark is saved.
        {"in removeOld", ConversionStep::verify, ConversionStep::removeOld},
        // The step shows, then its disk change refuses to begin.
        {"before grow", ConversionStep::removeOld, ConversionStep::grow},
        {"before finish", ConversionStep::grow, ConversionStep::finish},
    };
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Conversion c(sgdisk, PartitionFormat::hfs, std::nullopt);
        stopAfter(c, test.stoppedAfter);
        EXPECT_EQ(growErrorOf([&] { c.run(); }), kCancelled);
        EXPECT_EQ(c.job.finished, test.stoppedAfter);
        EXPECT_EQ(c.reports.back().step, test.lastReported);
        // The flag must not be left saying that a disk change is under way once the run has ended.
        EXPECT_FALSE(c.cancellation->diskChanging());
        // Relies on the steps being declared in running order. From removeOld on the source
        // partition is gone, so its mount can't be asked for.
        if (test.stoppedAfter <= ConversionStep::verify) {
            EXPECT_EQ(c.sim.tool.mountOf(c.job.sourceUUID), Mount::writable) << "the source is writable again";
            EXPECT_NE(c.job.removingOld, true);
        }
        // Carried on with a new flag, it ends.
        c.cancellation = ConversionCancellation::make();
        // Needed above all for the stop after verify: the removal's mark is saved with verify
        // still the last finished step, so the old hook would cancel the new flag too.
        c.onSave = nullptr;
        EXPECT_EQ(c.run().finished, ConversionStep::finish);
    }
}

TEST(ConversionDriver, ACarriedOnRemovalChecksTheCopyAgain) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    Conversion c(sgdisk, PartitionFormat::apfs, std::nullopt);
    stopAfter(c, ConversionStep::verify);
    EXPECT_EQ(growErrorOf([&] { c.run(); }), kCancelled);
    c.cancellation = ConversionCancellation::make();
    c.onSave = nullptr;
    // Drops the first run's reports, whose own verify step would otherwise be mixed into the
    // sequence below.
    c.reports.clear();
    EXPECT_EQ(c.run().finished, ConversionStep::finish);
    std::vector<ConversionStep> shown;
    // Reduces the reports to the order of steps: those with a fraction and those with other
    // details, such as the password notice, are left out, and neighbours of the same step count
    // once. A step that is returned to still appears twice, as removeOld does here around the
    // repeated verify.
    for (const ConversionProgress& p : c.reports)
        if (!p.fraction && (!p.detail || p.detail->starts_with("Making sure")))
            if (shown.empty() || shown.back() != p.step) shown.push_back(p.step);
    EXPECT_EQ(shown, (std::vector<ConversionStep>{ConversionStep::removeOld, ConversionStep::verify,
                                                  ConversionStep::removeOld, ConversionStep::grow,
                                                  ConversionStep::finish}));
}

TEST(ConversionDriver, ACopyThatDiffersIsCopiedAgainFromTheCopyStep) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    Conversion c(sgdisk, PartitionFormat::hfs, std::nullopt);
    stopAfter(c, ConversionStep::copy);
    EXPECT_EQ(growErrorOf([&] { c.run(); }), kCancelled);
    const std::string target = c.sim.tool.folderOf(*c.job.targetUUID);
    // Changes the copy and leaves the source alone, so the next run, which begins at verify, has
    // exactly one item that differs.
    test::writeInto(target, "/Trips/c.mov", "broken");
    c.cancellation = ConversionCancellation::make();
    c.onSave = nullptr;
    EXPECT_EQ(growErrorOf([&] { c.run(); }),
              "1 item changed or didn’t copy correctly, such as /Trips/c.mov. Nothing was removed. Carry on to copy it "
              "again");
    // The record moves back from copy to makeRoom, which is what makes the next run copy again and
    // not merely repeat the check.
    EXPECT_EQ(c.job.finished, ConversionStep::makeRoom);
    EXPECT_FALSE(std::filesystem::exists(c.sim.tool.folderOf(*c.job.targetUUID) + "/Trips/c.mov"));
    EXPECT_EQ(c.sim.tool.mountOf(c.job.sourceUUID), Mount::writable);
    const auto hashes = test::fileHashes(c.sim.tool.folderOf(c.job.sourceUUID));
    EXPECT_EQ(c.run().finished, ConversionStep::finish);
    EXPECT_EQ(test::fileHashes(c.sim.tool.folderOf(*c.job.targetUUID)), hashes);
}

TEST(ConversionDriver, ASourceChangedAfterTheCheckIsCopiedAgain) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    Conversion c(sgdisk, PartitionFormat::hfs, std::nullopt);
    c.onSave = [&c](const ConversionJob& saved) {
        // Verify is the last finished step in two saves, its own and the removal's mark. The
        // second condition picks the first of them, so the new file arrives after the check but
        // before the mark.
        if (saved.finished == ConversionStep::verify && saved.removingOld != true)
            test::writeInto(c.sim.tool.folderOf(c.job.sourceUUID), "/new.txt", "late");
    };
    EXPECT_EQ(growErrorOf([&] { c.run(); }),
              "Files on Photos 2024 Archive changed after the check. Nothing was removed. Carry on to copy them again");
    // Goes back two steps, from verify to makeRoom, so that the late file is both copied and
    // checked.
    EXPECT_EQ(c.job.finished, ConversionStep::makeRoom);
    EXPECT_NE(c.job.removingOld, true);
    EXPECT_TRUE(c.sim.tool.partition(c.job.sourceUUID));
    EXPECT_EQ(c.sim.tool.mountOf(c.job.sourceUUID), Mount::writable);
    // Left in place, the hook would write to the source again after the next verify.
    c.onSave = nullptr;
    EXPECT_EQ(c.run().finished, ConversionStep::finish);
    EXPECT_EQ(test::fileHashes(c.sim.tool.folderOf(*c.job.targetUUID)).count("/new.txt"), 1u);
}

TEST(ConversionDriver, FailuresLeaveTheSourceWritableOnlyWhileItHoldsTheOriginals) {
    DRAVIK_REQUIRE_TOOL(sgdisk, "sgdisk");
    {
        SCOPED_TRACE("a failing copy");
        Conversion c(sgdisk, PartitionFormat::hfs, std::nullopt);
        stopAfter(c, ConversionStep::makeRoom);
        EXPECT_EQ(growErrorOf([&] { c.run(); }), kCancelled);
        // The source as a check leaves it, the target unmounted and refusing.
        const std::string source = c.sim.tool.volumeDeviceOf(c.job.sourceUUID);
        const std::string target = c.sim.tool.volumeDeviceOf(*c.job.targetUUID);
        // The order matters: the source is unmounted before it is mounted read-only, and the
        // target is left unmounted so that the run has to issue the mount that is set to fail.
        for (const Args& verb : {Args{"unmount", source}, Args{"mount", "readOnly", source}, Args{"unmount", target}})
            ASSERT_EQ(c.sim.tool.run("/usr/sbin/diskutil", verb, std::nullopt).status, 0);
        c.sim.tool.failNext({"mount", target}, 1, "Volume on " + target + " failed to mount\n", 10);
        c.cancellation = ConversionCancellation::make();
        c.onSave = nullptr;
        // The command's own output becomes the error text, without its trailing line break.
        EXPECT_EQ(growErrorOf([&] { c.run(); }), "Volume on " + target + " failed to mount");
        EXPECT_EQ(c.job.finished, ConversionStep::makeRoom);
        EXPECT_EQ(c.sim.tool.mountOf(c.job.sourceUUID), Mount::writable);
    }
    {
        SCOPED_TRACE("a failing grow");
        Conversion c(sgdisk, PartitionFormat::hfs, std::nullopt);
        stopAfter(c, ConversionStep::removeOld);
        EXPECT_EQ(growErrorOf([&] { c.run(); }), kCancelled);
        c.sim.resizing.fail("The exFAT volume couldn’t be moved");
        c.cancellation = ConversionCancellation::make();
        c.onSave = nullptr;
        // Forgets the first run's commands, so the check for mounts below sees only the run that
        // fails.
        c.sim.tool.clearCalls();
        EXPECT_EQ(growErrorOf([&] { c.run(); }), "The exFAT volume couldn’t be moved");
        EXPECT_EQ(c.job.finished, ConversionStep::removeOld);
        // After removeOld the source is gone, so the failure path must not try to make it writable
        // again, and no other mount is touched either.
        EXPECT_TRUE(c.verbs({"mount", "unmount"}).empty());
        EXPECT_FALSE(c.cancellation->diskChanging());
    }
}

}  // namespace
}  // namespace dravik
