// The picked items built alone, on the selection and the scan lifecycle:
// what may be picked, measuring a pick and what an agent is given, over a
// scanned fixture home.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "FaultFs.h"
#include "FixtureParts.h"

namespace dravik::test {
namespace {

// A scanned home with a report in Documents and a cache the scan offers.
struct PickFixture {
    PickFixture() {
        report = f.home.file("Documents/report.pdf", 64 * 1024, 5);
        photos = f.home.folder("Pictures/trip", 128 * 1024, 5);
        cache = f.home.folder("Library/Caches/com.example.editor", 12 * 1024 * 1024, 30);
        // The result is dropped; the call is made so that the picks are asked for before the first
        // results are published. The files above have to exist by then too, for the scan to find
        // them.
        f.picks();
        f.publishScan();
        // Clears any text left by the set-up, so a notice seen in a test comes from the test's own
        // steps.
        m().navigation().setNotice(std::nullopt);
    }
    FixtureParts& m() { return f; }
    // Reads through a new store, so it shows what is on disk. It is empty until something saves,
    // since publishing the fixture's scan writes nothing.
    std::optional<ScanSnapshot> saved() { return SnapshotStore(f.storeFolder.root()).load(FixtureParts::kStartupID, false); }
    // The pointer leads into the current results, which a pick or a new scan replaces, so tests
    // that go on to change them copy the candidate first.
    const ScanCandidate* candidate(const std::string& path) {
        for (const ScanCandidate& c : m().scan().snapshot()->candidates)
            if (c.path == path) return &c;
        return nullptr;
    }

