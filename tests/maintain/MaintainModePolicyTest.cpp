/*
 * Tests the rules for what automatic maintenance moves and when: which candidates enter a proposal
 * or stay for review, how a cap is filled, which announced items still match after a rescan, when
 * a notice ends, when the next check falls and when low free space calls for an alert. Short Made
 * records become candidates and snapshots, and evaluate turns those into proposals; the rescan
 * test carries such a proposal on to matchingAutomaticCandidateIDs. The present is a date passed
 * in, so results do not hang on the clock.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Environment.h"
#include "maintain/FreeSpaceFloorPolicy.h"
#include "maintain/MaintainModePolicy.h"

namespace dravik {
namespace {

// Decimal, as the floor cases need: 50 * GB of free space draws no alert and one byte less does.
constexpr std::int64_t GB = 1'000'000'000;
const Date kNow = Date::since1970(1'800'000'000);  // 2027-01-15 08:00 UTC

// A candidate numbered `n`: its path, id and file id follow from it.
struct Made {
    int n;
    // The defaults describe a cache that may move without being asked about, so a case spells out
    // only what it is about. Cases fill the fields by position, so a new field belongs at the end.
    ScanCategory category = ScanCategory::caches;
    std::int64_t size = 1'000;
    std::optional<double> daysOld = 30;  // modification date, in days before kNow
    SafetyLevel safety = SafetyLevel::safe;
    // When false the candidate has no file system identity, and the policy then leaves it for
    // review instead of moving it.
    bool identity = true;
    CandidateState state = CandidateState::available;
};

ScanCandidate candidate(const Made& m) {
    ScanCandidate c;
    Uuid::Bytes bytes{};
    // The number fills the last two bytes, low byte last, so ids are repeatable and distinct up to
    // 65'535: 300 would give 1 in byte 14 and 44 in byte 15.
    bytes[15] = static_cast<std::uint8_t>(m.n);
    bytes[14] = static_cast<std::uint8_t>(m.n >> 8);
    c.id = Uuid(bytes);
    c.category = m.category;
    c.path = "/home/person/Library/Caches/item-" + std::to_string(m.n);
    c.size = m.size;
    if (m.daysOld) c.modifiedAt = kNow - *m.daysOld * 86'400.0;
    c.safety = m.safety;
    c.state = m.state;
    // Item 2 gets 1002 here, the value the proposal test writes out by hand.
    if (m.identity) c.fileSystemIdentity = FileSystemIdentity{7, static_cast<std::uint64_t>(1000 + m.n)};
    return c;
}

ScanSnapshot snapshot(const std::vector<Made>& made, std::optional<std::string> volumeID = "volume-1") {
    ScanSnapshot s;
    // A new id each time, so a rescan is a snapshot of its own even when its candidates equal
    // those of the first one.
    s.id = Uuid::random();
    s.volumeID = std::move(volumeID);
    s.volumeName = "Computer";
    for (const Made& m : made) s.candidates.push_back(candidate(m));
    return s;
}

// Categories, limit and notice stay at their defaults, and the tests lean on them: caches, logs
// and installers are all chosen, and the notice is 24 hours.
MaintainModePreferences automaticPreferences() {
    MaintainModePreferences p;
    p.enabled = true;
    p.operation = MaintainModeOperation::automaticAfterNotice;
    return p;
}

// A missing proposal and one without items both give an empty list, so an empty expectation means
// that nothing moves.
std::vector<std::string> proposedPaths(const MaintainEvaluation& e) {
    std::vector<std::string> paths;
    if (e.proposal)
        for (const auto& item : e.proposal->items) paths.push_back(item.path);
    return paths;
}

// Goes through candidate, so expected paths cannot drift from the ones the snapshots hold.
std::string path(int n) { return candidate({n}).path; }

TEST(MaintainModePolicy, EvaluateSplitsWhatMovesFromWhatIsLeftToReview) {
    struct Case {
        const char* name;
        std::function<void(MaintainModePreferences&)> change;
        std::vector<Made> candidates;
        std::vector<std::string> proposed;
        // Counts candidates that match a chosen category but do not enter the proposal, whether
        // for their kind, their rating or lack of room.
        std::int64_t reviewCount;
        std::int64_t reviewBytes;
    };
    // The sizes have distinct sums, so 700 can only mean the first three. The large file belongs
    // to no maintenance category and is counted nowhere.
    std::vector<Made> mixed = {{1, ScanCategory::caches, 100},
                               {2, ScanCategory::logs, 200},
                               {3, ScanCategory::installers, 400},
                               {4, ScanCategory::largeFiles, 800}};
    std::vector<Made> fortyFive;
    // Item n is 100 - n days old: item 1 is the oldest at 99 days and item 44 is 56 days old, so
    // number order is age order.
    for (int n = 1; n <= 45; ++n) fortyFive.push_back({n, ScanCategory::caches, 1'000, 100.0 - n});
    // Index 44 is item 45, which would be the youngest by its number, so only the missing date can
    // bring it to the front.
    fortyFive[44].daysOld = std::nullopt;  // undated: the oldest of all
    std::vector<std::string> fortyOldest{path(45)};
    // With item 45 in front, 39 of the 40 places remain. Items 40 to 44 are left over, five of
    // 1'000 bytes, which gives the 5 and 5'000 expected for review.
    for (int n = 1; n <= 39; ++n) fortyOldest.push_back(path(n));

    // Under the 5 GB limit a first cache of 3 GB leaves 2: the next 3 GB do not fit and go to
    // review, yet the 2 GB log behind them fits exactly and is taken. Installers are left for
    // review even in automatic operation. In the last case the review-rated 10 bytes and the
    // unidentified 20 make up the 30 for review, while the protected and the missing item are
    // neither moved nor counted.
    const Case cases[] = {
        {"off", [](auto& p) { p.enabled = false; }, mixed, {}, 0, 0},
        {"reminders only count every match",
         [](auto& p) { p.operation = MaintainModeOperation::remindersOnly; }, mixed, {}, 3, 700},
        {"installers never move", [](auto& p) { p.categories = {MaintainModeCategory::oldInstallers}; }, mixed, {},
         1, 400},
        {"unchosen categories are not counted", [](auto& p) { p.categories = {MaintainModeCategory::oldLogs}; },
         mixed, {path(2)}, 0, 0},
        {"a cache over the cap is skipped, a later small log is taken",
         [](auto& p) { p.automaticLimit = MaintainAutomaticLimit::fiveGB; },
         {{1, ScanCategory::caches, 6 * GB, 40}, {2, ScanCategory::logs, 1 * GB, 10}},
         {path(2)},
         1,
         6 * GB},
        {"the walk goes on past what does not fit",
         [](auto& p) { p.automaticLimit = MaintainAutomaticLimit::fiveGB; },
         {{1, ScanCategory::caches, 3 * GB, 40},
          {2, ScanCategory::caches, 3 * GB, 30},
          {3, ScanCategory::logs, 2 * GB, 20}},
         {path(1), path(3)},
         1,
         3 * GB},
        {"45 caches: the 40 oldest move, undated first", {}, fortyFive, fortyOldest, 5, 5'000},
        {"equal dates: the larger first",
         {},
         {{1, ScanCategory::caches, 10, 5}, {2, ScanCategory::caches, 30, 5}, {3, ScanCategory::caches, 20, 5}},
         {path(2), path(3), path(1)},
         0,
         0},
        {"review-rated, unidentified and unavailable items",
         {},
         {{1, ScanCategory::caches, 10, 5, SafetyLevel::review},
          {2, ScanCategory::logs, 20, 5, SafetyLevel::safe, false},
          {3, ScanCategory::caches, 40, 5, SafetyLevel::protected_},
          {4, ScanCategory::caches, 80, 5, SafetyLevel::safe, true, CandidateState::missing},
          {5, ScanCategory::caches, 160}},
         {path(5)},
         2,
         30},
    };
    for (const Case& c : cases) {
        MaintainModePreferences preferences = automaticPreferences();
        // Cases without a change hold an empty std::function, and calling that would throw.
        if (c.change) c.change(preferences);
        const MaintainEvaluation e = MaintainModePolicy::evaluate(snapshot(c.candidates), preferences, kNow, {});
        EXPECT_EQ(proposedPaths(e), c.proposed) << c.name;
        EXPECT_EQ(e.reviewCandidateCount, c.reviewCount) << c.name;
        EXPECT_EQ(e.reviewCandidateBytes, c.reviewBytes) << c.name;
        // The proposal repeats the review figures of the evaluation, and the two must agree.
        if (e.proposal) {
            EXPECT_EQ(e.proposal->reviewCandidateCount, c.reviewCount) << c.name;
            EXPECT_EQ(e.proposal->reviewCandidateBytes, c.reviewBytes) << c.name;
        }
    }
}

TEST(MaintainModePolicy, AProposalRecordsTheCandidatesAndTheNotice) {
    // Given in the reverse of the order expected below: the undated cache, item 2, has to come out
    // ahead of the three-day-old log.
    const ScanSnapshot s = snapshot({{1, ScanCategory::logs, 512, 3}, {2, ScanCategory::caches, 64, std::nullopt}});
    const ContinuousClockReading reading{"boot-a", 5'000'000'000};
    MaintainModePreferences preferences = automaticPreferences();
    const auto e = MaintainModePolicy::evaluate(s, preferences, kNow, reading);
    ASSERT_TRUE(e.proposal);
    const MaintainProposal& p = *e.proposal;
    EXPECT_EQ(p.createdAt, kNow);
    EXPECT_EQ(p.scheduledFor, kNow + 24 * 3600.0);
    EXPECT_EQ(p.snapshotID, s.id);
    EXPECT_EQ(p.volumeID, "volume-1");
    EXPECT_EQ(p.volumeName, "Computer");
    EXPECT_EQ(p.noticeClock, reading);
    // Size, date and identity are recorded for each item because matching after a rescan compares
    // them with what is found then.
    const std::vector<MaintainProposalItem> items{
        {path(2), ScanCategory::caches, 64, std::nullopt, FileSystemIdentity{7, 1002}},
        {path(1), ScanCategory::logs, 512, kNow - 3 * 86'400.0, FileSystemIdentity{7, 1001}}};
    EXPECT_EQ(p.items, items);
    // The same input gives a proposal with a new id each time, and without a clock reading
    // noticeClock stays empty.
    EXPECT_NE(MaintainModePolicy::evaluate(s, preferences, kNow, {}).proposal->id, p.id);
    EXPECT_FALSE(MaintainModePolicy::evaluate(s, preferences, kNow, {}).proposal->noticeClock);

    // A stored notice below one hour counts as one; a damaged huge one stays
    // finite arithmetic in seconds.
    for (std::int64_t hours : {std::int64_t{0}, std::int64_t{-5}, std::numeric_limits<std::int64_t>::min()}) {
        // All three values must end one hour after kNow. The smallest 64-bit value cannot be
        // turned into seconds as an integer without overflow.
        preferences.advanceNoticeHours = hours;
        EXPECT_EQ(MaintainModePolicy::evaluate(s, preferences, kNow, {}).proposal->scheduledFor, kNow + 3600.0)
            << hours;
    }
    // Times 3'600 this is about 3.3e22 seconds, far beyond a 64-bit integer. A wrapped product
    // could land in the past and end the notice at once, so the date must come out later than
    // distantFuture.
    preferences.advanceNoticeHours = std::numeric_limits<std::int64_t>::max();
    const Date far = MaintainModePolicy::evaluate(s, preferences, kNow, {}).proposal->scheduledFor;
    EXPECT_GT(far, Date::distantFuture());
}

TEST(MaintainModePolicy, TheCapTakesAtMostFortyWithinTheBytes) {
    std::vector<ScanCandidate> owned;
    // Items 1 to 50 are 59 down to 10 days old, so the walk from the oldest meets them in number
    // order after items 51 and 52.
    for (int n = 1; n <= 50; ++n) owned.push_back(candidate({n, ScanCategory::caches, 100, 60.0 - n}));
    owned.push_back(candidate({51, ScanCategory::caches, 1'001, 99}));  // oldest, larger than the cap
    // Once something has been taken, adding this size to the running sum would overflow, so the
    // case also covers how the fit is worked out.
    owned.push_back(candidate({52, ScanCategory::caches, std::numeric_limits<std::int64_t>::max(), 98}));
    // The pointers lead into owned, so it must be complete by now: another push_back could move
    // its elements and leave them dangling.
    std::vector<const ScanCandidate*> all;
    for (const auto& c : owned) all.push_back(&c);

    const auto taken = MaintainModePolicy::cappedAutomaticCandidates(all, 1'000);
    // The two oldest never fit; ten of 100 bytes then fill the cap.
    ASSERT_EQ(taken.size(), 10u);
    EXPECT_EQ(taken.front()->path, path(1));
    EXPECT_EQ(taken.back()->path, path(10));
    // Here item 51 fits with its 1'001 bytes and item 52 still does not. Items 1 to 39 then bring
    // the count to 40 at 4'901 bytes, so the number ends the walk long before the bytes do.
    const auto many = MaintainModePolicy::cappedAutomaticCandidates(all, 1'000'000);
    ASSERT_EQ(many.size(), 40u);
    EXPECT_EQ(many.front()->path, path(51));
    EXPECT_EQ(many.back()->path, path(39));
    EXPECT_TRUE(MaintainModePolicy::cappedAutomaticCandidates(all, 0).empty());
}

TEST(MaintainModePolicy, OnlyUnchangedAnnouncedItemsMatchAfterARescan) {
    const MaintainModePreferences preferences = automaticPreferences();
    const ScanSnapshot first = snapshot({{1}, {2, ScanCategory::logs}});
    const MaintainProposal proposal = *MaintainModePolicy::evaluate(first, preferences, kNow, {}).proposal;
    // Both items are read by position below, so the test must end here if either is absent.
    ASSERT_EQ(proposal.items.size(), 2u);

    struct Case {
        const char* name;
        std::function<void(ScanCandidate&)> change;
        bool matches;
    };
    // A date may differ by up to one second either way, and an unknown date is no mismatch. Size,
    // identity, path, category, rating, recovery and state allow no difference. Installers are a
    // chosen category, yet an item announced as a cache no longer matches as one.
    const Case cases[] = {
        {"unchanged", [](ScanCandidate&) {}, true},
        {"date moved by 0.8 s", [](ScanCandidate& c) { c.modifiedAt = *c.modifiedAt + 0.8; }, true},
        {"date moved back by exactly 1 s", [](ScanCandidate& c) { c.modifiedAt = *c.modifiedAt - 1.0; }, true},
        {"date moved by 1.5 s", [](ScanCandidate& c) { c.modifiedAt = *c.modifiedAt + 1.5; }, false},
        {"date now unknown", [](ScanCandidate& c) { c.modifiedAt.reset(); }, true},
        {"one byte larger", [](ScanCandidate& c) { ++c.size; }, false},
        {"one byte smaller", [](ScanCandidate& c) { --c.size; }, false},
        {"recreated with a new inode", [](ScanCandidate& c) { c.fileSystemIdentity->fileID += 1; }, false},
        {"no identity", [](ScanCandidate& c) { c.fileSystemIdentity.reset(); }, false},
        {"another category", [](ScanCandidate& c) { c.category = ScanCategory::installers; }, false},
        {"rated for review", [](ScanCandidate& c) { c.safety = SafetyLevel::review; }, false},
        {"not recoverable", [](ScanCandidate& c) { c.recovery = RecoveryMethod::none; }, false},
        {"changed state", [](ScanCandidate& c) { c.state = CandidateState::changed; }, false},
        {"another path", [](ScanCandidate& c) { c.path += "-x"; }, false},
    };
    for (const Case& c : cases) {
        // Numbers 11 and 12 give other candidate ids, while paths and identities are then set back
        // to the announced ones. Matching must therefore find an item by its path and file, and
        // return the id it has in the rescan.
        ScanSnapshot rescan = snapshot({{11}, {12, ScanCategory::logs}});
        rescan.candidates[0].path = path(1);
        rescan.candidates[1].path = path(2);
        // Takes the first item to be path 1. Both items have the same date and size, so this leans
        // on the order evaluate gives to equal candidates.
        rescan.candidates[0].fileSystemIdentity = proposal.items[0].fileSystemIdentity;
        rescan.candidates[1].fileSystemIdentity = proposal.items[1].fileSystemIdentity;
        c.change(rescan.candidates[0]);
        const auto ids = MaintainModePolicy::matchingAutomaticCandidateIDs(proposal, rescan, preferences);
        EXPECT_EQ(ids.contains(rescan.candidates[0].id), c.matches) << c.name;
        // Only the first candidate was changed, so the second must match in every case: one
        // mismatch does not drop the others.
        EXPECT_TRUE(ids.contains(rescan.candidates[1].id)) << c.name;
    }

    const ScanSnapshot same = snapshot({{1}, {2, ScanCategory::logs}});
    EXPECT_EQ(MaintainModePolicy::matchingAutomaticCandidateIDs(proposal, same, preferences).size(), 2u);
    struct Refusal {
        const char* name;
        std::function<void(MaintainModePreferences&, MaintainProposal&, ScanSnapshot&)> change;
        std::size_t matches;
    };
    // The preferences at the time of matching decide, not those at the announcement. Unticking
    // logs removes item 2 alone and leaves 1, while turning maintenance off or to reminders leaves
    // none. The volume must be known on both sides and equal, or nothing matches.
    const Refusal refusals[] = {
        {"logs unticked", [](auto& p, auto&, auto&) { p.categories.erase(MaintainModeCategory::oldLogs); }, 1},
        {"reminders only", [](auto& p, auto&, auto&) { p.operation = MaintainModeOperation::remindersOnly; }, 0},
        {"turned off", [](auto& p, auto&, auto&) { p.enabled = false; }, 0},
        {"another volume", [](auto&, auto&, auto& s) { s.volumeID = "volume-2"; }, 0},
        {"snapshot without volume", [](auto&, auto&, auto& s) { s.volumeID.reset(); }, 0},
        {"proposal without volume", [](auto&, auto& q, auto&) { q.volumeID.reset(); }, 0},
    };
    for (const Refusal& r : refusals) {
        // Each case works on copies, so a change does not carry over to the next one.
        MaintainModePreferences p = preferences;
        MaintainProposal q = proposal;
        ScanSnapshot s = same;
        r.change(p, q, s);
        EXPECT_EQ(MaintainModePolicy::matchingAutomaticCandidateIDs(q, s, p).size(), r.matches) << r.name;
    }

    // A stored proposal naming one path twice: its first item counts.
    MaintainProposal twice = proposal;
    MaintainProposalItem other = twice.items[0];
    // The duplicate expects 1'001 bytes where the rescan has 1'000. At the end of the list it is
    // ignored and path 1 still matches; inserted in front it decides, and path 1 no longer does.
    other.expectedSize += 1;
    twice.items.push_back(other);
    EXPECT_TRUE(MaintainModePolicy::matchingAutomaticCandidateIDs(twice, same, preferences)
                    .contains(same.candidates[0].id));
    twice.items.insert(twice.items.begin(), other);
    EXPECT_FALSE(MaintainModePolicy::matchingAutomaticCandidateIDs(twice, same, preferences)
                     .contains(same.candidates[0].id));
}

TEST(MaintainModePolicy, TheNoticeKeepsItsLengthOnTheContinuousClockWithinOneBoot) {
    // Made at 10:00 with 24 hours of notice, 5 s of continuous time into the boot.
    const Date madeAt = Date::since1970(1'800'007'200);
    MaintainProposal p;
    p.createdAt = madeAt;
    p.scheduledFor = madeAt + 24 * 3600.0;
    p.noticeClock = ContinuousClockReading{"boot-a", 5'000'000'000};
    // The reading counts nanoseconds, so one hour adds 3'600 times 1'000'000'000.
    const auto oneHourOn = ContinuousClockReading{"boot-a", 5'000'000'000 + 3'600'000'000'000};

    struct Case {
        const char* name;
        Date now;
        std::optional<ContinuousClockReading> reading;
        Date expected;
    };
    // One real hour plus the shift of five makes six on the wall clock; set back by five, the same
    // hour reads as four before the start.
    const Date aheadBy5h = madeAt + 6 * 3600.0;
    const Date backBy5h = madeAt - 4 * 3600.0;
    // Set ahead, the wall clock shows 6 hours gone but only 1 has passed, so 23 remain from now
    // and the notice ends 29 hours after madeAt. Set back, 23 hours from now would be only 19
    // after madeAt, so the later scheduled date holds. A reading from another boot, one behind the
    // stored reading, or none at all cannot measure the time gone by, and the scheduled date
    // stands.
    const Case cases[] = {
        {"wall clock set 5 h ahead after 1 h", aheadBy5h, oneHourOn, aheadBy5h + 23 * 3600.0},
        {"wall clock set 5 h back after 1 h", backBy5h, oneHourOn, p.scheduledFor},
        {"both clocks agree", madeAt + 3600.0, oneHourOn, p.scheduledFor},
        {"another boot", aheadBy5h, ContinuousClockReading{"boot-b", 9'000'000'000'000}, p.scheduledFor},
        {"a reading behind the stored one", aheadBy5h, ContinuousClockReading{"boot-a", 1}, p.scheduledFor},
        {"no reading", aheadBy5h, std::nullopt, p.scheduledFor},
    };
    for (const Case& c : cases) EXPECT_EQ(noticeEnds(p, c.now, c.reading), c.expected) << c.name;

    // Without a stored reading there is nothing to compare with, so a present reading alone
    // changes nothing.
    p.noticeClock.reset();
    EXPECT_EQ(noticeEnds(p, aheadBy5h, oneHourOn), p.scheduledFor);
}

TEST(MaintainModePolicy, NextCheckFollowsThePersonsCalendar) {
    {
        // Berlin enters summer time on 2024-03-31 at 02:00.
        test::ZoneGuard berlin("Europe/Berlin");
        const Date saturday = Date::since1970(1'711'789'200);  // 2024-03-30 10:00 CET
        // The check keeps its local hour: from 10:00 on Saturday to 10:00 on Sunday is 23 hours,
        // as the night skips one. The week and the month to 30 April cross the same change and
        // lose the same hour.
        EXPECT_EQ(nextDate(MaintainModeCadence::daily, saturday), saturday + 23 * 3600.0);
        EXPECT_EQ(nextDate(MaintainModeCadence::weekly, saturday), saturday + (7 * 24 - 1) * 3600.0);
        EXPECT_EQ(nextDate(MaintainModeCadence::monthly, saturday), saturday + (31 * 24 - 1) * 3600.0);
    }
    {
        test::ZoneGuard utc("UTC");
        const Date endOfJanuary2024 = Date::since1970(1'706'695'200);  // 2024-01-31 10:00
        const Date endOfJanuary2023 = Date::since1970(1'675'159'200);  // 2023-01-31 10:00
        // February has no day 31, so the date falls on its last day: 29 days on in the leap year
        // 2024 and 28 in 2023.
        EXPECT_EQ(nextDate(MaintainModeCadence::monthly, endOfJanuary2024), endOfJanuary2024 + 29 * 86'400.0);
        EXPECT_EQ(nextDate(MaintainModeCadence::monthly, endOfJanuary2023), endOfJanuary2023 + 28 * 86'400.0);
        // Where the calendar cannot place the date, fixed seconds stand in.
        const Date beyond = Date::since1970(1e17);
        EXPECT_EQ(nextDate(MaintainModeCadence::daily, beyond), beyond + 86'400.0);
        EXPECT_EQ(nextDate(MaintainModeCadence::weekly, beyond), beyond + 604'800.0);
        EXPECT_EQ(nextDate(MaintainModeCadence::monthly, beyond), beyond + 2'592'000.0);
    }
}

TEST(FreeSpaceFloorPolicy, AlertsOnceUnderTheFloorAndAgainOnlyAfterTenMoreGB) {
    using FreeSpaceFloorPolicy::Decision;
    const auto fifty = MaintainFreeSpaceFloor::fiftyGB;
    // Describes an earlier alert by the free space it was given at. The third field stays empty
    // here; one case below fills it and expects the same answer.
    const auto alertAt = [](std::int64_t free) { return MaintainFloorAlert{kNow, free, std::nullopt}; };
    struct Case {
        std::int64_t free;
        std::optional<MaintainFreeSpaceFloor> floor;
        std::optional<MaintainFloorAlert> last;
        Decision expected;
    };
    // Exactly at the floor is not under it. After an alert at 45 GB the next one needs 10 GB less,
    // so 36 is silent and 35 alerts. With 60 GB free, or with no floor chosen, a remembered alert
    // is cleared, and with neither floor nor alert there is nothing to do. In the last case,
    // taking 10 GB from the smallest 64-bit value would overflow, and an alert is still expected.
    const Case cases[] = {
        {50 * GB, fifty, std::nullopt, Decision::nothing},
        {50 * GB - 1, fifty, std::nullopt, Decision::alert},
        {36 * GB, fifty, alertAt(45 * GB), Decision::nothing},
        {35 * GB, fifty, alertAt(45 * GB), Decision::alert},
        {60 * GB, fifty, alertAt(45 * GB), Decision::clear},
        {1 * GB, std::nullopt, alertAt(45 * GB), Decision::clear},
        {1 * GB, std::nullopt, std::nullopt, Decision::nothing},
        {36 * GB, fifty, MaintainFloorAlert{kNow, 45 * GB, kNow}, Decision::nothing},
        {std::numeric_limits<std::int64_t>::min(), fifty, alertAt(std::numeric_limits<std::int64_t>::min()),
         Decision::alert},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FreeSpaceFloorPolicy::decide(c.free, c.floor, c.last), c.expected) << c.free;
}

}  // namespace
}  // namespace dravik
