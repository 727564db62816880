/*
 * Runs the disk speed test end to end and checks its timing, progress reports, errors and what it
 * leaves on disk. Each run takes a path, a configuration, a cancellation and a report callback,
 * and some also get pointers to fake files and a fake stopwatch. With both fakes, the transfer
 * hook moves the clock, so the length of a phase follows from the bytes transferred and not from
 * the machine. The other runs work on real files in a temporary tree. A run ends in one of three
 * ways that the tests tell apart: a result, an empty result after a cancel, or a thrown
 * SpeedTestError.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <vector>

#include "Environment.h"
#include "FaultyUncachedFiles.h"
#include "MountNamespace.h"
#include "QuickConfiguration.h"
#include "TempTree.h"
#include "health/SpeedTestRunner.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

constexpr std::int64_t kMiB = 1'048'576;

// Returned by value, so a test can change single fields of its own copy without touching the
// others.
SpeedTestConfiguration small() { return test::quickConfiguration(); }

// For tests that look only at the outcome of a run and not at its progress.
void ignore(const SpeedTestProgress&) {}

TEST(SpeedTestConfiguration, StandardFollowsTheAvailableSpace) {
    // One byte short of 768 MiB, the least space for which there is a configuration. A negative
    // amount is refused the same way and does not throw.
    EXPECT_EQ(SpeedTestConfiguration::standard(805'306'367), std::nullopt);
    EXPECT_EQ(SpeedTestConfiguration::standard(-1), std::nullopt);
    const auto least = SpeedTestConfiguration::standard(805'306'368);
    ASSERT_TRUE(least);
    // At exactly 768 MiB the file takes 256 MiB and leaves 512 MiB, which is 8 MiB, or one
    // sequential block, above the minimum free space of 504 MiB.
    EXPECT_EQ(*least, (SpeedTestConfiguration{.fileSize = 268'435'456,
                                              .sequentialBlock = 8'388'608,
                                              .randomBlock = 4096,
                                              .sequentialDuration = 4.0,
                                              .randomDuration = 3.0,
                                              .minimumWrite = 268'435'456,
                                              .longestWrite = 20.0,
                                              .minimumFree = 528'482'304}));
    // One byte less than a further whole MiB adds nothing to the file size, so the size is rounded
    // down.
    EXPECT_EQ(SpeedTestConfiguration::standard(805'306'368 + kMiB - 1)->fileSize, 268'435'456);  // whole MiB
    // 1536 MiB gives a 1024 MiB file, again 512 MiB less than the space available. That is also
    // the cap: the largest possible amount of space gives the same size.
    EXPECT_EQ(SpeedTestConfiguration::standard(1'610'612'736)->fileSize, 1'073'741'824);
    EXPECT_EQ(SpeedTestConfiguration::standard(INT64_MAX)->fileSize, 1'073'741'824);
}

struct Reported {
    // The fake stopwatch's reading when the report came, so differences between two reports are
    // simulated seconds.
    double at;
    SpeedTestProgress progress;
};

// A run with simulated transfers: every transfer moves the fake stopwatch
// by the time the test gives per byte.
struct TimedRun {
    test::TempTree tree;
    test::FakeStopwatch stopwatch;
    test::FaultyUncachedFiles files;
    std::vector<Reported> reports;

    // The hook captures this, so a TimedRun must stay where it was built: a copy or a moved object
    // would still advance the stopwatch of the first one. Both rates are seconds per MiB, so a
    // lower number means a faster disk; 0.005 stands for 200 MiB/s.
    TimedRun(double writeSecondsPerMiB, double readSecondsPerMiB) {
        files.simulateTransfers = true;
        files.onTransfer = [this, writeSecondsPerMiB, readSecondsPerMiB](bool isWrite, std::int64_t, std::size_t size) {
            // The time is in proportion to the size: at 0.005 s per MiB an 8 MiB block costs 0.04
            // s and a 4096 byte block about 0.00002 s.
            stopwatch.advance((isWrite ? writeSecondsPerMiB : readSecondsPerMiB) * static_cast<double>(size) / kMiB);
        };
    }

    // Reports are appended and not cleared, and startOf and endOf return the first match, so each
    // TimedRun is meant for a single run.
    std::optional<SpeedTestResult> run(const SpeedTestConfiguration& configuration) {
        DiskScanCancellation cancellation;
        return SpeedTestRunner::run(
            tree.path("Dravik Speed Test"), configuration, cancellation,
            [this](const SpeedTestProgress& p) { reports.push_back({stopwatch.seconds(), p}); },
            {.files = &files, .stopwatch = &stopwatch});
    }

    // When the report that closes `step` came.
    double endOf(SpeedTestStep step) const {
        // The exact comparison with 1.0 is intended: only the closing report of a phase carries
        // that fraction. A result of -1 means that no such report came.
        for (const auto& r : reports)
            if (r.progress.step == step && r.progress.fraction == 1.0) return r.at;
        return -1;
    }
    // The counterpart of endOf: looks for the report with fraction 0 that opens the step.
    double startOf(SpeedTestStep step) const {
        for (const auto& r : reports)
            if (r.progress.step == step && r.progress.fraction == 0.0) return r.at;
        return -1;
    }
};

TEST(SpeedTestRunner, FastWriteEndsAtItsLeastTimeOnceEnoughIsWrittenAndWrapsAtTheFileSize) {
    TimedRun run(/*write*/ 0.005, /*read*/ 0.002);  // 200 MiB/s: 256 MiB in 1.3 s
    const auto configuration = *SpeedTestConfiguration::standard(805'306'368);  // a 256 MiB file
    ASSERT_TRUE(run.run(configuration));

    const double start = run.startOf(SpeedTestStep::sequentialWrite);
    // Each write costs 0.04 s. The 256 MiB minimum is reached after 32 writes, at 1.28 s, so it is
    // the 4 s duration that ends the phase, after about 100 writes. The tolerance is one write
    // plus a little for rounding.
    EXPECT_NEAR(run.endOf(SpeedTestStep::sequentialWrite) - start, 4.0, 0.045);  // within one 8 MiB write
    EXPECT_GE(run.endOf(SpeedTestStep::sequentialWrite) - start, 4.0);
    EXPECT_EQ(run.files.counts().largestWriteEnd, 268'435'456);  // never beyond the file size
    // About 800 MiB pass through a 256 MiB file, so the write position has to return to the start
    // several times.
    EXPECT_GT(run.files.counts().wraps, 0);
    // Counted over the whole run, which has a sequential and a random write phase.
    EXPECT_EQ(run.files.counts().flushes, 2);
}