    FixtureParts f;
    std::string report, photos, cache;
};

bool holds(const ScanSnapshot& s, const Uuid& id) {
    for (const ScanCandidate& c : s.candidates)
        if (c.id == id) return true;
    return false;
}

TEST(PickedItems, OnlyWritableItemsOfThePersonsFilesOutsideTheTrashMayBePicked) {
    struct Case {
        const char* what;
        // May also change the model on the way: several cases return the report, which the first
        // case allows, after bringing in the one state that should refuse it.
        std::function<std::string(PickFixture&)> arrange;  // gives the path
        bool allowed;
    };
    const std::vector<Case> cases{
        {"a file in Documents", [](PickFixture& p) { return p.report; }, true},
        {"a folder given with ..", [](PickFixture& p) { return p.f.home.path("Documents/../Pictures/trip"); }, true},
        {"a relative path", [](PickFixture&) { return std::string("Documents/report.pdf"); }, false},
        {".. out of the home", [](PickFixture& p) { return p.f.home.path("../../../etc/hostname"); }, false},
        {"outside the person's files", [](PickFixture&) { return std::string("/etc/hostname"); }, false},
        {"the home folder itself", [](PickFixture& p) { return p.f.home.home(); }, false},
        {"the Trash folder", [](PickFixture& p) { return p.f.home.trashFiles(); }, false},
        {"inside the Trash", [](PickFixture& p) { return p.f.home.trashItem("old.pdf", 4096, 3); }, false},
        {"a scan is running",
         [](PickFixture& p) {
             p.m().activity().setScanning(true);
             return p.report;
         },
         false},
        {"a cleanup-type activity runs",
         [](PickFixture& p) {
             p.m().activity().setCleanupActivity(CleanupActivity::emptyingTrash);
             return p.report;
         },
         false},
        {"a review is open",
         [](PickFixture& p) {
             CleanupPlan plan;
             p.m().volume().session().activePlan.set(plan);  // as the review sets it
             return p.report;
         },
         false},
        {"never scanned",
         [](PickFixture& p) {
             // Publishing an empty scan takes the place of the fixture's finished one, which
             // leaves the model as if no scan had run.
             p.m().scan().publishResults(VolumeSession::emptyScan(p.m().volume().selectedVolume().value()));
             return p.report;
         },
         false},
        {"a scan without a volume id on the startup volume",
         [](PickFixture& p) {
             ScanSnapshot s = p.m().scan().snapshot().value();
             // Without an id the results count as the startup volume's. That is why this case is
             // allowed while the same scan on another volume is refused.
             s.volumeID.reset();
             p.m().scan().publishResults(s);
             return p.report;
         },
         true},
        {"a scan without a volume id on another volume",
         [](PickFixture& p) {
             ScanSnapshot s = p.m().scan().snapshot().value();
             s.volumeID.reset();
             // The volume at "/" is listed as not the startup one any more.
             p.f.volumes[0].isStartup = false;
             p.m().volume().refreshVolumes();
             p.f.settle();
             // The scan is copied before the volume list changes and published after the refresh
             // has settled, so it is judged against the new list.
             p.m().scan().publishResults(s);
             return p.report;
         },
         false},
        {"a read-only volume",
         [](PickFixture& p) {
             p.f.volumes[0].isWritable = false;
             p.m().volume().refreshVolumes();
             return p.report;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Built anew for each case, because the arranging step leaves activities, plans or volumes
        // changed.
        PickFixture p;
        const std::string path = c.arrange(p);
        EXPECT_EQ(p.m().picks().canPickForCleanup(path), c.allowed);
    }

    PickFixture p;
    FaultFs faults;
    // Makes the access check on this one file fail with EACCES while its volume stays writable, so
    // the item's own permission is what refuses it.
    faults.fail(FaultFs::Operation::other, p.report, EACCES);  // read-only for us
    EXPECT_FALSE(p.m().picks().canPickForCleanup(p.report));
    // The pick makes the check for itself, so a caller that did not ask first still gets nothing
    // listed.
    p.m().picks().pickForCleanup(p.report);
    EXPECT_EQ(p.candidate(p.report), nullptr);
}

TEST(PickedItems, APickIsListedAtOnceThenMeasuredUnderTheSameIdAndSaved) {
    PickFixture p;
    FixtureParts& m = p.m();
    const std::size_t before = m.scan().snapshot()->candidates.size();
    // The "./" has to be resolved away: the listed path is compared with p.photos, and a second
    // pick must be recognised as the same item.
    const std::string given = p.f.home.path("Pictures/./trip");

    m.picks().pickForCleanup(given);
    m.picks().pickForCleanup(given);  // a second pick of the same path does nothing
    ASSERT_EQ(m.scan().snapshot()->candidates.size(), before + 1);
    // A pick goes to the end of the list. The copy is needed because the measured entry later
    // takes this one's place.
    const ScanCandidate provisional = m.scan().snapshot()->candidates.back();
    EXPECT_EQ(provisional.path, p.photos);
    EXPECT_EQ(provisional.displayName, "trip");
    EXPECT_EQ(provisional.redactedPath, "~/Pictures/trip");
    EXPECT_EQ(provisional.size, 0);  // no map yet
    EXPECT_EQ(provisional.safety, SafetyLevel::review);
    EXPECT_EQ(provisional.fileSystemIdentity, std::nullopt);
    EXPECT_EQ(m.picks().measuringPickIDs().value(), std::set<Uuid>{provisional.id});
    EXPECT_TRUE(m.selection().selectedCandidateIDs()->count(provisional.id));
    EXPECT_EQ(m.navigation().notice().value(), "Added trip to cleanup.");

    p.f.settle();
    ASSERT_EQ(m.scan().snapshot()->candidates.size(), before + 1);
    const ScanCandidate measured = m.scan().snapshot()->candidates.back();
    // The id has to survive the measurement, since the selection refers to items by id; a new one
    // would drop the pick from the cleanup.
    EXPECT_EQ(measured.id, provisional.id);
    // At least 131072 bytes and not exactly that, because space on disk can exceed the length of
    // the contents.
    EXPECT_GE(measured.size, 128 * 1024);
    EXPECT_TRUE(measured.fileSystemIdentity);
    EXPECT_TRUE(m.picks().measuringPickIDs()->empty());
    EXPECT_TRUE(m.selection().selectedCandidateIDs()->count(provisional.id));
    const auto saved = p.saved();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->candidates.back(), measured);
}

TEST(PickedItems, PickingAnOfferedItemSelectsItWithoutMeasuring) {
    PickFixture p;
    FixtureParts& m = p.m();
    const ScanCandidate offered = *p.candidate(p.cache);
    // Taken out first so that the pick has something to change; the notice this causes is cleared
    // on the next line.
    m.selection().setInCleanup({offered}, false);
    m.navigation().setNotice(std::nullopt);
    const std::size_t before = m.scan().snapshot()->candidates.size();

    m.picks().pickForCleanup(p.cache);
    EXPECT_EQ(m.scan().snapshot()->candidates.size(), before);
    EXPECT_TRUE(m.selection().selectedCandidateIDs()->count(offered.id));
    EXPECT_EQ(m.navigation().notice().value(), "Added com.example.editor to cleanup.");
    EXPECT_TRUE(m.picks().measuringPickIDs()->empty());

    m.navigation().setNotice(std::nullopt);
    m.picks().pickForCleanup(p.cache);  // already selected: nothing changes
    EXPECT_EQ(m.navigation().notice().value(), std::nullopt);

    ScanCandidate locked = offered;
    locked.state = CandidateState::locked;
    // The same item marked locked is passed over and counted as 0, while the unlocked copy is
    // removed and counted as 1. The return value is the number of items changed.
    EXPECT_EQ(m.selection().setInCleanup({locked}, false), 0);
    EXPECT_EQ(m.selection().setInCleanup({offered}, false), 1);
    EXPECT_EQ(m.navigation().notice().value(), "Removed com.example.editor from cleanup.");
}

TEST(PickedItems, AFailedMeasurementTakesTheItemOutAgainAndSaysWhy) {
    PickFixture p;
    FixtureParts& m = p.m();
    // Reached through a link to a folder outside the home: the scanner refuses it.
    TempTree outside;
    outside.writeFile("elsewhere/secret.txt", "x");
    std::filesystem::create_directory_symlink(outside.path("elsewhere"), p.f.home.path("Documents/elsewhere"));
    const std::string linked = p.f.home.path("Documents/elsewhere/secret.txt");
    // By its path the item lies in Documents, so the first check lets it through; the link is
    // found out only when the item is measured.
    ASSERT_TRUE(m.picks().canPickForCleanup(linked));

    m.picks().pickForCleanup(linked);
    // Taken before the result arrives, because the entry is gone from the results afterwards.
    const Uuid provisional = m.scan().snapshot()->candidates.back().id;
    p.f.settle();
    EXPECT_FALSE(holds(m.scan().snapshot().value(), provisional));
    EXPECT_FALSE(m.selection().selectedCandidateIDs()->count(provisional));
    EXPECT_TRUE(m.picks().measuringPickIDs()->empty());
    EXPECT_EQ(m.navigation().errorMessage().value(), "Dravik could not add secret.txt to cleanup. Dravik can\u2019t clean this location.");
    EXPECT_FALSE(p.saved());  // nothing written
}

TEST(PickedItems, AMeasurementForReplacedResultsIsDropped) {
    PickFixture p;
    FixtureParts& m = p.m();
    m.picks().pickForCleanup(p.report);
    ASSERT_TRUE(p.f.executor->waitForJob());  // measured; its result waits for the main thread
    // New results come in between the end of the measurement and its delivery, which is the moment
    // this test is about.
    const ScanSnapshot fresh = p.f.publishScan();
    p.f.settle();
    EXPECT_EQ(m.scan().snapshot()->id, fresh.id);
    // The late result must not be merged into the new list, and as nothing went wrong for the
    // person, no error is shown either.
    EXPECT_EQ(m.scan().snapshot()->candidates, fresh.candidates);
    EXPECT_TRUE(m.picks().measuringPickIDs()->empty());
    EXPECT_EQ(m.navigation().errorMessage().value(), std::nullopt);
    m.picks().pickForCleanup(p.report);  // the path is free again
    // Dropping the result also has to free the path; if it still counted as being measured, this
    // pick would do nothing.
    EXPECT_EQ(m.picks().measuringPickIDs()->size(), 1u);
    p.f.settle();
}

TEST(PickedItems, WhileTwoPicksMeasureTheFirstSaveLeavesTheOtherOut) {
    PickFixture p;
    FixtureParts& m = p.m();
    m.picks().pickForCleanup(p.report);
    m.picks().pickForCleanup(p.photos);
    const std::set<Uuid> both = m.picks().measuringPickIDs().value();
    ASSERT_EQ(both.size(), 2u);

    ASSERT_TRUE(p.f.executor->waitForJob());
    // Runs a single job, so one pick is finished while the other is still provisional.
    p.f.executor->runOne();  // the first result to arrive
    m.environment().tasks.waitUntilIdle();  // its save is written; the other result waits for the main thread
    ASSERT_EQ(m.picks().measuringPickIDs()->size(), 1u);
    const Uuid waiting = *m.picks().measuringPickIDs()->begin();
    // Does not assume which pick arrives first: of the two ids, the one no longer being measured
    // is the finished one. With ids A and B and A waiting, this gives B.
    const Uuid first = *both.begin() == waiting ? *both.rbegin() : *both.begin();
    const auto saved = p.saved();
    ASSERT_TRUE(saved);
    EXPECT_TRUE(holds(*saved, first));
    // A provisional entry has no file system identity, and a saved scan with such an entry is
    // refused at the next start, so it has to stay out of the file.
    EXPECT_FALSE(holds(*saved, waiting));

    p.f.settle();
    EXPECT_TRUE(holds(*p.saved(), waiting));
}

TEST(PickedItems, AnAgentGetsTheScansCandidateOrAMeasuredOneOrTheReason) {
    PickFixture p;
    FixtureParts& m = p.m();
    std::optional<ScanCandidate> got;
    std::string error;
    // Clears both results first, so an answer left from an earlier question cannot pass for a new
    // one, and settles before returning, so the callback has run when the checks begin.
    auto ask = [&](const std::string& path) {
        got.reset();
        error.clear();
        m.picks().agentCandidate(path, "An agent thinks this is old.", [&](std::optional<ScanCandidate> c, std::exception_ptr e) {
            got = std::move(c);
            if (e) try {
                    std::rethrow_exception(e);
                } catch (const std::exception& failure) {
                    error = failure.what();
                }
        });
        p.f.settle();
    };

    ask("/etc/hostname");
    EXPECT_FALSE(got);
    EXPECT_EQ(error, "Dravik can't move this: it's protected, part of the system, in the Trash or outside your files.");

    ask(p.cache);
    ASSERT_TRUE(got);
    // An item the scan already offers is handed over under its own id, with no second entry made
    // for it.
    EXPECT_EQ(got->id, p.candidate(p.cache)->id);

    const std::size_t before = m.scan().snapshot()->candidates.size();
    ask(p.report);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->reason, "An agent thinks this is old.");
    EXPECT_EQ(m.scan().snapshot()->candidates.size(), before + 1);
    // The measured item also joins the shown results, and the agent gets that same entry.
    EXPECT_EQ(m.scan().snapshot()->candidates.back(), *got);
    EXPECT_FALSE(m.selection().selectedCandidateIDs()->count(got->id));  // the agent builds its own plan
    EXPECT_TRUE(holds(*p.saved(), got->id));

    // The results are replaced while the item is measured.
    m.picks().agentCandidate(p.photos, "old", [&](std::optional<ScanCandidate> c, std::exception_ptr e) {
        got = std::move(c);
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& failure) {
            error = failure.what();
        }
    });
    // As with a pick, the new scan has to land after the measuring and before its delivery. The
    // agent is told the reason, whereas a person's pick is dropped without a word.
    ASSERT_TRUE(p.f.executor->waitForJob());
    p.f.publishScan();
    p.f.settle();
    EXPECT_FALSE(got);
    EXPECT_EQ(error, "The cleanup results changed while Dravik measured this item.");
}

TEST(PickedItems, AnAgentsSaveLeavesOutPicksStillBeingMeasured) {
    PickFixture p;
    FixtureParts& m = p.m();
    std::optional<ScanCandidate> got;
    m.picks().agentCandidate(p.report, "old", [&](std::optional<ScanCandidate> c, std::exception_ptr) { got = std::move(c); });
    m.picks().pickForCleanup(p.photos);  // measured after the agent's item on the scanner's queue
    const Uuid provisional = *m.picks().measuringPickIDs()->begin();
    // Run the main thread until the agent's item is in; the pick's result usually still waits then.
    while (!got) {
        // Takes one job at a time, so the loop ends as soon as the agent's item is in and does not
        // run the pick's result needlessly. A wait that fails ends the test instead of looping on.
        ASSERT_TRUE(p.f.executor->waitForJob());
        p.f.executor->runOne();
    }
    m.environment().tasks.waitUntilIdle();
    // If the pick's result has come in as well, no provisional entry is left to be kept out of the
    // file, so there is nothing to check.
    if (m.picks().measuringPickIDs()->count(provisional)) {
        const auto saved = p.saved();
        ASSERT_TRUE(saved);
        EXPECT_TRUE(holds(*saved, got->id));
        EXPECT_FALSE(holds(*saved, provisional));
    }
    // Lets the pick finish while the fixture still exists.
    p.f.settle();
}

}  // namespace
}  // namespace dravik::test
