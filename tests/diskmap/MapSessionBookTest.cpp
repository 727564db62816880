/*
 * Exercises what a map session remembers about disk changes and what it writes to the defaults
 * store. Change windows open with beginChange and close with endChange, record adds dated moves,
 * and together they decide stale marks, last-change dates and whether a disk walk overlapped a
 * change. The first tests set a harness clock by hand and read those answers back at exact
 * boundaries. The later ones look at the stored JSON: a session loads it when it is created, so
 * the store has to be filled before make is called, and a later record writes it again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "SessionTestSupport.h"
#include "diskmap/DiskMapSessionStorage.h"

namespace dravik {
namespace {

using test::SessionHarness;

// Seven days of 86,400 seconds. An entry that is a full week old is already dropped, so tests step
// to just below this span and exactly onto it.
constexpr double kWeek = 604'800;

// Seconds since 2001 of the harness clock's start (2027-01-15T08:00:00Z).
constexpr double kStart = 1'800'000'000.0 - Date::kSecondsFrom1970To2001;

DiskMapMove move(const std::string& from, std::int64_t bytes, std::optional<std::string> to = std::nullopt) {
    return DiskMapMove{from, std::move(to), bytes};
}

TEST(MapSessionBook, ClosedWindowsLiveUntilAWeekAfterTheirEndAndOpenOnesForever) {
    // Half a second under a week keeps the closed window and exactly a week drops it, so the limit
    // itself counts as expired.
    for (const auto& [elapsed, kept] : {std::pair{kWeek - 0.5, true}, std::pair{kWeek, false}}) {
        SessionHarness h;
        auto& s = h.make();
        const Uuid open = s.beginChange("A");
        const Uuid closed = s.beginChange("B");
        h.clock->advance(10);
        s.endChange(closed);
        EXPECT_EQ(s.changeWindowCount(), 2u);
        // The age counts from the end of the window, ten seconds after its start. Counted from the
        // start, the first round would already be past the week.
        h.clock->advance(elapsed);
        s.endChange(Uuid::random());  // names no window: only prunes
        EXPECT_EQ(s.changeWindowCount(), kept ? 2u : 1u) << elapsed;
        // The open window stays, however old, and keeps its volume's last change in the future.
        EXPECT_EQ(s.changeStart("A"), Date::sinceReferenceDate(kStart));
        EXPECT_EQ(s.lastChange("A"), Date::distantFuture());
        EXPECT_EQ(s.lastChange("B"), kept ? std::optional(Date::sinceReferenceDate(kStart + 10)) : std::nullopt);
        s.endChange(open);
        EXPECT_EQ(s.lastChange("A"), h.now());
    }
}

TEST(MapSessionBook, EndingTwiceMovesTheEndAndInvalidatingAddsAClosedWindow) {
    SessionHarness h;
    auto& s = h.make();
    const Uuid id = s.beginChange("A");
    s.endChange(id);
    h.clock->advance(5);
    s.endChange(id);
    EXPECT_EQ(s.lastChange("A"), h.now());
    EXPECT_FALSE(s.changeStart("A"));

    h.clock->advance(5);
    EXPECT_FALSE(s.isStale("C"));
    // invalidate marks the volume stale and books a window that starts and ends now, so C has a
    // last change but no open start. With the one window of A that makes two.
    s.invalidate("C");
    EXPECT_TRUE(s.isStale("C"));
    EXPECT_EQ(s.lastChange("C"), h.now());
    EXPECT_FALSE(s.changeStart("C"));
    EXPECT_EQ(s.changeWindowCount(), 2u);
}

TEST(MapSessionBook, StaleMarksComeWithEveryEffectiveChangeAndStayAfterItEnds) {
    SessionHarness h;
    auto& s = h.make();
    // An empty list of moves is no change: it must leave the mark, the store and the list
    // untouched.
    s.record({}, "empty");
    EXPECT_FALSE(s.isStale("empty"));
    EXPECT_EQ(h.defaults->writeCount(), 0);
    EXPECT_TRUE(s.recordedMoves().empty());

    s.endChange(s.beginChange("A"));
    s.record({move("/x", 1)}, "B");
    s.invalidate("C");
    for (const char* v : {"A", "B", "C"}) EXPECT_TRUE(s.isStale(v)) << v;
    EXPECT_FALSE(s.isStale("D"));
}

TEST(MapSessionBook, MovesAreDatedAtTheStartOfTheOldestOpenWindowAndPrunedAfterAWeek) {
    SessionHarness h;
    auto& s = h.make();
    s.record({move("/old", 1)}, "Other");  // another volume's: pruned all the same
    const Date start = h.now();
    const Uuid first = s.beginChange(test::kVolumeID);
    h.clock->advance(3);
    // This second window stays open to the end of the test, so once the first is closed the oldest
    // open start moves from `start` to `start + 3`.
    s.beginChange(test::kVolumeID);
    h.clock->advance(3);
    s.record({move("/a", 10), move("/b", 20, "/Trash/b")}, test::kVolumeID);
    ASSERT_EQ(s.recordedMoves().size(), 3u);
    // Entry 0 is "/old", so the loop checks the two new moves. They are dated six seconds before
    // the moment they were recorded.
    for (std::size_t i = 1; i < 3; ++i) {
        EXPECT_EQ(s.recordedMoves()[i].date, start);
        EXPECT_EQ(s.recordedMoves()[i].recordedAt, h.now());
    }
    s.endChange(first);
    EXPECT_EQ(s.changeStart(test::kVolumeID), start + 3);

    // One second before the week is up everything stays; at the week the first entry goes.
    h.clock->setNow(start + kWeek - 1);
    // Recording is what prunes here. The oldest entries are one second short of a week, so the
    // list grows from three to four.
    s.record({move("/c", 1)}, "Third");
    EXPECT_EQ(s.recordedMoves().size(), 4u);
    h.clock->setNow(start + kWeek);
    s.record({move("/d", 1)}, "Third");
    ASSERT_EQ(s.recordedMoves().size(), 2u);  // "/old" and both moves dated at `start` are gone
    EXPECT_EQ(s.recordedMoves()[0].move.from, "/c");
}

TEST(MapSessionBook, AMoveAfterItsWindowEndedIsDatedWhenRecorded) {
    SessionHarness h;
    auto& s = h.make();
    s.endChange(s.beginChange(test::kVolumeID));
    h.clock->advance(7);
    // No window is open when the move arrives, so it takes the current time and not the start of
    // the window closed seven seconds earlier.
    s.record({move("/a", 1)}, test::kVolumeID);
    EXPECT_EQ(s.recordedMoves().at(0).date, h.now());
    EXPECT_EQ(s.lastChange(test::kVolumeID), h.now());
}

TEST(MapSessionBook, AWalkOverlapsEveryChangeThatTouchesItsSpanBoundsIncluded) {
    const Date t0 = Date::sinceReferenceDate(kStart);
    struct Case {
        const char* name;
        double changeStart;  // seconds after t0
        std::optional<double> changeEnd;
        bool cachedPreviewWithoutStart;
        bool overlaps;
    };
    // The walk starts at t0 + 100 and its snapshot is captured at t0 + 200.
    const Case cases[] = {
        {"ends exactly when the walk starts", 50, 100, false, true},
        {"begins exactly at the capture", 200, 210, false, true},
        {"ends before the walk", 50, 99.5, false, false},
        {"begins after the capture", 200.5, 300, false, false},
        {"still open, begun long before", -1000, std::nullopt, false, true},
        {"a preview overlaps what began before its capture", -1e6, -1e6 + 1, true, true},
        {"a preview does not overlap what began after its capture", 201, 202, true, false},
    };
    for (const auto& c : cases) {
        SessionHarness h;
        auto& s = h.make();
        h.clock->setNow(t0 + c.changeStart);
        const Uuid id = s.beginChange(test::kVolumeID);
        if (c.changeEnd) {
            h.clock->setNow(t0 + *c.changeEnd);
            s.endChange(id);
        }
        auto snapshot = test::inventory(t0 + 200, c.cachedPreviewWithoutStart ? DiskMapSnapshotProvenance::cachedPreview
                                                                             : DiskMapSnapshotProvenance::validated);
        if (!c.cachedPreviewWithoutStart) snapshot.scanStartedAt = t0 + 100;
        // The last argument stands in for the start of the walk when a validated snapshot has
        // none. Here those snapshots carry their own start, which wins: a change from 50 to 99.5
        // lies after t0 - 5000 yet does not overlap. A preview without a start is not bounded by
        // the argument either, since a change a million seconds back still counts.
        EXPECT_EQ(s.walkOverlapsChange(snapshot, test::kVolumeID, t0 - 5000), c.overlaps) << c.name;
        EXPECT_FALSE(s.walkOverlapsChange(snapshot, "Other", t0)) << c.name;
    }
}

TEST(MapSessionBook, RecordedMovesOverlapFromTheirDateToWhenTheyWereRecorded) {
    SessionHarness h;
    auto& s = h.make();
    const Date t0 = h.now();
    const Uuid id = s.beginChange(test::kVolumeID);
    h.clock->advance(50);
    s.record({move("/a", 1)}, test::kVolumeID);  // spans t0 ... t0 + 50
    s.endChange(id);
    // The window ended exactly a week before this date and goes. The move is dated even earlier
    // but stays, because this call drops windows and leaves moves alone. The overlap below can
    // then come from the move alone.
    s.forgetOldChanges(t0 + 50 + kWeek);  // only the move is left
    ASSERT_EQ(s.changeWindowCount(), 0u);
    auto snapshot = test::inventory(t0 + 100, DiskMapSnapshotProvenance::validated);
    // With no start in the snapshot the last argument begins the walk: at t0 + 50 it touches the
    // end of the move's span, half a second later it misses it.
    EXPECT_TRUE(s.walkOverlapsChange(snapshot, test::kVolumeID, t0 + 50));
    EXPECT_FALSE(s.walkOverlapsChange(snapshot, test::kVolumeID, t0 + 50.5));
}

// --- Stored values ------------------------------------------------------------

TEST(MapSessionStorage, RecordedMovesAreStoredCompactInFieldOrderWithSecondsSince2001) {
    SessionHarness h;
    auto& s = h.make();
    // A quarter second has an exact binary form, so the expected text can hold 821692800.25
    // without rounding.
    h.clock->advance(0.25);
    s.record({move("/a", 5), move("/b", 7, "/T/b")}, test::kVolumeID);
    EXPECT_EQ(h.defaults->data(DiskMapSessionStorage::kRecordedMovesKey),
              "[{\"volumeID\":\"VOL\",\"date\":821692800.25,\"move\":{\"from\":\"/a\",\"bytes\":5},"
              "\"recordedAt\":821692800.25},"
              "{\"volumeID\":\"VOL\",\"date\":821692800.25,\"move\":{\"from\":\"/b\",\"to\":\"/T/b\",\"bytes\":7},"
              "\"recordedAt\":821692800.25}]");

    // Read back whole by the next session, absent recordedAt included.
    h.defaults->setData(DiskMapSessionStorage::kRecordedMovesKey,
                        "[{\"volumeID\":\"V\",\"date\":1.5,\"move\":{\"from\":\"/a\",\"to\":null,\"bytes\":5}}]");
    SessionHarness later;
    // The store is swapped in before make, since the session reads the moves while it is created.
    later.defaults = h.defaults;
    auto& reloaded = later.make();
    ASSERT_EQ(reloaded.recordedMoves().size(), 1u);
    EXPECT_EQ(reloaded.recordedMoves()[0],
              (RecordedDiskMapMove{"V", Date::sinceReferenceDate(1.5), move("/a", 5), std::nullopt}));
}

TEST(MapSessionStorage, BadStoredValuesLoadEmptyAndStayUntilTheNextWrite) {
    // Each value goes under both keys. The entry with a date as text mixes the fields of both
    // lists, so that either reader finds the fields it needs and stumbles over the date, not over
    // a missing field.
    const std::vector<std::pair<const char*, DefaultsValue>> bad = {
        {"text, not data", std::string("[]")},
        {"not JSON", DefaultsData{"[{"}},
        {"wrong shape", DefaultsData{"{\"volumeID\":\"V\"}"}},
        {"a date as text", DefaultsData{"[{\"volumeID\":\"V\",\"measuredAt\":\"2024-01-01T00:00:00Z\",\"parts\":[],"
                                        "\"date\":\"x\",\"move\":{\"from\":\"/\",\"bytes\":1}}]"}},
        {"unknown area", DefaultsData{"[{\"volumeID\":\"V\",\"measuredAt\":1,\"parts\":[{\"area\":\"x\",\"bytes\":1}]}]"}},
    };
    for (const auto& [name, value] : bad) {
        SessionHarness h;
        h.defaults->set(DiskMapSessionStorage::kRecordedMovesKey, value);
        h.defaults->set(DiskMapSessionStorage::kProtectedSpaceKey, value);
        auto& s = h.make();
        EXPECT_TRUE(s.recordedMoves().empty()) << name;
        EXPECT_TRUE(s.protectedSpace().empty()) << name;
        EXPECT_EQ(h.defaults->value(DiskMapSessionStorage::kRecordedMovesKey), value) << name;
        s.record({move("/a", 1)}, "V");
        EXPECT_EQ(DiskMapSessionStorage::loadRecordedMoves(*h.defaults).size(), 1u) << name;
    }
}

TEST(MapSessionStorage, ProtectedSpaceIsReadBackForThirtyDaysAndMovesForAnyAge) {
    SessionHarness h;
    const double now = kStart;
    // Thirty days are 2,592,000 seconds. Taken from the clock's 821,692,800 they put "old" at
    // 819100800 and "young" one second later.
    const double month = DiskMapSessionStorage::kProtectedSpaceLifetime;
    std::vector<ProtectedSpaceMeasurement> stored = {
        {"old", Date::sinceReferenceDate(now - month), {{ProtectedSpaceArea::spotlight, 1}}},
        {"young", Date::sinceReferenceDate(now - month + 1), {{ProtectedSpaceArea::systemLibrary, 2}}},
        {"future", Date::sinceReferenceDate(now + 100), {}},
    };
    ASSERT_TRUE(DiskMapSessionStorage::saveProtectedSpace(*h.defaults, stored));
    EXPECT_EQ(h.defaults->data(DiskMapSessionStorage::kProtectedSpaceKey),
              "[{\"volumeID\":\"old\",\"measuredAt\":819100800,\"parts\":[{\"area\":\"spotlight\",\"bytes\":1}]},"
              "{\"volumeID\":\"young\",\"measuredAt\":819100801,\"parts\":[{\"area\":\"systemLibrary\",\"bytes\":2}]},"
              "{\"volumeID\":\"future\",\"measuredAt\":821692900,\"parts\":[]}]");
    ASSERT_TRUE(DiskMapSessionStorage::saveRecordedMoves(
        *h.defaults, {{"V", Date::sinceReferenceDate(now - 10 * month), move("/a", 1), std::nullopt}}));
    auto& s = h.make();
    // "old" sits exactly on the limit and is dropped, "young" is a second inside it, and a date in
    // the future is kept. Moves have no such limit on loading: the one below is ten lifetimes old.
    ASSERT_EQ(s.protectedSpace().size(), 2u);
    EXPECT_EQ(s.protectedSpace()[0], stored[1]);
    EXPECT_EQ(s.protectedSpace()[1], stored[2]);
    EXPECT_EQ(s.recordedMoves().size(), 1u);
    // The pruned list is not written back when loading.
    EXPECT_EQ(DiskMapSessionStorage::loadProtectedSpace(*h.defaults, Date::distantPast()).size(), 3u);
}

TEST(MapSessionStorage, AListThatCannotBeEncodedLeavesTheStoredValue) {
    test::InMemoryUserDefaults defaults;
    defaults.setData(DiskMapSessionStorage::kRecordedMovesKey, "[]");
    // NaN has no JSON form, so the encoder must refuse the list and report it through the result.
    const RecordedDiskMapMove broken{"V", Date::sinceReferenceDate(std::numeric_limits<double>::quiet_NaN()),
                                     move("/a", 1), std::nullopt};
    EXPECT_FALSE(DiskMapSessionStorage::saveRecordedMoves(defaults, {broken}));
    EXPECT_EQ(defaults.data(DiskMapSessionStorage::kRecordedMovesKey), "[]");
}

TEST(MapSessionStorage, WithoutADefaultsStoreNothingIsLoadedOrSaved) {
    SessionHarness h;
    auto d = h.dependencies();
    // The session gets no store, while the harness keeps its own to show that nothing was written
    // there.
    d.defaults = nullptr;
    auto s = DiskMapSession::create(d);
    s->record({move("/a", 1)}, "V");
    EXPECT_EQ(s->recordedMoves().size(), 1u);
    EXPECT_EQ(h.defaults->writeCount(), 0);
}

}  // namespace
}  // namespace dravik
