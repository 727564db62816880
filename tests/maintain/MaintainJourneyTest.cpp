/*
 * Checks what a person is told about maintenance: the status a scan earns, how many candidates and
 * bytes count, and the text for the next check. The findings tests build snapshots with the
 * helpers here and pass them to MaintainJourneyFindings::make together with a fixed present, so a
 * scan's age is exact to the second. The presentation tests build their values directly and look
 * at the detail text and at equality.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "core/DateStyles.h"
#include "maintain/MaintainJourney.h"

namespace dravik {
namespace {

// This is 2027-01-15 08:00 UTC. Ages and the expected date text are worked out from it, so they do
// not depend on the day of the run.
const Date kNow = Date::since1970(1'800'000'000);
using Status = MaintainJourneyFindings::Status;
using NextCheck = MaintainJourneyPresentation::NextCheck;
using Kind = NextCheck::Kind;

// The defaults give a candidate that counts once its category is chosen, so a call names only what
// should keep it out.
ScanCandidate candidate(std::string path, ScanCategory category, std::int64_t size,
                        SafetyLevel safety = SafetyLevel::safe, CandidateState state = CandidateState::available) {
    ScanCandidate c;
    c.id = Uuid::random();
    c.path = std::move(path);
    c.displayName = c.path;
    c.category = category;
    c.size = size;
    c.safety = safety;
    c.state = state;
    c.recovery = RecoveryMethod::trash;
    return c;
}

// A cache, a log, an installer, a kept cache, a protected cache, a locked
// cache and a large file: 1 + 2 + 4 bytes count at most.
ScanSnapshot snapshot(ScanStatus status, double ageSeconds, std::optional<std::string> volume = "vol") {
    ScanSnapshot s;
    s.id = Uuid::random();
    s.status = status;
    // Counted back from kNow: an age of 86'400 makes the scan exactly one day old.
    s.completedAt = kNow - ageSeconds;
    s.volumeID = std::move(volume);
    // The sizes are distinct powers of two, so a total tells which candidates went into it: 7 is
    // cache, log and installer, 3 is cache and log. A kept cache counted by mistake would add 8
    // and a locked one 32.
    s.candidates = {
        candidate("/h/cache", ScanCategory::caches, 1),
        candidate("/h/log", ScanCategory::logs, 2),
        candidate("/h/installer.dmg", ScanCategory::installers, 4),
        candidate("/h/kept", ScanCategory::caches, 8),
        candidate("/h/protected", ScanCategory::caches, 16, SafetyLevel::protected_),
        candidate("/h/locked", ScanCategory::caches, 32, SafetyLevel::safe, CandidateState::locked),
        candidate("/h/big", ScanCategory::largeFiles, 64),
    };
    return s;
}

const std::set<MaintainModeCategory> kAll{MaintainModeCategory::applicationCaches, MaintainModeCategory::oldLogs,
                                          MaintainModeCategory::oldInstallers};
// Names one cache of the snapshot that would count otherwise, so this set alone keeps its 8 bytes
// out.
const std::set<std::string> kKept{"/h/kept"};

TEST(MaintainJourneyFindings, StatusAndCountsFollowTheScan) {
    struct Case {
        const char* name;
        ScanSnapshot scan;
        std::string volume;
        std::set<MaintainModeCategory> categories;
        Status status;
        std::int64_t items;
        std::int64_t bytes;
    };
    const std::set<MaintainModeCategory> cachesAndLogs{MaintainModeCategory::applicationCaches,
                                                       MaintainModeCategory::oldLogs};
    // A scan that was never made, or whose volume is another or unknown, gives noScan and zero
    // counts. A stale or incomplete scan keeps its counts. The age limit includes the full day,
    // and an empty set of categories brings the counts to zero without touching the status.
    const std::vector<Case> cases{
        {"never scanned", snapshot(ScanStatus::neverScanned, 0), "vol", kAll, Status::noScan, 0, 0},
        {"another volume", snapshot(ScanStatus::ready, 0), "other", kAll, Status::noScan, 0, 0},
        {"no volume id", snapshot(ScanStatus::ready, 0, std::nullopt), "vol", kAll, Status::noScan, 0, 0},
        {"a day old is current", snapshot(ScanStatus::ready, 86'400), "vol", kAll, Status::current, 3, 7},
        {"a second more is stale, still counted", snapshot(ScanStatus::ready, 86'401), "vol", kAll, Status::stale, 3,
         7},
        {"partial today", snapshot(ScanStatus::partial, 60), "vol", kAll, Status::incomplete, 3, 7},
        {"cancelled today", snapshot(ScanStatus::cancelled, 60), "vol", kAll, Status::incomplete, 3, 7},
        {"installers only while chosen", snapshot(ScanStatus::ready, 0), "vol", cachesAndLogs, Status::current, 2, 3},
        {"no category chosen", snapshot(ScanStatus::partial, 0), "vol", {}, Status::incomplete, 0, 0},
    };
    for (const auto& c : cases) {
        const auto f = MaintainJourneyFindings::make(c.scan, c.volume, c.categories, kKept, kNow);
        EXPECT_EQ(f.status, c.status) << c.name;
        EXPECT_EQ(f.itemCount, c.items) << c.name;
        EXPECT_EQ(f.totalBytes, c.bytes) << c.name;
    }
}

TEST(MaintainJourneyFindings, ByteSumsSaturate) {
    ScanSnapshot s = snapshot(ScanStatus::ready, 0);
    // The plain sum would overflow a signed 64-bit integer, which is undefined in C++. The total
    // has to stop at INT64_MAX while the count still reaches 2.
    s.candidates = {candidate("/a", ScanCategory::caches, INT64_MAX), candidate("/b", ScanCategory::caches, 5)};
    const auto f = MaintainJourneyFindings::make(s, "vol", kAll, {}, kNow);
    EXPECT_EQ(f.itemCount, 2);
    EXPECT_EQ(f.totalBytes, INT64_MAX);
}

TEST(MaintainJourneyPresentation, NextCheckDetailGivesFixedTextsOrTheDate) {
    const std::vector<std::pair<Kind, std::string>> fixed{
        {Kind::off, "Not scheduled"},
        {Kind::paused, "Waiting for the startup volume"},
        {Kind::checking, "In progress"},
        {Kind::afterCurrentTask, "After the current task"},
        {Kind::afterPendingCleanup, "After the pending cleanup"},
        {Kind::due, "Due when Dravik is available"},
    };
    // The state is left at its default, as the text is expected to follow from the next check
    // alone.
    for (const auto& [kind, text] : fixed) EXPECT_EQ((MaintainJourneyPresentation{{}, NextCheck::of(kind)}).nextCheckDetail(), text);
    const MaintainJourneyPresentation scheduled{{}, NextCheck::scheduled(kNow)};
    EXPECT_EQ(scheduled.nextCheckDetail(), DateStyles::abbreviatedDateAndShortTime(kNow));
    // 8:00 is the hour of kNow in UTC. The character before AM is a narrow no-break space, so an
    // ordinary space would not compare equal.
    EXPECT_EQ(scheduled.nextCheckDetail(), "Jan 15, 2027, 8:00\u202FAM");
}

TEST(MaintainJourneyPresentation, EqualityComparesTheDateOnlyWhenScheduled) {
    EXPECT_EQ(NextCheck::scheduled(kNow), NextCheck::scheduled(kNow));
    EXPECT_NE(NextCheck::scheduled(kNow), NextCheck::scheduled(kNow + 1));
    // A date left in a kind other than scheduled must not count. The outer parentheses keep the
    // macro from splitting the braces at their comma.
    EXPECT_EQ(NextCheck::of(Kind::due), (NextCheck{Kind::due, kNow}));
    using State = MaintainJourneyPresentation::State;
    EXPECT_NE((MaintainJourneyPresentation{State::off, NextCheck::of(Kind::off)}),
              (MaintainJourneyPresentation{State::active, NextCheck::of(Kind::off)}));
}

}  // namespace
}  // namespace dravik
