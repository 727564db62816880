/*
 * Drives a model built by FixtureModel through whole scans over a temporary home and checks what a
 * person would see: progress, notices, the current section, the selection and the saved result.
 * beginScan starts work on other threads whose results come back as tasks on the fixture's
 * executor, so tests check immediate effects first, then call settle() or poll with runUntil, and
 * check the outcome after that. Faults, holds and replacement services go into the fixture before
 * make() builds the model. Two helpers park a running scan at a known point, one at a category's
 * job and one at the scanner's last step, so stops, volume changes and choices land mid-scan
 * without relying on timing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include "ProcessProbe.h"
#include "FixtureModel.h"
#include "core/DeveloperToolScanning.h"
#include "FaultFs.h"
#include "platform/Cancellation.h"

namespace dravik::test {
namespace {

// Runs the main thread until `done` holds.
bool runUntil(FixtureModel& f, const std::function<bool()>& done) {
    // Each poll runs the queued main-thread tasks before asking `done`, so a condition that rests
    // on posted work can come true between two polls.
    if (eventually([&] {
            f.executor->runPending();
            return done();
        }))
        return true;
    // ADD_FAILURE marks the test failed but does not leave it. Callers wrap the result in
    // ASSERT_TRUE so that they stop there and do not go on with a scan in an unexpected state.
    ADD_FAILURE() << "timed out";
    return false;
}

// Holds one category's job until released; a stopped scan refuses it.
class CategoryHold {
public:
    explicit CategoryHold(ScanCategory held) : m_held(held) {}
    // The returned gate keeps a pointer to this object and runs on the scan's threads, so the hold
    // must outlive every scan that uses it. That is why the tests declare it before the fixture:
    // locals are destroyed in reverse order.
    FileSystemScanner::CategoryGate gate() {
        return [this](ScanCategory category, std::stop_token stop) {
            if (category != m_held) return;
            std::unique_lock lock(m_mutex);
            // Returns when the hold is opened or when a stop is requested, whichever comes first.
            // A stop needs no call to release(), so a test can end a held scan by stopping it.
            m_condition.wait(lock, stop, [&] { return m_open; });
            // Waking with the hold still closed means that a stop ended the wait. If both
            // happened, the open hold wins and the job goes on.
            if (!m_open) throw CancellationError();
        };
    }
    void release() {
        {
            // The flag changes under the mutex, so a job that has just found it false cannot miss
            // the notification before it starts waiting. It is never cleared, so a job that
            // arrives later passes straight through.
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_condition.notify_all();
    }

private:
    ScanCategory m_held;
    std::mutex m_mutex;
    // The _any variant is needed because std::condition_variable has no wait that takes a stop
    // token.
    std::condition_variable_any m_condition;
    bool m_open = false;
};

// The startup volume's scanner waits at `hold`; everything else is standard.
// `reportedID`: the volume the startup volume's scanner says its results
// belong to; the volume's own when none.
void holdScans(FixtureModel& f, CategoryHold& hold, std::optional<std::string> reportedID = std::nullopt) {
    // The factory holds `f` and `hold` by reference but its own copy of the standard factory. The
    // tests install it before make(), so that the model's first services already carry the held
    // scanner.
    f.dependencies.makeServices = [&f, &hold, reportedID, standard = TessikModel::standardServices(f.home.services())](
                                      const StorageVolume& volume, const std::string& home) {
        TessikModel::VolumeServices services = standard(volume, home);
        // The standard services are built first and only the scanner is swapped, so the startup
        // volume keeps the rest of its usual services and other volumes are untouched.
        if (volume.isStartup)
            services.scanner =
                std::make_shared<FileSystemScanner>(home, FileSystemScanScope::home(), reportedID.value_or(volume.id),
                                                    volume.name, hold.gate(), f.home.services());
        return services;
    };
}

// Reads the folder through a store of its own, so the answer comes from what reached the disk and
// not from the model's memory. No value means that nothing could be loaded for the volume.
std::optional<Uuid> savedScanID(FixtureModel& f, const std::string& volumeID) {
    auto saved = SnapshotStore(f.storeFolder.root()).load(volumeID, false);
    return saved ? std::optional(saved->id) : std::nullopt;
}

// Returns the first match as a pointer into the given vector, or null. The pointer is good only
// while that vector lives unchanged, so it must not be kept across a rescan.
const ScanCandidate* byPath(const std::vector<ScanCandidate>& candidates, const std::string& suffix) {
    for (const ScanCandidate& c : candidates)
        if (c.path.ends_with(suffix)) return &c;
    return nullptr;
}

// False covers two cases: the item is shown but unticked, or it is not shown at all. Tests that
// need to tell them apart also look the path up with byPath.
bool isSelected(const TessikModel& m, const std::string& suffix) {
    const std::vector<ScanCandidate> shown = m.selection().displayCandidates();
    const ScanCandidate* c = byPath(shown, suffix);
    return c && m.selection().selectedCandidateIDs()->contains(c->id);
}

// Paths relative to the fixture's home, used both to build files and as suffixes to find
// candidates. The default selection ticks the Playwright and log items; the Docker image and
// OrbStack are review items, which start unticked.
constexpr const char* kPlaywright = "Library/Caches/ms-playwright";
constexpr const char* kLogs = "Library/Logs/Editor";
constexpr const char* kDockerImage = "Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw";
constexpr const char* kOrbStack = "Library/Caches/OrbStack";

TEST(TessikModelScan, ScansTheHomeAnnouncesEachCategoryOnceSavesAndCarriesTheSelectionOver) {
    FixtureModel f;
    f.home.layOutEverything();
    TessikModel& m = f.make();
    f.settle();

    // With both flags false the scan moves the person to the Clean section. The rescan further
    // down passes true for both and stays in Explore.
    m.scan().beginScan(ScanPurpose::manual(), false, false);
    // Checked before settle(), so the scanning flag and the section must change inside beginScan
    // itself and not in a later task.
    EXPECT_TRUE(m.activity().isScanning().value());
    EXPECT_EQ(m.navigation().section().value(), AppSection::clean);
    f.settle();

    ASSERT_FALSE(m.activity().isScanning().value());
    ASSERT_EQ(m.scan().snapshot()->status, ScanStatus::ready);
    EXPECT_EQ(m.navigation().notice().value(), "Scan complete. Review the findings before anything changes.");
    ASSERT_FALSE(f.announcer->announcements.empty());
    std::set<std::string> announced;
    // The capture takes the category's name and leaves the count out. The same name announced at
    // "2 of 7" and again at "3 of 7" therefore gives one key, and the second insert below fails.
    const std::regex form("Scanning (.+)\\. [0-7] of 7 categories complete\\.");
    for (const auto& [text, priority] : f.announcer->announcements) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(text, match, form)) << text;
        EXPECT_TRUE(announced.insert(match[1]).second) << "announced twice: " << text;
        EXPECT_EQ(priority, AnnouncementPriority::medium);
    }

    // The default selection, and the result saved under the volume's own name.
    std::set<Uuid> defaults;
    // The expected set is worked out from the published candidates with the selection policy
    // itself, at the fixture clock's time, so a change to the fixture's files needs no list edited
    // here.
    for (const auto& c : ScanSelectionPolicy::defaultSelection(m.scan().snapshot()->candidates, {}, nullptr, f.home.clock().now()))
        defaults.insert(c.id);
    // Without this, an empty default set would equal an empty selection and the next check would
    // prove nothing.
    EXPECT_FALSE(defaults.empty());
    EXPECT_EQ(m.selection().selectedCandidateIDs().value(), defaults);
    EXPECT_EQ(savedScanID(f, FixtureModel::kStartupID), m.scan().snapshot()->id);
    bool named = false;
    for (const auto& entry : std::filesystem::directory_iterator(f.storeFolder.root())) {
        const std::string name = entry.path().filename();
        named = named || (name.starts_with("last-scan-") && name.ends_with(".json"));
    }
    EXPECT_TRUE(named);

    // The person ticks two review items and unticks a safe one; one of the
    // ticked files is then replaced by another file at the same path.
    for (const char* item : {kDockerImage, kOrbStack}) {
        const ScanCandidate* c = byPath(m.scan().snapshot()->candidates, item);
        ASSERT_NE(c, nullptr) << item;
        // The toggle must tick the item. Were it a safe item that is already selected, the same
        // call would untick it and the later checks would mean the opposite.
        ASSERT_EQ(c->safety, SafetyLevel::review);
        m.selection().toggleSelection(*c);
    }
    const ScanCandidate* playwright = byPath(m.scan().snapshot()->candidates, kPlaywright);
    ASSERT_TRUE(playwright && m.selection().selectedCandidateIDs()->contains(playwright->id));
    m.selection().toggleSelection(*playwright);
    // The replacement gets the old file's size, so neither path nor size gives the change away;
    // what differs is the file itself.
    const std::int64_t dockerBytes = byPath(m.scan().snapshot()->candidates, kDockerImage)->size;
    f.home.file(std::string(kDockerImage) + ".new", dockerBytes, 40);
    // The new file is written beside the old one and then renamed over it. Both exist at once, so
    // they cannot share an inode number, which deleting and rewriting the path could allow.
    std::filesystem::rename(f.home.path(std::string(kDockerImage) + ".new"), f.home.path(kDockerImage));

    m.navigation().setSection(AppSection::explore);
    m.scan().beginScan(ScanPurpose::manual(), true, true);
    // During the rescan the selection is empty and the refreshing flag is up; the choices come
    // back only with the new result.
    EXPECT_TRUE(m.scan().isRefreshingCleanupResults().value());
    EXPECT_TRUE(m.selection().selectedCandidateIDs()->empty());
    f.settle();

    EXPECT_EQ(m.navigation().section().value(), AppSection::explore);
    EXPECT_FALSE(m.scan().isRefreshingCleanupResults().value());
    EXPECT_TRUE(isSelected(m, kOrbStack));       // same path, category and file
    EXPECT_FALSE(isSelected(m, kDockerImage));   // another file now: the defaults hold
    // Shows that the image was found again, so the unticked state above comes from the selection
    // and not from a missing candidate.
    ASSERT_NE(byPath(m.scan().snapshot()->candidates, kDockerImage), nullptr);
    EXPECT_FALSE(isSelected(m, kPlaywright));    // unticked stays unticked
    EXPECT_TRUE(isSelected(m, kLogs));           // untouched safe item
}

TEST(TessikModelScan, ChoicesAndCategoryExclusionsMadeMidScanHoldInLaterReportsAndTheResult) {
    CategoryHold hold(ScanCategory::developer);  // outlives the model's scan thread
    FixtureModel f;
    f.home.layOutEverything();
    holdScans(f, hold);
    TessikModel& m = f.make();
    f.settle();

    m.scan().beginScan(ScanPurpose::manual(), false, false);
    // The developer category is still held, so these items come from partial results. Both must be
    // ticked by default first, or unticking them would show nothing.
    ASSERT_TRUE(runUntil(f, [&] { return isSelected(m, kPlaywright) && isSelected(m, kLogs); }));
    // The lookup and the toggle share one expression because the pointer leads into the list
    // displayCandidates() returns, and a temporary list would last only to the end of the
    // statement.
    m.selection().toggleSelection(*byPath(m.selection().displayCandidates(), kPlaywright));
    m.selection().setCategoryExcluded(ScanCategory::logs, true);
    EXPECT_EQ(m.navigation().notice().value(),
              "This category is excluded from future scans. Its items left cleanup and any open review was closed.");
    EXPECT_FALSE(isSelected(m, kPlaywright));
    EXPECT_FALSE(isSelected(m, kLogs));

    int reports = 0;
    // Once false it stays false, so a single report that brought either item back is caught even
    // if a later one drops it again.
    bool heldOut = true;
    // The observer is in place before the hold opens, so it sees the reports that follow the
    // person's choices. Empty progress values are not counted.
    Observation watch = m.scan().scanProgress().observe([&](const auto& progress) {
        if (!progress) return;
        ++reports;
        // The selection follows each report; check it on the next turn.
        f.executor->post([&] { heldOut = heldOut && !isSelected(m, kPlaywright) && !isSelected(m, kLogs); });
    });
    hold.release();
    f.settle();
    // Ends the observation once the scan has settled, since its callback writes to the locals
    // above.
    watch.end();

    // With no reports `heldOut` would still be true, so the check after this one counts only if at
    // least one report came.
    EXPECT_GT(reports, 0);
    EXPECT_TRUE(heldOut);
    ASSERT_EQ(m.scan().snapshot()->status, ScanStatus::ready);
    ASSERT_NE(byPath(m.scan().snapshot()->candidates, kLogs), nullptr);  // the scan had read them already
    EXPECT_FALSE(isSelected(m, kPlaywright));
    EXPECT_FALSE(isSelected(m, kLogs));
    // An item that nobody touched is still ticked, so the person's choices have not simply emptied
    // the selection.
    EXPECT_TRUE(isSelected(m, "code/zigapp/zig-cache"));
}

TEST(TessikModelScan, AStoppedScanPublishesAndSavesWhatItFound) {
    CategoryHold hold(ScanCategory::developer);  // outlives the model's scan thread
    FixtureModel f;
    f.home.layOutEverything();
    holdScans(f, hold);
    TessikModel& m = f.make();
    f.settle();

    m.scan().beginScan(ScanPurpose::manual(), false, false);
    // Waits until the logs are in the partial results; a stop before that might leave nothing to
    // keep.
    ASSERT_TRUE(runUntil(f, [&] { return isSelected(m, kLogs); }));
    // The hold is never released in this test. The stop wakes the held job, which throws
    // CancellationError, and the scan ends as cancelled with the categories it had finished.
    m.scan().stopScan();
    // This notice appears at once. After settle() the final one has taken its place, so the two
    // checks cover both steps of stopping.
    EXPECT_EQ(m.navigation().notice().value(), "Stopping after the current item. Completed categories will remain available.");
    f.settle();

    EXPECT_FALSE(m.activity().isScanning().value());
    EXPECT_EQ(m.scan().snapshot()->status, ScanStatus::cancelled);
    EXPECT_NE(byPath(m.scan().snapshot()->candidates, kLogs), nullptr);
    EXPECT_TRUE(isSelected(m, kLogs));
    EXPECT_EQ(m.navigation().notice().value(), "Scan stopped. Completed categories remain available.");
    EXPECT_EQ(savedScanID(f, FixtureModel::kStartupID), m.scan().snapshot()->id);
}

TEST(TessikModelScan, AVolumeChangeMidScanDropsItsProgressAndResult) {
    CategoryHold hold(ScanCategory::developer);  // outlives the model's scan thread
    FixtureModel f;
    f.home.layOutEverything();
    holdScans(f, hold);
    TessikModel& m = f.make();
    f.settle();

    m.scan().beginScan(ScanPurpose::manual(), false, false);
    // Progress has to exist before the volume goes, or finding none afterwards would not show that
    // it was dropped.
    ASSERT_TRUE(runUntil(f, [&] { return m.scan().scanProgress().value().has_value(); }));
    f.volumes = {FixtureModel::dataVolume()};  // the startup volume is gone
    // Nothing opens the hold, so the parked job can leave its gate only through a stop request.
    m.volume().refreshVolumes();
    f.settle();

    EXPECT_FALSE(m.activity().isScanning().value());
    EXPECT_FALSE(m.scan().scanProgress().value().has_value());
    EXPECT_EQ(m.scan().snapshot()->status, ScanStatus::neverScanned);
    EXPECT_EQ(m.navigation().notice().value(), "Computer was disconnected. Its receipts are kept; connect it again to continue.");
    // Contrast with a scan the person stops, whose partial result is saved: a vanished volume
    // leaves no saved scan at all.
    EXPECT_EQ(savedScanID(f, FixtureModel::kStartupID), std::nullopt);

    // Without a scanner the volume cannot be scanned.
    m.scan().beginScan(ScanPurpose::manual(), false, false);
    EXPECT_EQ(m.navigation().errorMessage().value(), "Reconnect Computer before scanning it.");
    EXPECT_FALSE(m.activity().isScanning().value());
}

TEST(TessikModelScan, AResultForAnotherRootIsNeitherPublishedNorSavedNorHandedOn) {
    CategoryHold hold(ScanCategory::developer);  // outlives the model's scan thread
    FixtureModel f;
    f.home.layOutEverything();
    holdScans(f, hold, "another-id");  // the volume's id changed under the scanner, the generation stays
    TessikModel& m = f.make();
    f.settle();
    // Nothing has been scanned yet, so this is the id of the model's initial snapshot. Finding it
    // again at the end shows that the foreign result was not published.
    const Uuid before = m.scan().snapshot()->id;

    // A Maintain purpose is used because a finished evaluation is normally handed on to Maintain
    // Mode, so an empty hand-off list at the end means something.
    m.scan().beginScan(ScanPurpose::maintainEvaluation(), false, false);
    EXPECT_TRUE(m.activity().maintainIsWorking().value());
    ASSERT_TRUE(runUntil(f, [&] { return m.scan().scanProgress().value().has_value(); }));
    // The scan is let run to its natural end: what is under test is a complete result that names
    // the wrong volume, not a cancelled one.
    hold.release();
    f.settle();

    EXPECT_EQ(m.navigation().notice().value(),
              "The scan stopped because the selected volume disconnected or changed. Its previous saved result was "
              "preserved.");
    EXPECT_EQ(m.scan().snapshot()->id, before);
    EXPECT_FALSE(m.activity().isScanning().value());
    EXPECT_FALSE(m.activity().maintainIsWorking().value());
    EXPECT_EQ(m.scan().scanPurpose(), ScanPurpose::manual());
    EXPECT_EQ(savedScanID(f, FixtureModel::kStartupID), std::nullopt);
    EXPECT_TRUE(f.maintainHooks->handOffs.empty());
}

// The scanner's last step, its project-aware safety, held once armed until
// released: a stop asked while it waits comes after every category finished.
class HeldLastStep final : public DeveloperToolScanning {
public:
    // This and the other overrides, apart from the held step, pass straight to the shared none()
    // tools, so using this class changes when the scan ends and not what it finds.
    CargoBuildFolderAnalysis analyze(const std::string& folder, bool measuring, std::stop_token stop) const override {
        return tools().analyze(folder, measuring, std::move(stop));
    }
    bool readsProjectFile(std::string_view name) const override { return tools().readsProjectFile(name); }
    void noteProjectFile(ProjectSurvey& survey, const std::string& file, Date now) const override {
        tools().noteProjectFile(survey, file, now);
    }
    std::string oldCopiesSummary(const std::vector<BuildCopy>& copies) const override {
        return tools().oldCopiesSummary(copies);
    }
    std::vector<ToolVersionOffer> toolVersionOffers(const std::string& home,
                                                    const ProjectSurvey& survey) const override {
        return tools().toolVersionOffers(home, survey);
    }
    // Holds one call per arm(): the flag is cleared on arrival, so scans before arm() and later
    // calls pass through. The wait takes no stop token, because a stop must not cut it short; only
    // release() ends it.
    std::vector<ScanCandidate> applyProjectAwareSafety(const ProjectSurvey& survey,
                                                       const std::vector<ScanCandidate>& candidates,
                                                       const std::string& home) const override {
        {
            // The wait gives up the mutex while it sleeps, so arrived() and release() can take it
            // from the main thread. The lock's scope ends before the real step runs.
            std::unique_lock lock(m_mutex);
            if (m_armed) {
                m_armed = false;
                m_arrived = true;
                m_condition.wait(lock, [&] { return m_released; });
            }
        }
        return tools().applyProjectAwareSafety(survey, candidates, home);
    }

    // To be called before beginScan; a scan that has already passed its last step would not be
    // held.
    void arm() {
        std::lock_guard lock(m_mutex);
        m_armed = true;
    }
    bool arrived() const {
        std::lock_guard lock(m_mutex);
        return m_arrived;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_condition.notify_all();
    }

private:
    static const DeveloperToolScanning& tools() { return DeveloperToolScanning::none(); }
    mutable std::mutex m_mutex;
    // Mutable, as are the mutex and two of the flags, because the held step is a const override
    // that has to wait and to note its arrival.
    mutable std::condition_variable m_condition;
    mutable bool m_armed = false;
    mutable bool m_arrived = false;
    // Written only by release() and never reset, so an object that has been released holds nothing
    // again, even if armed once more.
    bool m_released = false;
};

// A Maintain scan stopped after its scanner had finished every category
// leaves the published results, restores the person's choices on them and
// tells Maintain Mode.
TEST(TessikModelScan, AMaintainScanStoppedWithoutItsResultTakesTheStoppedPath) {
    // Declared before the fixture, so it is still alive when the fixture and any scan thread that
    // uses it go away.
    HeldLastStep held;
    FixtureModel f;
    f.home.layOutEverything();
    f.home.useDeveloperTools(held);
    // Made again after the tools are swapped in, so that the scanners are built from the home's
    // services with the held step in them.
    f.dependencies.makeServices = TessikModel::standardServices(f.home.services());
    // A failed ASSERT leaves the test early. This guard is declared after the fixture and so
    // destroyed before it, which frees a waiting scan thread before the fixture is torn down.
    struct Release {
        HeldLastStep& held;
        ~Release() { held.release(); }
    } releasedWhateverHappens{held};
    TessikModel& m = f.make();
    f.settle();
    m.scan().beginScan(ScanPurpose::manual(), false, false);
    f.settle();
    const Uuid published = m.scan().snapshot()->id;
    // Makes the selection differ from the defaults, so that its return below can only be the
    // person's own choices and not a fresh default selection.
    m.selection().toggleSelection(*byPath(m.scan().snapshot()->candidates, kOrbStack));
    const std::set<Uuid> chosen = m.selection().selectedCandidateIDs().value();

    const Uuid proposal = Uuid::random();
    held.arm();
    m.scan().beginScan(ScanPurpose::maintainExecution(proposal), true, false);
    ASSERT_TRUE(m.selection().selectedCandidateIDs()->empty());
    // From here the scan thread waits in its last step, with every category done.
    ASSERT_TRUE(runUntil(f, [&] { return held.arrived(); }));
    // The order matters: the stop is asked while the step waits, and only then is the step
    // released. Released first, the scan could finish and deliver its result before the stop
    // arrived.
    m.scan().cancelMaintainScan(false);
    held.release();
    ASSERT_TRUE(runUntil(f, [&] { return !m.activity().isScanning().value(); }));

    EXPECT_FALSE(m.activity().isScanning().value());
    EXPECT_FALSE(m.activity().maintainIsWorking().value());
    EXPECT_FALSE(m.scan().isRefreshingCleanupResults().value());
    EXPECT_EQ(m.scan().scanPurpose(), ScanPurpose::manual());
    EXPECT_EQ(m.scan().snapshot()->id, published);
    EXPECT_EQ(m.selection().selectedCandidateIDs().value(), chosen);
    ASSERT_EQ(f.maintainHooks->stopped.size(), 1u);
    EXPECT_EQ(f.maintainHooks->stopped[0], ScanPurpose::maintainExecution(proposal));
    EXPECT_TRUE(f.maintainHooks->handOffs.empty());
    // The checks above hold as soon as scanning ends. Running the remaining tasks then shows that
    // no late result replaces the published snapshot.
    f.settle();
    EXPECT_EQ(m.scan().snapshot()->id, published);
}

TEST(TessikModelScan, StartingIsRefusedSilentlyWhileAScanOrACleanupRuns) {
    FixtureModel f;
    TessikModel& m = f.make();
    f.settle();
    m.activity().setCleanupActivity(CleanupActivity::restoring);
    m.scan().beginScan(ScanPurpose::manual(), false, false);
    EXPECT_FALSE(m.activity().isScanning().value());
    m.activity().setCleanupActivity(CleanupActivity::idle);
    // Sets the flag directly to stand in for a running scan; no scan thread exists here.
    m.activity().setScanning(true);
    // An accepted manual scan would move to the Clean section, so staying in Overview shows that
    // the call was refused before it changed anything.
    m.navigation().setSection(AppSection::overview);
    m.scan().beginScan(ScanPurpose::manual(), false, false);
    EXPECT_EQ(m.navigation().section().value(), AppSection::overview);
    EXPECT_FALSE(m.navigation().notice().value());
    EXPECT_FALSE(m.navigation().errorMessage().value());
}

// The notice a finished scan leaves, by purpose and by whether its save worked.
TEST(TessikModelScan, NoticesAndHandOffsByPurposeAndSave) {
    struct Case {
        const char* what;
        ScanPurpose purpose;
        bool saveFails;
        std::optional<std::string> notice;
        AppSection section;
        std::vector<std::string> handOffPrefixes;
    };
    const Uuid proposal = Uuid::random();
    const std::string saveFailed = "The scan finished, but its local cache could not be saved.";
    const std::string nothing = "Scan complete. Nothing urgent was found.";
    // The home holds no laid-out files, hence "Nothing urgent was found". A failed save is told
    // only for the Maintain purposes; the manual row keeps its usual notice.
    const Case cases[] = {
        {"manual", ScanPurpose::manual(), false, nothing, AppSection::clean, {}},
        {"manual, save fails", ScanPurpose::manual(), true, nothing, AppSection::clean, {}},
        {"make room", ScanPurpose::makeRoom(), false, nothing, AppSection::makeRoom, {}},
        {"evaluation", ScanPurpose::maintainEvaluation(), false, std::nullopt, AppSection::history, {"evaluation"}},
        {"evaluation, save fails", ScanPurpose::maintainEvaluation(), true, saveFailed, AppSection::history,
         {"evaluation"}},
        {"execution, save fails", ScanPurpose::maintainExecution(proposal), true, saveFailed, AppSection::history,
         {"execution"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureModel f;
        TempTree broken;
        // A plain file stands where the store expects its folder, so saving fails without any
        // change of permissions, which would not stop a test run as root.
        broken.writeFile("store", "a file where the folder should be");
        if (c.saveFails) f.dependencies.snapshotStore = std::make_shared<SnapshotStore>(broken.path("store"));
        TessikModel& m = f.make();
        f.settle();
        // Starts in a section that no purpose leads to, so a row that expects History shows that
        // the scan left the person where they were.
        m.navigation().setSection(AppSection::history);
        m.scan().beginScan(c.purpose, false, false);
        EXPECT_EQ(m.activity().maintainIsWorking().value(), c.purpose.isMaintain());
        f.settle();

        ASSERT_EQ(m.scan().snapshot()->status, ScanStatus::ready);
        EXPECT_EQ(m.navigation().notice().value(), c.notice);
        EXPECT_EQ(m.navigation().section().value(), c.section);
        // Reads the fixture's own folder. In the failing rows the model was given another store,
        // so nothing may turn up here.
        EXPECT_EQ(savedScanID(f, FixtureModel::kStartupID).has_value(), !c.saveFails);
        EXPECT_EQ(m.scan().aggressiveMakeRoomSnapshotID().value().has_value(), c.purpose == ScanPurpose::makeRoom());
        // An ASSERT, because the loop below indexes handOffs by the expected count.
        ASSERT_EQ(f.maintainHooks->handOffs.size(), c.handOffPrefixes.size());
        for (std::size_t i = 0; i < c.handOffPrefixes.size(); ++i) {
            // An execution hand-off reads "execution", a space, the snapshot's id, and ends with
            // the proposal's id; an evaluation has no proposal to check.
            EXPECT_TRUE(f.maintainHooks->handOffs[i].starts_with(c.handOffPrefixes[i] + " " + m.scan().snapshot()->id.string()));
            if (c.purpose.proposalID) { EXPECT_TRUE(f.maintainHooks->handOffs[i].ends_with(proposal.string())); }
        }
    }
}

// Maintain Mode's check replaces the results the Clean list and the Make
// Room plan rest on: the person is told, once; its own results it replaces
// without a word.
TEST(TessikModelScan, AMaintainCheckThatReplacesThePersonsResultsSaysSo) {
    FixtureModel f;
    f.home.layOutEverything();
    TessikModel& m = f.make();
    f.settle();
    // A Make Room scan gives both things the notice speaks of: cleanup results and a Make Room
    // plan.
    m.scan().beginScan(ScanPurpose::makeRoom(), false, false);
    f.settle();
    ASSERT_FALSE(m.scan().snapshot()->candidates.empty());
    ASSERT_TRUE(m.scan().currentSnapshotIncludesAggressiveMakeRoomSearch());

    m.navigation().setSection(AppSection::maintain);
    // Clears the notice the first scan left, so the one read below must come from the Maintain
    // check.
    m.navigation().setNotice(std::nullopt);
    m.scan().beginScan(ScanPurpose::maintainEvaluation(), false, true);
    f.settle();
    EXPECT_EQ(m.navigation().notice().value(),
              "Maintain Mode checked the disk, so the cleanup results and the Make Room plan were refreshed.");
    EXPECT_EQ(m.navigation().section().value(), AppSection::maintain);

    m.navigation().setNotice(std::nullopt);
    // The results now replaced came from the Maintain check just before, so the notice stays
    // empty.
    m.scan().beginScan(ScanPurpose::maintainEvaluation(), false, true);
    f.settle();
    EXPECT_EQ(m.navigation().notice().value(), std::nullopt);
}

// The Story records each finished scan; a failure is told for the person's
// scans only, with the store's own text when the store refused.
TEST(TessikModelScan, TheStoryRecordsTheScanOrSaysWhyItCouldNot) {
    const std::string failed = "The scan finished, but its private Storage Story checkpoint could not be saved.";
    struct Case {
        const char* what;
        ScanPurpose purpose;
        // `unreadable` spoils the file before the model starts; `unwritable` leaves it alone and
        // makes writes to it fail with EIO.
        enum { none, unreadable, unwritable } fault;
        std::optional<std::string> notice;
        bool storeText;
    };
    const Case cases[] = {
        {"recorded", ScanPurpose::manual(), Case::none, "Scan complete. Nothing urgent was found.", false},
        {"unreadable file", ScanPurpose::manual(), Case::unreadable, failed, true},
        {"failed write", ScanPurpose::makeRoom(), Case::unwritable, failed, false},
        {"unreadable file, Maintain", ScanPurpose::maintainEvaluation(), Case::unreadable, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureModel f;
        const std::string storyFile = f.storeFolder.path(StorageStoryStore::kFileName);
        if (c.fault == Case::unreadable) f.storeFolder.writeFile(StorageStoryStore::kFileName, "{ not json");
        FaultFs faults;
        if (c.fault == Case::unwritable) faults.fail(FaultFs::Operation::write, storyFile, EIO);
        TessikModel& m = f.make();
        f.settle();
        m.scan().beginScan(c.purpose, false, false);
        f.settle();

        ASSERT_EQ(m.scan().snapshot()->status, ScanStatus::ready);
        EXPECT_EQ(m.navigation().notice().value(), c.notice);
        // Holds in every row: trouble with the Story does not keep the scan result itself from
        // being saved.
        EXPECT_EQ(savedScanID(f, FixtureModel::kStartupID), m.scan().snapshot()->id);
        if (c.fault == Case::none) {
            ASSERT_EQ(m.storage().storageStory()->size(), 1u);
            EXPECT_EQ(m.storage().storageStory()->front().id, "scan:" + m.scan().snapshot()->id.string());
        } else {
            EXPECT_TRUE(m.storage().storageStory()->empty());
        }
        // The store's text is expected only for the person's scan over an unreadable file. The
        // Maintain row has the same broken file yet expects neither text nor notice.
        EXPECT_EQ(m.storage().storageStoryLoadError().value(),
                  c.storeText ? std::optional<std::string>(
                                    "Storage Story history could not be read. The original local file was left "
                                    "unchanged.")
                              : std::nullopt);
        EXPECT_EQ(f.maintainHooks->handOffs.size(), c.purpose.isMaintain() ? 1u : 0u);
    }
}

TEST(TessikModelScan, AWaitingFloorReviewOpensOnlyWithinHalfAnHour) {
    // The limit is exclusive: a review that has waited 1,799 s opens, one that has waited 1,800 s
    // does not.
    for (const auto& [waited, opens] : {std::pair{1'799.0, 1}, std::pair{1'800.0, 0}}) {
        FixtureModel f;
        TessikModel& m = f.make();
        f.settle();
        m.maintain().setFloorReviewAfterScan(f.home.clock().now() - waited);
        m.scan().beginScan(ScanPurpose::manual(), true, true);
        f.settle();
        EXPECT_EQ(f.maintainHooks->floorReviews, opens) << waited;
        // The waiting time is cleared in both cases, so a review that came too late does not open
        // after some later scan.
        EXPECT_FALSE(m.maintain().floorReviewAfterScan().has_value());
    }
}

TEST(TessikModelScan, SelectedMapPicksTheRescanMissesComeBackAtTheEnd) {
    FixtureModel f;
    f.home.file("Documents/notes.txt", 4096, 3);
    f.home.file("Documents/draft.txt", 4096, 3);
    TessikModel& m = f.make();
    f.settle();
    m.scan().beginScan(ScanPurpose::manual(), false, false);
    f.settle();

    ScanSnapshot withPicks = m.scan().snapshot().value();
    // The scan does not list these two small documents, so they are built as picked candidates and
    // published by hand beside the scanned ones.
    const ScanCandidate notes = m.volume().scanner()->pickedCandidate(f.home.path("Documents/notes.txt"));
    const ScanCandidate draft = m.volume().scanner()->pickedCandidate(f.home.path("Documents/draft.txt"));
    withPicks.candidates.push_back(notes);
    withPicks.candidates.push_back(draft);
    const std::size_t scanned = withPicks.candidates.size() - 2;
    m.scan().publishResults(withPicks);
    // Only the notes are selected. The draft stays in the published list unselected, which is what
    // decides that it does not come back.
    m.selection().setSelection({notes}, true);

    m.scan().beginScan(ScanPurpose::manual(), true, true);
    f.settle();

    const auto& candidates = m.scan().snapshot()->candidates;
    // With n scanned candidates the list held n + 2 before the rescan and holds n + 1 after it:
    // the selected pick is added at the end, the other is gone.
    ASSERT_EQ(candidates.size(), scanned + 1);
    const ScanCandidate& back = candidates.back();
    EXPECT_EQ(back.path, notes.path);
    // The pick comes back as a new candidate with a new id, so the selection has to hold the new
    // id and not the old one.
    EXPECT_NE(back.id, notes.id);
    EXPECT_EQ(back.category, ScanCategory::largeFiles);
    EXPECT_TRUE(m.selection().selectedCandidateIDs()->contains(back.id));
    EXPECT_EQ(byPath(candidates, "Documents/draft.txt"), nullptr);
}

}  // namespace
}  // namespace dravik::test