TEST(SpeedTestRunner, SlowWriteEndsAtItsLongestTimeWithWhatItWrote) {
    TimedRun run(/*write*/ 0.125, /*read*/ 0.002);  // 8 MiB/s: 160 MiB in 20 s
    // 2 GiB of free space gives the largest file, 1 GiB. The 160 MiB written in 20 s stay far
    // below it, which is why no wrap is expected.
    auto configuration = *SpeedTestConfiguration::standard(2 * 1'073'741'824LL);
    ASSERT_TRUE(run.run(configuration));
    const double start = run.startOf(SpeedTestStep::sequentialWrite);
    EXPECT_GE(run.endOf(SpeedTestStep::sequentialWrite) - start, 20.0);
    // The time limit does not cut a transfer short. A write begun just before 20 s still
    // completes, so the phase may last up to 21 s.
    EXPECT_LT(run.endOf(SpeedTestStep::sequentialWrite) - start, 21.0 + 1e-9);  // one 8 MiB write is 1 s
    EXPECT_EQ(run.files.counts().wraps, 0);
}

TEST(SpeedTestRunner, PhasesLastTheirDurationsAndReportAtMostTenTimesASecond) {
    TimedRun run(/*write*/ 0.005, /*read*/ 0.002);
    const auto configuration = *SpeedTestConfiguration::standard(805'306'368);
    const auto result = run.run(configuration);
    ASSERT_TRUE(result);

    struct Phase {
        SpeedTestStep step;
        double duration;
        // The most a phase may overrun its duration. A sequential read of 8 MiB at 0.002 s per MiB
        // takes 0.016 s; for the random phases 0.0001 s is a generous bound, since 4096 bytes take
        // at most about 0.00002 s here.
        double oneTransfer;
    };
    const Phase phases[] = {{SpeedTestStep::sequentialRead, 4.0, 0.016},
                            {SpeedTestStep::randomRead, 3.0, 0.0001},
                            {SpeedTestStep::randomWrite, 3.0, 0.0001}};
    for (const Phase& phase : phases) {
        const double length = run.endOf(phase.step) - run.startOf(phase.step);
        EXPECT_GE(length, phase.duration) << static_cast<int>(phase.step);
        EXPECT_LE(length, phase.duration + phase.oneTransfer) << static_cast<int>(phase.step);
    }

    // Each phase opens with 0 and closes with 1; between them, reports come
    // at least 0.1 s apart; a finished phase's speed is carried on.
    std::map<SpeedTestStep, double> measured;
    std::optional<Reported> previous;
    for (const auto& r : run.reports) {
        const auto& p = r.progress;
        // Has to come before the comparison below: the report that closes a phase already lists
        // that phase's own speed among the measured ones.
        if (p.fraction == 1.0) measured[p.step] = p.bytesPerSecond;
        EXPECT_EQ(p.measured, measured);
        // Opening and closing reports are exempt from the spacing, because a phase may end right
        // after an intermediate report.
        if (p.fraction > 0 && p.fraction < 1.0) {
            ASSERT_TRUE(previous);
            // The previous report may be the one that opened the phase, so the first intermediate
            // report also waits 0.1 s. The small allowance absorbs rounding from adding up many
            // tiny steps.
            EXPECT_GE(r.at - previous->at, 0.1 - 1e-9);
            EXPECT_EQ(p.step, previous->progress.step);
        }
        previous = r;
    }
    EXPECT_EQ(measured.size(), 4u);
    EXPECT_EQ(result->sequentialWrite, measured[SpeedTestStep::sequentialWrite]);
    EXPECT_EQ(result->sequentialRead, measured[SpeedTestStep::sequentialRead]);
    EXPECT_EQ(result->randomRead, measured[SpeedTestStep::randomRead]);
    EXPECT_EQ(result->randomWrite, measured[SpeedTestStep::randomWrite]);
    // 0.002 s per MiB is 500 MiB/s.
    EXPECT_NEAR(result->sequentialRead, 500.0 * kMiB, 1.0 * kMiB);
    EXPECT_FALSE(pathExistsNoFollow(run.tree.path("Dravik Speed Test")));
}

TEST(SpeedTestRunner, RealRunGivesFourSpeedsAndLeavesNoFile) {
    test::TempTree tree;
    const std::string path = tree.path("Dravik Speed Test");
    DiskScanCancellation cancellation;
    std::vector<SpeedTestProgress> reports;
    // No fakes are passed, so real transfers on a real clock are measured. The speeds depend on
    // the machine and can only be checked to be above zero.
    const auto result = SpeedTestRunner::run(path, small(), cancellation,
                                             [&](const SpeedTestProgress& p) { reports.push_back(p); });
    ASSERT_TRUE(result);
    EXPECT_GT(result->sequentialWrite, 0);
    EXPECT_GT(result->sequentialRead, 0);
    EXPECT_GT(result->randomRead, 0);
    EXPECT_GT(result->randomWrite, 0);
    EXPECT_LE(std::abs(result->date.timeIntervalSince(Date::now())), 60);
    EXPECT_FALSE(pathExistsNoFollow(path));
    ASSERT_FALSE(reports.empty());
    // The first report is a default-constructed progress, sent before anything has been measured.
    EXPECT_EQ(reports.front(), SpeedTestProgress{});
}

TEST(SpeedTestRunner, ItemsItDidNotMakeKeepTheNameAndStayUntouched) {
    struct Case {
        const char* name;
        // Puts the item in place. It gets the path as well as the tree, because chown needs the
        // full path.
        std::function<void(const test::TempTree&, const std::string&)> make;
    };
    const Case cases[] = {
        {"folder", [](const test::TempTree& t, const std::string&) { t.makeDir("Dravik Speed Test"); }},
        {"symbolic link",
         [](const test::TempTree& t, const std::string&) { t.symlink(t.writeFile("target", "x"), "Dravik Speed Test"); }},
        {"dangling symbolic link",
         [](const test::TempTree& t, const std::string&) { t.symlink(t.path("nowhere"), "Dravik Speed Test"); }},
        {"FIFO", [](const test::TempTree& t, const std::string&) { t.makeFifo("Dravik Speed Test"); }},
        {"hard-linked file",
         [](const test::TempTree& t, const std::string&) {
             // A regular file of the same user, which only its second link sets apart from an
             // earlier test file.
             t.writeFile("Dravik Speed Test", "mine");
             t.hardLink("Dravik Speed Test", "other name");
         }},
        {"another user's file",
         [](const test::TempTree& t, const std::string& path) {
             t.writeFile("Dravik Speed Test", "theirs");
             // A group of -1 leaves the group as it is, so only the owner changes.
             ASSERT_EQ(::chown(path.c_str(), getuid() + 1, static_cast<gid_t>(-1)), 0) << "needs root";
         }},
    };
    for (const Case& c : cases) {
        // Giving a file to another user takes root, so without it this one case is left out and
        // the others still run.
        if (std::string(c.name) == "another user's file" && geteuid() != 0) continue;
        test::TempTree tree;
        const std::string path = tree.path("Dravik Speed Test");
        c.make(tree, path);
        // Describes the item itself and not a link's target; otherwise the dangling link would
        // have nothing to compare.
        const auto before = statNoFollow(path);
        ASSERT_TRUE(before) << c.name;
        DiskScanCancellation cancellation;
        try {
            SpeedTestRunner::run(path, small(), cancellation, ignore);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const SpeedTestError& e) {
            EXPECT_EQ(e, SpeedTestError::nameTaken()) << c.name;
        }
        // Cleaning up separately must come to the same verdict as the run and leave the item
        // alone.
        EXPECT_EQ(SpeedTestRunner::removeLeftover(path), SpeedTestRunner::Leftover::foreign) << c.name;
        const auto after = statNoFollow(path);
        ASSERT_TRUE(after) << c.name;
        // The same inode shows that the item was not deleted and made again under the same name.
        EXPECT_EQ(after->inode, before->inode) << c.name;
        EXPECT_EQ(after->type, before->type) << c.name;
        EXPECT_EQ(after->size, before->size) << c.name;
    }
}

TEST(SpeedTestRunner, AnEarlierTestFileIsRemovedAndTheRunGoesOn) {
    test::TempTree tree;
    // A plain file of the same user with a single link counts as a leftover, whatever it contains.
    const std::string path = tree.writeFile("Dravik Speed Test", "left by a crash");
    DiskScanCancellation cancellation;
    EXPECT_TRUE(SpeedTestRunner::run(path, small(), cancellation, ignore));
    EXPECT_FALSE(pathExistsNoFollow(path));
    EXPECT_EQ(SpeedTestRunner::removeLeftover(path), SpeedTestRunner::Leftover::absent);
    tree.writeFile("Dravik Speed Test", "again");
    EXPECT_EQ(SpeedTestRunner::removeLeftover(path), SpeedTestRunner::Leftover::removed);
}

TEST(SpeedTestRunner, AnItemRenamedOverTheFileDuringTheRunSurvives) {
    test::TempTree tree;
    const std::string path = tree.path("Dravik Speed Test");
    const std::string other = tree.writeFile("replacement", "someone else's");
    DiskScanCancellation cancellation;
    bool replaced = false;
    // The run still gives a result after the swap, so it does not depend on the name once the file
    // is open. The cleanup must not simply delete whatever has the name at the end, or it would
    // remove the replacement.
    EXPECT_TRUE(SpeedTestRunner::run(path, small(), cancellation, [&](const SpeedTestProgress& p) {
        // Several reports can come for this step, and a second rename would fail because its
        // source is gone.
        if (!replaced && p.step == SpeedTestStep::randomRead) {
            ASSERT_EQ(std::rename(other.c_str(), path.c_str()), 0);
            replaced = true;
        }
    }));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(readRegularFile(path, 100), "someone else's");
}

TEST(SpeedTestRunner, CancellingInAnyPhaseGivesNoResultNoErrorAndNoFile) {
    for (const SpeedTestStep step : kSpeedTestSteps) {
        test::TempTree tree;
        const std::string path = tree.path("Dravik Speed Test");
        DiskScanCancellation cancellation;
        auto configuration = small();
        configuration.sequentialDuration = configuration.randomDuration = 3600;  // only the cancel ends it
        configuration.longestWrite = 3600;
        // Out of reach, so the write phase can end only by its longest time or by a cancel.
        configuration.minimumWrite = INT64_MAX;
        if (step != SpeedTestStep::sequentialWrite) {
            // The phases before the one under test end on a fake stopwatch.
            test::FakeStopwatch stopwatch;
            test::FaultyUncachedFiles files;
            files.onTransfer = [&](bool, std::int64_t, std::size_t) {
                // Nine transfers of 400 s make up the 3600 s of a phase, so the earlier phases end
                // quickly. After the cancel the clock stands still, so the phase under test cannot
                // run out of time and hide a cancel that was ignored.
                if (!cancellation.isCancelled()) stopwatch.advance(400);
            };
            bool sawStep = false;
            const auto result = SpeedTestRunner::run(
                path, configuration, cancellation,
                [&](const SpeedTestProgress& p) {
                    // Cancels at the opening report of the phase.
                    if (p.step == step && p.fraction == 0) {
                        sawStep = true;
                        cancellation.cancel();
                    }
                },
                {.files = &files, .stopwatch = &stopwatch});
            EXPECT_TRUE(sawStep);
            EXPECT_FALSE(result) << static_cast<int>(step);
        } else {
            // The sequential write comes first and needs no earlier phase to pass, so the real
            // clock will do: the cancel comes during the third transfer, long before 3600 s are
            // over.
            int writes = 0;
            test::FaultyUncachedFiles files;
            files.onTransfer = [&](bool, std::int64_t, std::size_t) {
                if (++writes == 3) cancellation.cancel();
            };
            EXPECT_FALSE(SpeedTestRunner::run(path, configuration, cancellation, ignore, {.files = &files}));
            EXPECT_EQ(files.counts().writes, 3);  // stopped before the next transfer
        }
        EXPECT_FALSE(pathExistsNoFollow(path)) << static_cast<int>(step);
    }
}

TEST(SpeedTestRunner, FailuresEndTheRunWithTheirErrorAndRemoveTheFile) {
    using Fault = test::FaultyUncachedFiles::Fault;
    struct Case {
        const char* name;
        std::function<void(test::FaultyUncachedFiles&)> arrange;
        std::optional<SpeedTestError> expected;  // none: the run completes
    };
    // Two rules stand out. A transfer that moves nothing without an error code is reported as EIO,
    // so it cannot loop forever, and an interrupted one is tried again, so the run completes. A
    // full disk gives the same error whether creating or writing finds it.
    const Case cases[] = {
        {"free space below the minimum", [](auto& f) { f.available = 0; }, SpeedTestError::notEnoughSpace()},
        {"write fails", [](auto& f) { f.writeFault = Fault{2, {-1, EIO}}; }, SpeedTestError::failed(EIO)},
        {"write finds the disk full", [](auto& f) { f.writeFault = Fault{1, {-1, ENOSPC}}; },
         SpeedTestError::notEnoughSpace()},
        {"write moves nothing", [](auto& f) { f.writeFault = Fault{1, {0, 0}}; }, SpeedTestError::failed(EIO)},
        {"write moves nothing on a full disk", [](auto& f) { f.writeFault = Fault{1, {0, ENOSPC}}; },
         SpeedTestError::notEnoughSpace()},
        {"write interrupted", [](auto& f) { f.writeFault = Fault{1, {-1, EINTR}}; }, std::nullopt},
        {"read fails", [](auto& f) { f.readFault = Fault{3, {-1, ENXIO}}; }, SpeedTestError::failed(ENXIO)},
        {"read moves nothing", [](auto& f) { f.readFault = Fault{1, {0, 0}}; }, SpeedTestError::failed(EIO)},
        {"read interrupted", [](auto& f) { f.readFault = Fault{1, {-1, EINTR}}; }, std::nullopt},
        {"flush fails", [](auto& f) { f.flushError = EIO; }, SpeedTestError::failed(EIO)},
        {"create refused", [](auto& f) { f.createError = EACCES; }, SpeedTestError::cannotWrite(EACCES)},
        {"create finds the disk full", [](auto& f) { f.createError = ENOSPC; }, SpeedTestError::notEnoughSpace()},
        {"create finds an item", [](auto& f) { f.createError = EEXIST; }, SpeedTestError::nameTaken()},
        {"create finds a link", [](auto& f) { f.createError = ELOOP; }, SpeedTestError::nameTaken()},
    };
    for (const Case& c : cases) {
        test::TempTree tree;
        const std::string path = tree.path("Dravik Speed Test");
        test::FaultyUncachedFiles files;
        c.arrange(files);
        DiskScanCancellation cancellation;
        auto configuration = small();
        // Low enough for a real disk to pass, while the case with 0 bytes available still falls
        // below it.
        configuration.minimumFree = 1;
        try {
            const auto result = SpeedTestRunner::run(path, configuration, cancellation, ignore, {.files = &files});
            EXPECT_FALSE(c.expected) << c.name << ": no error";
            EXPECT_TRUE(result) << c.name;
        } catch (const SpeedTestError& e) {
            // Checked before expected is dereferenced; it also catches an error in a case that
            // should complete.
            ASSERT_TRUE(c.expected) << c.name << ": " << e.what();
            EXPECT_EQ(e, *c.expected) << c.name << ": " << e.what();
        }
        EXPECT_FALSE(pathExistsNoFollow(path)) << c.name;
    }
}

TEST(SpeedTestRunner, MinimumFreeAboveTheRealFreeSpaceStopsTheWrite) {
    test::TempTree tree;
    const std::string path = tree.path("Dravik Speed Test");
    auto configuration = small();
    // No disk has this much free space, so the check fails against the real file system without a
    // fake.
    configuration.minimumFree = INT64_MAX;
    DiskScanCancellation cancellation;
    try {
        SpeedTestRunner::run(path, configuration, cancellation, ignore);
        ADD_FAILURE() << "no error";
    } catch (const SpeedTestError& e) {
        EXPECT_EQ(e, SpeedTestError::notEnoughSpace());
    }
    EXPECT_FALSE(pathExistsNoFollow(path));
}

TEST(SpeedTestRunner, AFullTmpfsEndsTheRunWithNotEnoughSpace) {
    test::TempTree tree;
    const std::string folder = tree.makeDir("small");
    const int code = test::runOnOwnTmpfs(folder, [&] {
        const std::string path = folder + "/Dravik Speed Test";
        auto configuration = small();
        configuration.fileSize = 64 * kMiB;  // beyond the tmpfs
        configuration.minimumWrite = 64 * kMiB;
        configuration.longestWrite = 3600;
        DiskScanCancellation cancellation;
        // The outcome is a number, because that is what comes back from the tmpfs helper: 0 for
        // the right error and no file left, 1 for no error, 2 for a different error, 3 for the
        // right error with the file still there.
        int outcome = 1;
        try {
            SpeedTestRunner::run(path, configuration, cancellation, ignore);
        } catch (const SpeedTestError& e) {
            outcome = e == SpeedTestError::notEnoughSpace() ? 0 : 2;
        }
        return outcome == 0 && pathExistsNoFollow(path) ? 3 : outcome;
    });
    // Skipping also leaves the test, so the refusal code is not compared with 0 below.
    if (code == test::kNamespaceRefused) GTEST_SKIP() << "mount namespaces are refused here";
    EXPECT_EQ(code, 0);
}

TEST(SpeedTestRunner, FileOfTheStartupVolumeAvoidsATemporaryFolderOnAnotherFileSystem) {
    StorageVolume external{.id = "x", .name = "Backup", .mountPath = "/media/me/Backup"};
    // On an external volume the file lies in the volume's root under a name with a leading dot; in
    // the temporary or cache folder the name has no dot.
    EXPECT_EQ(SpeedTestRunner::fileURL(external), "/media/me/Backup/.Dravik Speed Test");

    test::TempTree tree;
    test::EnvironmentGuard environment(tree.path("env"));
    StorageVolume startup{.id = "s", .name = "Disk", .mountPath = "/", .isStartup = true};
    const std::string temporary = tree.makeDir("tmp");
    environment.set("TMPDIR", temporary);
    EXPECT_EQ(SpeedTestRunner::fileURL(startup), temporary + "/Dravik Speed Test");

    // A temporary folder on tmpfs would measure memory: the cache folder,
    // made when missing, takes its place.
    const auto shm = statFollow("/dev/shm");
    // The fallback needs a temporary folder on a different device than the home folder. Where
    // /dev/shm is missing or on the same device, the rest cannot be shown; the checks above have
    // already run.
    if (!shm || shm->device == statFollow(environment.home())->device) GTEST_SKIP() << "no other file system here";
    environment.set("TMPDIR", "/dev/shm");
    const std::string cache = tree.path("env/new cache");
    environment.set("XDG_CACHE_HOME", cache);
    EXPECT_EQ(SpeedTestRunner::fileURL(startup), cache + "/Dravik Speed Test");
    // Asking for the path has a side effect: the cache folder did not exist before the call.
    EXPECT_TRUE(pathExistsNoFollow(cache));
}

}  // namespace
}  // namespace dravik
