/*
 * Drives a map session through two jobs that run beside its scan: asking the holders of a listed
 * file to quit, and measuring protected space on the startup volume. A quit marks the file as
 * quitting, sends the request and searches again; the new search settles the status, and a file
 * that is gone may be followed by a wait for free space to rise. A measurement publishes its
 * status, replaces the volume's own entry and stores the list. The fakes' answers change between
 * steps, so each change has to be in place before the request or clock step that reads it.
 */
#include <gtest/gtest.h>

#include <future>

#include "SessionTestSupport.h"
#include "diskmap/DiskMapSessionStorage.h"
#include "diskmap/DiskMapTree.h"

namespace dravik {
namespace {

using Provenance = DiskMapSnapshotProvenance;
using test::dataVolume;
using test::SessionHarness;

HeldFile heldFile(std::uint64_t inode, std::int64_t bytes, std::int32_t pid = 100) {
    return HeldFile{42, inode, "/Volumes/Data/log" + std::to_string(inode), bytes, {{pid, "app"}}};
}

// A finished map of the data volume with `files` held open.
class HeldFiles : public ::testing::Test {
protected:
    SessionHarness h;
    // `s` is bound while the fixture is built, so `h` has to be declared before it.
    DiskMapSession& s = h.make();

    void map(std::vector<HeldFile> files, StorageVolume volume = dataVolume()) {
        // The files are set before the start, because the start launches the search. The list is
        // awaited before the scan ends, so a test begins with files, map and context in place.
        h.finder.setFiles(files);
        h.start(volume);
        ASSERT_TRUE(h.pumpUntil([&] { return s.heldFiles().value() == files; }));
        h.scans.yield(test::inventory(h.now(), Provenance::validated));
        h.scans.end();
        ASSERT_TRUE(h.pumpUntil([&] { return !s.isScanning().value(); }));
        h.settle();
    }
    std::optional<HeldFileStatus> status(const HeldFile& file) {
        const auto& all = s.heldFileStatus().value();
        auto it = all.find(DiskMapTree::heldNodeID(file));
        return it == all.end() ? std::nullopt : std::optional(it->second);
    }
};

TEST_F(HeldFiles, ANodeNamesAHeldFileOnlyWhileTheFileIsListed) {
    const auto file = heldFile(7, 5000);
    map({file, heldFile(8, 10)});
    EXPECT_EQ(DiskMapTree::heldNodeID(file), "disk://hidden/held/42-7");
    EXPECT_EQ(s.heldFile("disk://hidden/held/42-7"), file);
    EXPECT_FALSE(s.heldFile("disk://hidden/held"));
    EXPECT_FALSE(s.heldFile("/Volumes/Data/log7"));
    // A request for a node without a file, or without a worker, does nothing.
    s.quitHolders("disk://hidden/held/42-9", false);
    s.reset();
    s.quitHolders("disk://hidden/held/42-7", false);
    EXPECT_EQ(h.finder.quitCount(), 0u);
    EXPECT_TRUE(s.heldFileStatus().value().empty());
}

TEST_F(HeldFiles, TheRecheckDecidesTheOutcome) {
    struct Case {
        const char* name;
        bool force;
        bool stillHeld;
        std::optional<HeldFileStatus> outcome;
        bool searchFails = false;
    };
    const Case cases[] = {
        {"normal quit, still held", false, true, HeldFileStatus::stillOpen},
        {"forced quit, still held", true, true, HeldFileStatus::cantQuit},
        {"quit, file gone", false, false, std::nullopt},
        // A failed search proves nothing was freed: the list on show stays.
        {"forced quit, search fails", true, true, HeldFileStatus::cantQuit, true},
    };
    for (const auto& c : cases) {
        // These two hide the fixture's `h` and `s`, so each case starts without a status left by
        // the one before.
        SessionHarness h;
        auto& s = h.make();
        const auto file = heldFile(7, 1);  // 1 byte: the free-space target is reached at once
        h.finder.setFiles({file});
        h.start();
        // The file must be on the list before the finder's answer changes; otherwise the first
        // search could already miss it and the request would find no node.
        ASSERT_TRUE(h.pumpUntil([&] { return !s.heldFiles().value().empty(); }));
        if (!c.stillHeld) h.finder.setFiles({});
        h.finder.fail(c.searchFails);
        s.quitHolders(DiskMapTree::heldNodeID(file), c.force);
        // Nothing is pumped between the request and this check: the status changes inside the
        // call, so a caller sees the file as quitting at once.
        EXPECT_EQ(s.heldFileStatus().value().at(DiskMapTree::heldNodeID(file)), HeldFileStatus::quitting);
        ASSERT_EQ(h.finder.quitCount(), 1u) << "sent before the request returns";
        EXPECT_EQ(h.finder.quits[0].first, file.holders);
        EXPECT_EQ(h.finder.quits[0].second, c.force);
        // A quit ends in one of two ways: the entry vanishes because the file is gone, or it
        // changes to another status. The wait has to accept both.
        ASSERT_TRUE(h.pumpUntil([&] { return s.heldFileStatus().value().count(DiskMapTree::heldNodeID(file)) == 0 ||
                                             s.heldFileStatus().value().at(DiskMapTree::heldNodeID(file)) !=
                                                 HeldFileStatus::quitting; }))
            << c.name;
        const auto& all = s.heldFileStatus().value();
        auto it = all.find(DiskMapTree::heldNodeID(file));
        EXPECT_EQ(it == all.end() ? std::nullopt : std::optional(it->second), c.outcome) << c.name;
        ASSERT_TRUE(h.pumpUntil([&] { return s.heldFiles().value().size() == (c.stillHeld ? 1u : 0u); })) << c.name;
        EXPECT_EQ(h.waits->sleeps(), 0) << c.name;
    }
}

TEST_F(HeldFiles, TheFreeSpaceWaitFollowsTheVolumeUntilNinetyPercentOfTheFileCameBack) {
    const auto file = heldFile(7, 1000);
    map({file});
    h.available = 10;  // the target is 10 + 900
    h.finder.setFiles({});
    s.quitHolders(DiskMapTree::heldNodeID(file), false);
    // The first reading is 10, so the wait sleeps. 909 is one byte short of 910 and costs a second
    // sleep; 910 ends the wait and leaves the count at two.
    ASSERT_TRUE(h.pumpUntilSleeping(1));
    h.available = 909;
    h.clock->advance(1);
    ASSERT_TRUE(h.pumpUntilSleeping(2));
    h.available = 910;
    h.clock->advance(1);
    h.settle();
    EXPECT_EQ(h.waits->sleeps(), 2);
    EXPECT_TRUE(s.heldFileStatus().value().empty());
    EXPECT_TRUE(s.heldFiles().value().empty());
}

TEST_F(HeldFiles, TheFreeSpaceWaitEndsAfterThirtySeconds) {
    const auto file = heldFile(7, 1000);
    map({file});
    h.finder.setFiles({});
    s.quitHolders(DiskMapTree::heldNodeID(file), false);
    // The free space is not touched, so the time limit alone ends the wait, after thirty sleeps of
    // one second. Each step waits for the sleep before it advances the clock, so that one second
    // wakes one sleep.
    for (int second = 1; second <= 30; ++second) {
        ASSERT_TRUE(h.pumpUntilSleeping(second));
        h.clock->advance(1);
    }
    h.settle();
    EXPECT_EQ(h.waits->sleeps(), 30);
}

TEST_F(HeldFiles, WithoutAContextThereIsNoFreeSpaceWait) {
    const auto file = heldFile(7, 1000);
    map({file});
    s.invalidate(test::kVolumeID);  // outside a scan: drops the context, keeps the worker
    ASSERT_FALSE(s.hasContext());
    h.finder.setFiles({});
    s.quitHolders(DiskMapTree::heldNodeID(file), true);
    h.settle();
    EXPECT_EQ(h.waits->sleeps(), 0);
    EXPECT_TRUE(s.heldFileStatus().value().empty());
}

TEST_F(HeldFiles, AVolumeGoneDuringAQuitDoesNotDropTheMap) {
    const auto file = heldFile(7, 1);
    map({file});
    // During a scan or a focus this same flag makes the session reset. A quit must finish its
    // search and leave the map and its context standing.
    h.volumeGone = true;
    h.finder.setFiles({});
    s.quitHolders(DiskMapTree::heldNodeID(file), false);
    h.settle();
    EXPECT_TRUE(s.heldFiles().value().empty());
    EXPECT_TRUE(s.hasContext());
    EXPECT_TRUE(s.presentation().value());
}

TEST_F(HeldFiles, AResetDuringTheFreeSpaceWaitEndsItWithNothingPublished) {
    const auto file = heldFile(7, 1000);
    map({file});
    h.finder.setFiles({});
    s.quitHolders(DiskMapTree::heldNodeID(file), false);
    ASSERT_TRUE(h.pumpUntilSleeping(1));
    s.reset();
    // The log starts after the reset, so what the reset itself publishes does not count and any
    // line would come from the wait that was cut off.
    test::PublishedLog log(s);
    h.settle();
    EXPECT_TRUE(log.lines().empty());
    EXPECT_EQ(h.waits->sleeps(), 1);
}

TEST_F(HeldFiles, ASecondRequestWhileQuittingIsIgnoredAndACancelledQuitStillEnds) {
    const auto first = heldFile(7, 1, 100);
    const auto second = heldFile(8, 1, 200);
    map({first, second});
    // Holders that keep running make a quit task pause, which gives the test a moment with a quit
    // in progress. The forced repeat for the same file must not get through in that time.
    h.finder.setRunning({100, 200});
    s.quitHolders(DiskMapTree::heldNodeID(first), false);
    ASSERT_TRUE(h.pumpUntilSleeping(1));
    s.quitHolders(DiskMapTree::heldNodeID(first), true);
    EXPECT_EQ(h.finder.quitCount(), 1u);

    // A request for another file cancels the first quit task, whose pauses
    // still last their 0.2 s: it waits for the clock instead of spinning.
    s.quitHolders(DiskMapTree::heldNodeID(second), false);
    // Both tasks block on the manual clock at once; a cancelled pause that
    // ended early would spin through sleeps and never block.
    ASSERT_TRUE(h.pumpUntilSleeping(2, 2));
    h.executor->runPending();
    EXPECT_EQ(h.waits->sleeps(), 2);
    EXPECT_EQ(h.clock->sleepers(), 2);

    // Both answers change before the clock moves, so the waking tasks find no holders and see the
    // second file alone. The cancelled first quit still removes its status; otherwise its file
    // would stay marked as quitting.
    h.finder.setRunning({});
    h.finder.setFiles({second});
    h.clock->advance(0.2);
    ASSERT_TRUE(h.pumpUntil([&] { return !status(first) && status(second) == HeldFileStatus::stillOpen; }));
    h.settle();
}

// --- Protected space ------------------------------------------------------------

class ProtectedSpace : public HeldFiles {
protected:
    static StorageVolume startup() {
        auto v = dataVolume();
        v.isStartup = true;
        return v;
    }
};

TEST_F(ProtectedSpace, ANewMeasurementReplacesTheVolumesOwnAndIsStored) {
    const Date earlier = h.now() - 100;
    ASSERT_TRUE(DiskMapSessionStorage::saveProtectedSpace(
        *h.defaults, {{"X", earlier, {}}, {test::kVolumeID, earlier, {{ProtectedSpaceArea::spotlight, 1}}}, {"Y", earlier, {}}}));
    // The fixture's session was created before the store was filled, so it has loaded nothing. A
    // new one has to be made to read the three entries, and from here `session` takes the place of
    // `s`.
    h.session.reset();
    auto& session = h.make();
    ASSERT_EQ(session.protectedSpace().size(), 3u);
    h.measure = [] { return std::vector<ProtectedSpacePart>{{ProtectedSpaceArea::versions, 5}}; };
    test::PublishedLog log(session);
    h.finder.setFiles({});
    h.start(startup());
    ASSERT_TRUE(h.pumpUntil([&] { return session.presentation().value().has_value(); }));
    std::vector<ProtectedSpaceStatus> statuses;
    // Observing starts with the next change and not with the current value, so two entries mean
    // measuring followed by idle.
    auto observation = session.protectedSpaceStatus().observe([&](ProtectedSpaceStatus v) { statuses.push_back(v); });

    h.clock->advance(7);
    session.measureProtectedSpace();
    ASSERT_TRUE(h.pumpUntil([&] { return statuses.size() == 2; }));
    EXPECT_EQ(statuses, (std::vector{ProtectedSpaceStatus::measuring, ProtectedSpaceStatus::idle}));
    const ProtectedSpaceMeasurement fresh{test::kVolumeID, h.now(), {{ProtectedSpaceArea::versions, 5}}};
    ASSERT_EQ(session.protectedSpace().size(), 3u);
    // X, VOL, Y becomes X, Y, VOL: the volume's old entry is taken out and the new one goes to the
    // end.
    EXPECT_EQ(session.protectedSpace()[0].volumeID, "X");
    EXPECT_EQ(session.protectedSpace()[1].volumeID, "Y");
    EXPECT_EQ(session.protectedSpace()[2], fresh);
    EXPECT_EQ(DiskMapSessionStorage::loadProtectedSpace(*h.defaults, h.now()), session.protectedSpace());
}

TEST_F(ProtectedSpace, AFailedMeasurementStoresNothing) {
    struct Case {
        const char* name;
        std::function<std::vector<ProtectedSpacePart>()> measure;
        ProtectedSpaceStatus outcome;
    };
    // A dismissed prompt goes back to idle. A failure ends as failed, and so does an exception of
    // an unrelated type.
    const Case cases[] = {
        {"prompt dismissed", [] () -> std::vector<ProtectedSpacePart> { throw ProtectedSpaceError(ProtectedSpaceError::Kind::cancelled); },
         ProtectedSpaceStatus::idle},
        {"failed", [] () -> std::vector<ProtectedSpacePart> { throw ProtectedSpaceError(ProtectedSpaceError::Kind::failed); },
         ProtectedSpaceStatus::failed},
        {"another error", [] () -> std::vector<ProtectedSpacePart> { throw std::runtime_error("du"); }, ProtectedSpaceStatus::failed},
    };
    for (const auto& c : cases) {
        SessionHarness h;
        auto& s = h.make();
        h.measure = c.measure;
        h.start(startup());
        ASSERT_TRUE(h.pumpUntil([&] { return s.presentation().value().has_value(); }));
        const int writes = h.defaults->writeCount();
        s.measureProtectedSpace();
        EXPECT_EQ(s.protectedSpaceStatus().value(), ProtectedSpaceStatus::measuring);
        ASSERT_TRUE(h.pumpUntil([&] { return s.protectedSpaceStatus().value() != ProtectedSpaceStatus::measuring; }));
        EXPECT_EQ(s.protectedSpaceStatus().value(), c.outcome) << c.name;
        EXPECT_EQ(h.defaults->writeCount(), writes) << c.name;
        EXPECT_TRUE(s.protectedSpace().empty()) << c.name;
    }
}

TEST_F(ProtectedSpace, OnlyTheStartupVolumeIsMeasuredOneMeasurementAtATime) {
    std::promise<void> answer;
    // A std::function must be copyable and a plain future is not, hence the shared one. The
    // measurement blocks on it until the test answers, which holds the measuring state open.
    std::shared_future<void> answered = answer.get_future().share();
    std::atomic<int> calls{0};
    h.measure = [&, answered] {
        calls.fetch_add(1);
        answered.wait();
        return std::vector<ProtectedSpacePart>{};
    };
    h.start();  // not the startup volume
    ASSERT_TRUE(h.pumpUntil([&] { return s.presentation().value().has_value(); }));
    s.measureProtectedSpace();
    EXPECT_EQ(s.protectedSpaceStatus().value(), ProtectedSpaceStatus::idle);

    s.reset();
    h.start(startup());
    ASSERT_TRUE(h.pumpUntil([&] { return s.presentation().value().has_value(); }));
    s.measureProtectedSpace();
    // The first measurement is still blocked, so this request finds one running and is ignored:
    // the call count stays at one.
    s.measureProtectedSpace();
    // A measurement outlives a reset: it stores its result and publishes its status.
    s.reset();
    answer.set_value();
    ASSERT_TRUE(h.pumpUntil([&] { return s.protectedSpaceStatus().value() == ProtectedSpaceStatus::idle; }));
    EXPECT_EQ(calls.load(), 1);
    // An empty list of parts is still a result and gets an entry for the volume.
    EXPECT_EQ(s.protectedSpace().size(), 1u);
}

}  // namespace
}  // namespace dravik
