// The cleanup review built alone, on the picked items, the selection and
// the scan lifecycle: preparing plans and the review sheet, Make Room's
// plans and its draft, over a scanned fixture home.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "FixtureParts.h"
#include "core/PathRules.h"
#include "devtools/DeveloperToolScanner.h"

namespace dravik::test {
namespace {

// Decimal gigabytes, so sizes built from this come out as whole numbers in message texts: three of
// them read as "3 GB".
constexpr std::int64_t GB = 1'000'000'000;

// Finds a candidate of the current results by its exact path. A missing path throws with the path
// in the text, so a fixture that scanned differently fails by name instead of handing a test an
// empty candidate. The reference lives no longer than the results it was found in; tests that go
// on to change things keep a copy.
const ScanCandidate& candidateAt(FixtureParts& m, const std::string& path) {
    for (const ScanCandidate& c : m.scan().snapshot()->candidates)
        if (c.path == path) return c;
    throw std::runtime_error("no candidate at " + path);
}

// A listing held until the test lets it go, answering with what the real analyzer finds then.
class HeldAnalyzer final : public CargoBuildFolderAnalyzing {
public:
    // Runs on a thread other than the test's, since it blocks until release() is called. The real
    // analysis starts after that, so it sees the folder as the test has left it by then, not as it
    // was when the review asked.
    CargoBuildFolderAnalysis analyze(const std::string& folder, bool measuring, std::stop_token stop) const override {
        std::unique_lock lock(m_mutex);
        m_started = true;
        m_changed.notify_all();
        // The flag is tested under the lock, so a release() that comes before this call is not
        // lost. The flag is not reset either: once released, later listings pass straight through.
        m_changed.wait(lock, [&] { return m_released; });
        // The lock guards the two flags and nothing more. Giving it up here keeps
        // waitUntilStarted() and release() from blocking for as long as the real analysis takes.
        lock.unlock();
        return DeveloperToolScanner::shared().analyze(folder, measuring, stop);
    }
    // Returns at once if a listing has already begun. Call it after a review that needs a listing;
    // without one, nothing sets the flag and the wait does not end.
    void waitUntilStarted() const {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_started; });
    }
    void release() {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    // Mutable, like the mutex and the condition, because analyze() is const in the interface and
    // still has to record that it began.
    mutable bool m_started = false;
    bool m_released = false;
};

// The home holds a few caches and a Cargo target folder; the developer
// tools are the real ones, the listing is held by the test.
struct PlanFixture {
    // Builds the home, puts the held analyzer in place, then scans. The files have to be there
    // before publishScan(), because the tests look up their candidates in the results that it
    // publishes.
    PlanFixture() {
        f.home.useDeveloperTools(DeveloperToolScanner::shared());
        f.home.folder("Library/Caches/com.example.editor", 12 * 1024 * 1024, 30);
        f.home.folder("Library/Caches/com.example.viewer", 12 * 1024 * 1024, 30);
        target = f.home.cargoTarget("code/rusty/target", 30 * 1024 * 1024);
        // Wraps the standard services and replaces just the build folder analyzer, leaving the
        // rest as the app would have it. The standard factory is captured by value before this
        // assignment, so the wrapper does not call itself. It also keeps this fixture's address,
        // so the fixture must stay where it was built.
        f.environment().makeServices = [standard = TessikModel::standardServices(f.home.services()), this](
                                           const StorageVolume& volume, const std::string& home) {
            VolumeServices services = standard(volume, home);
            services.buildFolders = &held;
            return services;
        };
        f.review();
        // The deeper search, so that a smaller build folder counts.
        f.publishScan(FileSystemScanProfile::makeRoomAggressive);
    }
    FixtureParts& m() { return f; }
    std::string cache(const char* name) { return f.home.path(std::string("Library/Caches/") + name); }
    // The Cargo candidate is recognised by its selection, which the plain cache folders do not
    // carry. A review of it has to list the copies first and so goes through the held analyzer.
    const ScanCandidate& buildCopies() {
        for (const ScanCandidate& c : m().scan().snapshot()->candidates)
            if (c.selection) return c;
        throw std::runtime_error("the scan found no build copies");
    }

    FixtureParts f;
    HeldAnalyzer held;
    std::string target;
};

// Follows one manual review from opening to closing without a run. Closing has to undo what
// opening set, namely the plan, the sheet and the remembered page, while leaving the user on the
// page they were on.
TEST(CleanupReview, TheReviewGoesFromPreparingToReviewAndIsDeclinedWithoutAMessage) {
    PlanFixture p;
    FixtureParts& m = p.m();
    const ScanCandidate editor = candidateAt(m, p.cache("com.example.editor"));
    m.selection().setInCleanup({editor}, true);
    m.navigation().setSection(AppSection::explore);
    // Clears whatever the setup may have announced, so the check for no notice at the end speaks
    // for the review alone.
    m.navigation().setNotice(std::nullopt);

    m.review().prepareCleanupPlan();
    // The outer value() reads the current state and the optional inside it says whether there is a
    // plan. ASSERT stops the test here, because the lines below dereference that plan.
    ASSERT_TRUE(m.review().activePlan().value());
    EXPECT_EQ(m.review().activePlan().value()->origin, CleanupOrigin::manual);
    EXPECT_EQ(m.review().activePlan().value()->items.at(0).candidateID, editor.id);
    // The sheet keeps its own copy of the plan beside the active one, and the presented plan is
    // worked out from the state. While a review is open the three carry the same id; they part
    // ways once a run or a scan clears the active plan.
    EXPECT_EQ(m.review().cleanupSheetPlan().value()->id, m.review().activePlan().value()->id);
    EXPECT_EQ(m.review().presentedCleanupSheetPlan()->id, m.review().activePlan().value()->id);
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    EXPECT_EQ(m.review().cleanupReviewOpenedFrom(), AppSection::explore);
    EXPECT_TRUE(m.review().canExecute(*m.review().activePlan().value()));

    m.review().closeCleanupSheet();
    EXPECT_FALSE(m.review().activePlan().value());
    EXPECT_FALSE(m.review().cleanupSheetPlan().value());
    EXPECT_EQ(m.review().cleanupReviewOpenedFrom(), std::nullopt);
    EXPECT_EQ(m.navigation().notice().value(), std::nullopt);
    EXPECT_EQ(m.navigation().errorMessage().value(), std::nullopt);
    EXPECT_EQ(m.navigation().section().value(), AppSection::explore);
}

// Each row puts one obstacle in the way of a review that would otherwise open. A row with neither
// notice nor error is a silent refusal: while another activity runs, the request is dropped
// without a word. Stale results are the one row that also moves the user to another page.
TEST(CleanupReview, AReviewIsRefusedWithTheMessageOfWhatHoldsItBack) {
    struct Case {
        const char* what;
        std::function<void(FixtureParts&)> arrange;
        std::optional<std::string> notice, error;
        AppSection section;
    };
    const std::vector<Case> cases{
        {"a scan runs", [](FixtureParts& f) { f.activity().setScanning(true); }, std::nullopt,
         "Wait for the scan to finish before approving cleanup.", AppSection::explore},
        {"another activity runs",
         [](FixtureParts& f) { f.activity().setCleanupActivity(CleanupActivity::restoring); },
         std::nullopt, std::nullopt, AppSection::explore},
        {"the results are a day old",
         [](FixtureParts& f) {
             f.navigation().setShowOnboarding(false);
             // A day is 24 x 3,600 = 86,400 seconds, so this puts the results one second past it.
             f.home.clock().advance(86'401);
         },
         "These results need a refresh first. Review once it finishes.", std::nullopt, AppSection::clean},
        {"the planner refuses an empty list",
         [](FixtureParts& f) { f.selection().setInCleanup(f.scan().snapshot()->candidates, false); }, std::nullopt,
         "Add at least one item to cleanup.", AppSection::explore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fixture for each row, so a running scan or an advanced clock does not reach the
        // next one.
        PlanFixture p;
        FixtureParts& m = p.m();
        m.selection().setInCleanup({candidateAt(m, p.cache("com.example.editor"))}, true);
        m.navigation().setSection(AppSection::explore);
        // Comes after the item was added and the page set, because a row may undo them: the empty
        // list row takes the editor cache out again along with the other candidates.
        c.arrange(p.f);
        m.navigation().setNotice(std::nullopt);

        m.review().prepareCleanupPlan();
        EXPECT_FALSE(m.review().activePlan().value());
        EXPECT_EQ(m.navigation().notice().value(), c.notice);
        EXPECT_EQ(m.navigation().errorMessage().value(), c.error);
        EXPECT_EQ(m.navigation().section().value(), c.section);
        // That row set the activity to restoring itself and the refused review leaves it alone, so
        // idle would be the wrong thing to expect.
        if (std::string(c.what) != "another activity runs") {
            EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
        }
        // Stale results start their refresh.
        EXPECT_EQ(m.activity().isScanning().value(), std::string(c.what) == "the results are a day old" ||
                                              std::string(c.what) == "a scan runs");
    }
}

// The plan puts the user's own additions ahead of what the defaults would have picked, whatever
// order they were added in, and remembers which of its items were default picks.
TEST(CleanupReview, ItemsAddedBeyondTheDefaultsComeFirstAndThePickedOnesAreRecorded) {
    PlanFixture p;
    FixtureParts& m = p.m();
    // Works out the defaults from the published candidates at the fixture clock's time, with no
    // exclusions, as the yardstick for what counts as an addition.
    const std::vector<ScanCandidate> defaults =
        ScanSelectionPolicy::defaultSelection(m.scan().snapshot()->candidates, {}, [](const ScanCandidate&) { return false; },
                                              p.f.home.clock().now());
    std::set<Uuid> defaultIDs;
    for (const auto& c : defaults) defaultIDs.insert(c.id);
    // The test needs one item from each side. If the editor cache stopped being a default pick,
    // the order checked below would prove nothing.
    ASSERT_TRUE(defaultIDs.count(candidateAt(m, p.cache("com.example.editor")).id));
    const ScanCandidate* added = nullptr;
    // Candidates with a selection are skipped because their plan waits for the held listing, and
    // the plan is expected right after the call here. When several candidates fit, the last one is
    // used.
    for (const ScanCandidate& c : m.scan().snapshot()->candidates)
        if (c.isSelectable() && !defaultIDs.count(c.id) && !c.selection) added = &c;
    ASSERT_NE(added, nullptr) << "the scan has no selectable item outside the defaults";
    const ScanCandidate addedCandidate = *added;
    // The default pick is handed over first and the addition second, so finding the addition at
    // the front of the plan shows that the plan reordered them.
    m.selection().setInCleanup({candidateAt(m, p.cache("com.example.editor")), addedCandidate}, true);

    m.review().prepareCleanupPlan();
    ASSERT_TRUE(m.review().activePlan().value());
    const CleanupPlan& plan = *m.review().activePlan().value();
    ASSERT_EQ(plan.items.size(), 2u);
    EXPECT_EQ(plan.items[0].candidateID, addedCandidate.id);
    // The set holds the ids of plan items, not of candidates. A candidate id put here would not
    // match.
    EXPECT_EQ(plan.pickedForYou, (std::set<Uuid>{plan.items[1].id}));
}

// With build copies the review opens in two steps: the call returns with the activity at
// preparing, and the plan appears once the listing is done. Holding the listing makes the state in
// between visible for certain instead of by luck of timing.
TEST(CleanupReview, BuildCopiesAreListedBeforeTheReviewOpens) {
    PlanFixture p;
    FixtureParts& m = p.m();
    m.selection().setInCleanup({p.buildCopies()}, true);
    m.navigation().setSection(AppSection::history);

    m.review().prepareCleanupPlan();
    p.held.waitUntilStarted();
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::preparing);
    EXPECT_FALSE(m.review().activePlan().value());
    m.review().prepareCleanupPlan();  // a second review does nothing while listing
    p.held.release();
    p.f.settle();

    ASSERT_TRUE(m.review().activePlan().value());
    const CleanupPlanItem& item = m.review().activePlan().value()->items.at(0);
    // The copies are an optional inside an optional: the selection comes from the scan, and the
    // listing fills in its copies. Both have to be present before the list can be checked for
    // being non-empty.
    ASSERT_TRUE(item.selection && item.selection->copies);
    EXPECT_FALSE(item.selection->copies->empty());
    EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    // The page recorded is the one the review was asked from, even though the plan arrived later.
    EXPECT_EQ(m.review().cleanupReviewOpenedFrom(), AppSection::history);
}

// Two ways the ground can shift while the listing runs: the results are replaced, or the old
// copies disappear from disk. Either way the review ends with its own error, no plan, and the
// activity back at idle.
TEST(CleanupReview, AListingThatNoLongerFitsTheResultsPutsNothingUnderReview) {
    struct Case {
        const char* what;
        std::function<void(PlanFixture&)> meanwhile;
        std::string error;
    };
    const std::vector<Case> cases{
        {"results replaced",
         [](PlanFixture& p) {
             ScanSnapshot replaced = p.m().scan().snapshot().value();
             // The candidates stay the same and only the id changes, so the id alone is enough for
             // the listing to be turned down.
             replaced.id = Uuid::random();
             p.m().scan().publishResults(replaced);
         },
         "The cleanup results changed while Dravik listed the build copies. Nothing was moved."},
        {"no old copies left",
         [](PlanFixture& p) {
             // Cargo cleaned up: only the newest build of the crate is left.
             removeTree(p.target + "/debug/.fingerprint/app-0123456789abcdef");
             // These two files and the fingerprint folder above share one suffix and together make
             // up the older build. With the three gone, the real analyzer finds no old copy to
             // list.
             removeTree(p.target + "/debug/deps/libapp-0123456789abcdef.rlib");
             removeTree(p.target + "/debug/deps/app-0123456789abcdef.d");
         },
         "Cargo has rebuilt since the scan, so none of these copies are old any more. Nothing was moved."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlanFixture p;
        FixtureParts& m = p.m();
        m.selection().setInCleanup({p.buildCopies()}, true);
        m.review().prepareCleanupPlan();
        p.held.waitUntilStarted();
        // Has to fall between waitUntilStarted() and release(): after the review has begun on the
        // scan's results, and before the real analyzer looks at the disk.
        c.meanwhile(p);
        p.held.release();
        p.f.settle();

        EXPECT_FALSE(m.review().activePlan().value());
        EXPECT_EQ(m.navigation().errorMessage().value(), c.error);
        EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    }
}

// A separate plan is asked for by candidate ids and answered through a callback. An open review is
// not disturbed: the request gets an empty answer and raises no error. The same request made after
// closing gets its plan, which then becomes the active one.
TEST(CleanupReview, ASeparatePlanWaitsSilentlyForAnOpenReviewToClose) {
    PlanFixture p;
    FixtureParts& m = p.m();
    m.selection().setInCleanup({candidateAt(m, p.cache("com.example.editor"))}, true);
    m.review().prepareCleanupPlan();
    const Uuid reviewed = m.review().activePlan().value()->id;
    const std::set<Uuid> handedOver{candidateAt(m, p.cache("com.example.viewer")).id};

    std::vector<std::optional<CleanupPlan>> answers;
    // Answers are collected, not overwritten, so the size checks also show that each request is
    // answered exactly once.
    auto keep = [&](std::optional<CleanupPlan> plan) { answers.push_back(std::move(plan)); };
    m.review().prepareSeparateCleanupPlan(handedOver, keep);
    p.f.settle();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
    EXPECT_EQ(m.review().activePlan().value()->id, reviewed);
    EXPECT_EQ(m.navigation().errorMessage().value(), std::nullopt);

    m.review().closeCleanupSheet();
    // Taken after the close and before the second request, so a difference later could come from
    // the separate plan alone. Its items are handed over by id and must not end up in the user's
    // own selection.
    const std::set<Uuid> selectedBefore = m.selection().selectedCandidateIDs().value();
    m.review().prepareSeparateCleanupPlan(handedOver, keep);
    p.f.settle();
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_TRUE(answers[1]);
    EXPECT_EQ(m.review().activePlan().value()->id, answers[1]->id);
    EXPECT_EQ(answers[1]->items.at(0).candidateID, *handedOver.begin());
    EXPECT_EQ(m.selection().selectedCandidateIDs().value(), selectedBefore);
    // The plan's id is recorded as separate, which tells it apart from the earlier review made
    // from the selection.
    EXPECT_EQ(m.review().separatePlanIDs(), std::set<Uuid>{answers[1]->id});
}

// The origin decides where closing leads. Make Room and uninstall have fixed destinations whatever
// page was recorded. A manual cleanup goes back to the page it was opened from, except that the
// overview or no recorded page leads to the clean page.
TEST(CleanupReview, ClosingACompletionReturnsToThePageItCameFrom) {
    struct Case {
        CleanupOrigin origin;
        std::optional<AppSection> openedFrom;
        bool recoverable;
        AppSection section;
    };
    const std::vector<Case> cases{
        {CleanupOrigin::manual, AppSection::explore, true, AppSection::explore},
        {CleanupOrigin::manual, AppSection::history, false, AppSection::history},
        {CleanupOrigin::manual, AppSection::overview, true, AppSection::clean},
        {CleanupOrigin::manual, std::nullopt, true, AppSection::clean},
        {CleanupOrigin::makeRoom, AppSection::explore, true, AppSection::makeRoom},
        {CleanupOrigin::uninstall, AppSection::history, true, AppSection::explore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.origin));
        PlanFixture p;
        FixtureParts& m = p.m();
        m.selection().setInCleanup({candidateAt(m, p.cache("com.example.editor"))}, true);
        m.review().prepareCleanupPlan();
        const CleanupPlan plan = *m.review().activePlan().value();
        // From here on the active plan is empty, as during a run. The executing activity keeps the
        // sheet up, and once that is idle again the receipt takes over, so the sheet does not
        // vanish between progress and completion.
        m.review().setActivePlan(std::nullopt);  // the run started
        m.activity().setCleanupActivity(CleanupActivity::executing);
        EXPECT_EQ(m.review().presentedCleanupSheetPlan()->id, plan.id);
        m.activity().setCleanupActivity(CleanupActivity::idle);
        CleanupRecord receipt;
        receipt.planID = plan.id;
        receipt.origin = c.origin;
        // One blank recovery item is enough: a receipt with something to recover gets the longer
        // notice that mentions Trash.
        if (c.recoverable) receipt.recoveryItems.emplace_back();
        m.review().setLatestCleanup(receipt);
        // Overrides the explore, history or other page that preparing the plan had recorded, so
        // the row decides it.
        m.review().setCleanupReviewOpenedFrom(c.openedFrom);
        EXPECT_EQ(m.review().presentedCleanupSheetPlan()->id, plan.id);

        m.review().closeCleanupSheet();
        EXPECT_EQ(m.navigation().section().value(), c.section);
        EXPECT_EQ(m.navigation().notice().value(), c.recoverable
                                          ? "Cleanup saved to Cleanup Receipts. Recovery remains available from Trash."
                                          : "Cleanup saved to Cleanup Receipts.");
        EXPECT_FALSE(m.review().latestCleanup().value());
        EXPECT_FALSE(m.review().cleanupSheetPlan().value());
        EXPECT_EQ(m.review().presentedCleanupSheetPlan(), std::nullopt);
    }
}

// The counterpart of a started run: the active plan is gone too, but the activity is idle and
// there is no receipt. The sheet's copy of the plan is still stored, yet it is not presented.
TEST(CleanupReview, TheSheetIsNotPresentedForAPlanAScanCleared) {
    PlanFixture p;
    FixtureParts& m = p.m();
    m.selection().setInCleanup({candidateAt(m, p.cache("com.example.editor"))}, true);
    m.review().prepareCleanupPlan();
    m.review().setActivePlan(std::nullopt);  // what a starting scan does
    EXPECT_TRUE(m.review().cleanupSheetPlan().value());
    EXPECT_EQ(m.review().presentedCleanupSheetPlan(), std::nullopt);
}

// Starts from a plan that may run and changes one thing per row. A plan without a volume id is
// accepted on the strength of its snapshot id; one that names a volume must name the selected one.
TEST(CleanupReview, APlanMayRunOnlyOnItsOwnScanAndAWritableConnectedVolume) {
    PlanFixture p;
    FixtureParts& m = p.m();
    CleanupPlan plan;
    plan.snapshotID = m.scan().snapshot()->id;
    const StorageVolume volume = m.volume().selectedVolume().value();
    struct Case {
        const char* what;
        std::function<void(CleanupPlan&, StorageVolume&)> change;
        bool allowed;
    };
    const std::vector<Case> cases{
        {"no volume id, current scan", [](CleanupPlan&, StorageVolume&) {}, true},
        {"its own volume id", [](CleanupPlan& c, StorageVolume&) { c.volumeID = FixtureParts::kStartupID; }, true},
        {"another volume id", [](CleanupPlan& c, StorageVolume&) { c.volumeID = FixtureParts::kDataID; }, false},
        {"scan replaced", [](CleanupPlan& c, StorageVolume&) { c.snapshotID = Uuid::random(); }, false},
        {"read-only volume", [](CleanupPlan&, StorageVolume& v) { v.isWritable = false; }, false},
        {"volume gone", [](CleanupPlan&, StorageVolume& v) { v.isConnected = false; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Plan and volume are copied afresh for each row, which lets the rows share one fixture.
        // The read-only volume of the fifth row, for example, is writable again in the sixth, so
        // that row fails for its lost connection alone.
        CleanupPlan changed = plan;
        StorageVolume v = volume;
        c.change(changed, v);
        // Listed so, the volume is read again in place (no volume change).
        p.f.volumes[0] = v;
        m.volume().refreshVolumes();
        EXPECT_EQ(m.review().canExecute(changed), c.allowed);
    }
}

// --- Make Room ---------------------------------------------------------------------

// Results of large caches under the fixture home: `sizes` in bytes, each with a file identity.
ScanSnapshot makeRoomResults(FixtureParts& f, const std::vector<std::int64_t>& sizes, SafetyLevel safety) {
    // Starts from an empty scan of the selected volume and marks it ready and completed at the
    // fixture clock's time, so the results count as fresh until a test advances the clock.
    ScanSnapshot s = VolumeSession::emptyScan(f.volume().selectedVolume().value());
    s.status = ScanStatus::ready;
    s.startedAt = s.completedAt = f.home.clock().now();
    std::uint64_t inode = 100;
    for (std::int64_t size : sizes) {
        ScanCandidate c;
        c.id = Uuid::random();
        c.category = ScanCategory::caches;
        // The folder on disk is tiny and the gigabytes exist just in the candidate's size. The
        // counter names the folder and serves as its identity, so the first is big100 with
        // identity 100 and the next big101 with 101, and equal sizes still give distinct
        // candidates.
        c.path = f.home.folder("Library/Caches/big" + std::to_string(inode), 4096, 40);
        c.displayName = std::string(PathRules::lastComponent(c.path));
        c.size = size;
        c.itemCount = 1;
        c.safety = safety;
        c.fileSystemIdentity = FileSystemIdentity{1, inode++};
        s.candidates.push_back(c);
    }
    return s;
}

// Three caches of 1 GB make 3 GB, short of the 5 GB goal, so the plan opens with a notice of the
// shortfall. With 3 GB and 2 GB the goal is met exactly, which already counts as covered and
// brings no notice.
TEST(CleanupReview, AMakeRoomPlanShortOfItsGoalSaysHowMuchItCovers) {
    struct Case {
        std::vector<std::int64_t> sizes;
        std::optional<std::string> notice;
    };
    const std::vector<Case> cases{
        {{GB, GB, GB}, "This plan covers 3 GB of your 5 GB goal."},
        {{3 * GB, 2 * GB}, std::nullopt},
    };
    for (const Case& c : cases) {
        FixtureParts f;
        FixtureParts& m = f;
        m.scan().publishResults(makeRoomResults(f, c.sizes, SafetyLevel::safe));
        std::set<Uuid> ids;
        for (const auto& candidate : m.scan().snapshot()->candidates) ids.insert(candidate.id);
        m.navigation().setNotice(std::nullopt);

        m.review().prepareMakeRoomPlan(ids, 5 * GB);
        ASSERT_TRUE(m.review().activePlan().value());
        EXPECT_EQ(m.review().activePlan().value()->origin, CleanupOrigin::makeRoom);
        EXPECT_EQ(m.navigation().notice().value(), c.notice);
        EXPECT_EQ(m.activity().cleanupActivity().value(), CleanupActivity::idle);
    }
}

// Both refusals come as error messages. For results of the same age the ordinary review gives a
// notice instead, so the two paths are not interchangeable.
TEST(CleanupReview, AMakeRoomPlanIsRefusedDuringAScanOrOnStaleResults) {
    FixtureParts f;
    FixtureParts& m = f;
    m.scan().publishResults(makeRoomResults(f, {GB}, SafetyLevel::safe));
    const std::set<Uuid> ids{m.scan().snapshot()->candidates[0].id};
    m.activity().setScanning(true);
    m.review().prepareMakeRoomPlan(ids, GB);
    EXPECT_EQ(m.navigation().errorMessage().value(), "Wait for the scan to finish before reviewing a Make Room plan.");
    // Lifted again so that the second refusal can come from the age of the results and not from
    // the scan. The check for no plan at the end covers both attempts.
    m.activity().setScanning(false);
    f.home.clock().advance(86'401);
    m.review().prepareMakeRoomPlan(ids, GB);
    EXPECT_EQ(m.navigation().errorMessage().value(),
              "Refresh the scan before reviewing a plan. Storage has changed since these results were collected.");
    EXPECT_FALSE(m.review().activePlan().value());
}

// An item at the review level starts outside the draft. The first toggle records it as added and
// the second as omitted, and the omission is what counts for membership afterwards.
TEST(CleanupReview, TogglingAReviewItemStagesItAndTogglingAgainOmitsIt) {
    FixtureParts f;
    FixtureParts& m = f;
    m.scan().publishResults(makeRoomResults(f, {GB, GB}, SafetyLevel::review));
    const ScanCandidate item = m.scan().snapshot()->candidates[0];
    EXPECT_FALSE(m.review().isInMakeRoomDraft(item));

    m.review().toggleMakeRoomCandidate(item);
    EXPECT_TRUE(m.review().makeRoomDraft().addedReviewCandidateIDs()->count(item.id));
    EXPECT_TRUE(m.review().isInMakeRoomDraft(item));
    m.review().toggleMakeRoomCandidate(item);
    EXPECT_TRUE(m.review().makeRoomDraft().omittedCandidateIDs()->count(item.id));
    EXPECT_FALSE(m.review().isInMakeRoomDraft(item));

    // A local copy, so the published candidate keeps its review level. Both share one id, which
    // lets the two checks below cover the protected toggle and the one made during a scan.
    ScanCandidate protectedItem = m.scan().snapshot()->candidates[1];
    protectedItem.safety = SafetyLevel::protected_;
    m.review().toggleMakeRoomCandidate(protectedItem);
    m.activity().setScanning(true);
    // This candidate could be toggled at any other time; the running scan is what makes the call
    // do nothing.
    m.review().toggleMakeRoomCandidate(m.scan().snapshot()->candidates[1]);
    EXPECT_FALSE(m.review().makeRoomDraft().addedReviewCandidateIDs()->count(protectedItem.id));
    EXPECT_FALSE(m.review().makeRoomDraft().omittedCandidateIDs()->count(protectedItem.id));

    EXPECT_FALSE(m.scan().currentSnapshotIncludesAggressiveMakeRoomSearch());
    // The results were published by hand, so they do not count as an aggressive search until their
    // id is stored here. The answer depends on that id matching the current snapshot.
    m.volume().session().aggressiveMakeRoomSnapshotID.set(m.scan().snapshot()->id);
    EXPECT_TRUE(m.scan().currentSnapshotIncludesAggressiveMakeRoomSearch());
}

}  // namespace
}  // namespace dravik::test
