/*
 * Checks the texts and button states that a cleanup receipt's detail page derives from a
 * CleanupRecord. The receipt helper builds a record with a fixed completion time, and the tests
 * then overwrite the fields they are about. The free functions and HistoryDetailPresentation turn
 * that record, a fixed present time and the page's flags into values that are compared with exact
 * strings. Table cases carry a name, which SCOPED_TRACE prints when one of them fails.
 */
#include <gtest/gtest.h>

#include "CleanupSheetFixtures.h"
#include "Environment.h"
#include "core/SharedFormatters.h"
#include "screens/cleanup/HistoryDetailPresentation.h"

namespace dravik {
namespace {

// The present time handed to the code under test, so that phrases such as "2 days ago" do not
// depend on the day the tests run. The dereference needs the literal to parse.
const Date kNow = *Date::parseISO8601("2026-06-15T12:00:00Z");

// A receipt of `items` items still in the Trash out of `locations` moved.
CleanupRecord receipt(RecoveryState state, std::size_t items, std::int64_t locations) {
    // One size per item, each 1,000,000 bytes. Zero items hands planOf an empty list, which the
    // restored and unavailable receipts below rely on.
    std::vector<std::int64_t> sizes(items, 1'000'000);
    CleanupRecord r = test::receiptOf(test::planOf(sizes), 5'000'000);
    r.recoveryState = state;
    // Kept apart from the item count because a partial receipt is judged by both: 1 item of 3
    // locations reads as some gone, 3 of 3 as still available.
    r.movedLocationCount = locations;
    // 23:07 in UTC, so the "11:07 PM" expected further down holds only while the zone is UTC.
    r.completedAt = *Date::parseISO8601("2026-03-04T23:07:00Z");
    return r;
}

// The recovery state alone does not settle the label. The four partial cases differ only in their
// counts and give three different labels.
TEST(ReceiptDetail, RecoveryLabelEveryBranch) {
    using S = RecoveryState;
    struct Case {
        const char* what;
        CleanupRecord record;
        const char* label;
    };
    // One of two items has left the Trash, as in the plain partial case with 1 of 3. The restored
    // count of 1 is what changes the label to "Partially restored".
    CleanupRecord restoredSome = receipt(S::partial, 1, 2);
    restoredSome.restoredItemCount = 1;
    // Items and locations agree here, 2 of 2, so only the removed count of 1 can lead to "Some
    // items no longer in Trash". With that count left out, the case would match the 3 of 3 row,
    // which reads "Available in Trash".
    CleanupRecord removedSome = receipt(S::partial, 2, 2);
    removedSome.permanentlyRemovedItemCount = 1;
    const Case cases[] = {
        {"available", receipt(S::available, 2, 2), "Available in Trash"},
        {"restored", receipt(S::restored, 0, 2), "Restored to original locations"},
        {"partial, restored some", restoredSome, "Partially restored"},
        {"partial, removed some", removedSome, "Some items no longer in Trash"},
        {"partial, fewer items than locations", receipt(S::partial, 1, 3), "Some items no longer in Trash"},
        {"partial, every item listed", receipt(S::partial, 3, 3), "Available in Trash"},
        {"unavailable", receipt(S::unavailable, 0, 3), "No longer in Trash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(recoveryLabel(c.record), c.label);
    }
}

TEST(ReceiptDetail, PermanentRemovalSummaryEveryBranch) {
    // A named local, so that it lasts to the end of the test. An unnamed temporary would be gone
    // before the first case runs.
    test::ZoneGuard utc("UTC");
    // 2 * 86400 seconds is exactly two days, which gives the "2 days ago" in the expected texts.
    const Date removedAt = kNow - 2 * 86400;
    // Takes the receipt by value and returns the changed copy, so no case can leak its counts into
    // the next one.
    auto with = [](CleanupRecord r, std::int64_t bytes, std::int64_t count, std::optional<Date> at, bool finalRan = false,
                   std::int64_t restored = 0) {
        r.permanentlyRemovedBytes = bytes;
        r.permanentlyRemovedItemCount = count;
        r.permanentlyRemovedAt = at;
        r.finalRemovalRan = finalRan;
        r.restoredItemCount = restored;
        return r;
    };
    using S = RecoveryState;
    struct Case {
        const char* what;
        CleanupRecord record;
        std::optional<std::string> summary;
    };
    // Sizes use decimal units, so 400,000,000 bytes reads "400 MB". A removed count of 2 with 0
    // bytes still gives a sentence, "Zero KB permanently removed". With count and bytes both 0,
    // the date alone calls for a vaguer text, unless the restored count covers every location: 2
    // of 2 restored gives no summary, 1 of 2 gives "Items permanently removed 2 days ago".
    const Case cases[] = {
        {"nothing removed, no date", with(receipt(S::available, 2, 2), 0, 0, std::nullopt), std::nullopt},
        {"removed, no date, items left", with(receipt(S::partial, 1, 2), 400'000'000, 1, std::nullopt),
         "400 MB permanently removed. 1 item still in Trash"},
        {"removed, no date, none left", with(receipt(S::unavailable, 0, 2), 0, 2, std::nullopt),
         "Zero KB permanently removed"},
        {"removed with a date, none left", with(receipt(S::unavailable, 0, 2), 2'500'000'000, 2, removedAt),
         "2.5 GB permanently removed 2 days ago"},
        {"removed with a date, items left", with(receipt(S::partial, 2, 3), 1'000'000, 1, removedAt),
         "1 MB permanently removed 2 days ago. 2 items still in Trash"},
        {"final removal removed nothing", with(receipt(S::partial, 3, 3), 0, 0, removedAt, true),
         "Final removal left 3 items in Trash 2 days ago"},
        {"some removed, items left", with(receipt(S::partial, 1, 3), 0, 0, removedAt),
         "Some items permanently removed 2 days ago. 1 item still in Trash"},
        {"everything restored", with(receipt(S::restored, 0, 2), 0, 0, removedAt, false, 2), std::nullopt},
        {"items gone", with(receipt(S::unavailable, 0, 2), 0, 0, removedAt, false, 1),
         "Items permanently removed 2 days ago"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The comparison is between optionals, so std::nullopt demands that there is no summary at
        // all; an empty string would fail.
        EXPECT_EQ(permanentRemovalSummary(c.record, kNow), c.summary);
    }

    // The status lines: what came back and when, then the removal.
    CleanupRecord r = with(receipt(S::partial, 1, 3), 0, 0, removedAt);
    // Of three locations one came back and one is still in the Trash, so one is left to be the
    // removed one. That is why both lines are expected.
    r.restoredItemCount = 1;
    r.restoredBytes = 300'000'000;
    r.restoredAt = kNow - 3600;
    // Comparing whole vectors fixes the order too: the restored line has to come before the
    // removal line. The 3600 seconds above become "1 hour ago".
    EXPECT_EQ(statusDetails(r, kNow), (std::vector<std::string>{"300 MB restored 1 hour ago",
                                                                "Some items permanently removed 2 days ago. 1 item "
                                                                "still in Trash"}));
    // restoredBytes and restoredAt stay set on purpose: a restored count of 0 must be enough to
    // drop the restored line.
    r.restoredItemCount = 0;
    r.permanentlyRemovedAt.reset();
    EXPECT_TRUE(statusDetails(r, kNow).empty());
}

TEST(ReceiptDetail, SummaryLineAndHeader) {
    test::ZoneGuard utc("UTC");
    // Three different counts are in play: 2 items in the Trash, 1,204 locations and 12,345 files.
    // The summary line must use the locations, and the help text the files.
    CleanupRecord r = receipt(RecoveryState::available, 2, 1'204);
    r.movedItemCount = 12'345;
    r.movedBytes = 1'830'000'000;
    // The character before PM is U+202F, a narrow no-break space, so a plain space would not
    // match. Passing "en_US" keeps the date and the digit grouping independent of the machine's
    // locale.
    EXPECT_EQ(summaryLine(r, "en_US"), "March 4, 2026 at 11:07\u202FPM \u00B7 1,204 items");
    // Two failures produce "2 skipped" in the line and a single "Needs attention" list, not one
    // list per failure.
    r.failures = {{Uuid::random(), "a", "busy"}, {Uuid::random(), "b", "busy"}};
    r.origin = CleanupOrigin::maintainMode;
    r.movedLocationCount = 1;
    EXPECT_EQ(summaryLine(r, "en_US"), "March 4, 2026 at 11:07\u202FPM \u00B7 1 item \u00B7 2 skipped \u00B7 Maintain Mode");
    const HistoryDetailPresentation p(r, {}, kNow, "en_US");
    EXPECT_EQ(p.title, "1.83 GB moved to Trash");
    EXPECT_EQ(p.summaryHelp, "12,345 files in all");
    // Has to be an ASSERT, because the next line indexes the list and an empty one would be read
    // out of bounds.
    ASSERT_EQ(p.failureLists.size(), 1u);
    EXPECT_EQ(p.failureLists[0].title, "Needs attention");
    // Dates at the ends of the calendar still give a line.
    r.completedAt = Date::distantPast();
    // Only asks for some text, since the point is that an extreme date does not leave the line
    // empty.
    EXPECT_FALSE(summaryLine(r, "en_US").empty());
}

// Runs every situation with one item and with two, because the titles, the heading and the rows'
// own buttons change between those counts.
TEST(ReceiptDetail, ButtonsFollowTheModelsState) {
    struct Situation {
        const char* what;
        HistoryDetailFlags flags;
        bool trashEnabled;
        bool restoreEnabled;
        bool note;
    };
    // The flags are, in order, connected, scanning and the cleanup activity. A scan and a running
    // restore both disable restoring and leave the Trash button usable, but only the scan adds the
    // note.
    const Situation situations[] = {
        {"connected and idle", {true, false, CleanupActivity::idle}, true, true, false},
        {"a scan runs", {true, true, CleanupActivity::idle}, true, false, true},
        {"a restore runs", {true, false, CleanupActivity::restoring}, true, false, false},
        {"disconnected", {false, false, CleanupActivity::idle}, false, false, false},
    };
    for (const Situation& s : situations) {
        for (std::size_t items : {1u, 2u}) {
            SCOPED_TRACE(std::string(s.what) + ", items " + std::to_string(items));
            const CleanupRecord r = receipt(RecoveryState::available, items, static_cast<std::int64_t>(items));
            const HistoryDetailPresentation p(r, s.flags, kNow);
            ASSERT_TRUE(p.openTrash);
            EXPECT_EQ(p.openTrash->enabled, s.trashEnabled);
            ASSERT_TRUE(p.restore);
            EXPECT_EQ(p.restore->title, items == 1 ? "Restore item" : "Restore all items");
            EXPECT_EQ(p.restore->symbol, "arrow.uturn.backward");
            EXPECT_EQ(p.restore->enabled, s.restoreEnabled);
            EXPECT_EQ(p.scanNote.has_value(), s.note);
            EXPECT_EQ(p.reconnect.has_value(), !s.flags.connected);
            EXPECT_EQ(p.itemsHeading, items == 1 ? "1 item in Trash" : "2 items in Trash");
            const ReceiptItemRow row = HistoryDetailPresentation::row(r, 0, s.flags, "/home/me");
            // With a single item the page's "Restore item" button already does the whole job, so a
            // row gets its own button only from two items up.
            EXPECT_EQ(row.restore.has_value(), items >= 2);
            if (row.restore) { EXPECT_EQ(row.restore->enabled, s.restoreEnabled); }
        }
    }
    // The scan note and the restore button only where there is something to restore.
    for (RecoveryState state : {RecoveryState::restored, RecoveryState::unavailable}) {
        // The flags say that a scan is running, so the missing note can only come from the receipt
        // having nothing left to restore.
        const HistoryDetailPresentation p(receipt(state, 0, 2), {true, true, CleanupActivity::idle}, kNow);
        EXPECT_FALSE(p.restore);
        EXPECT_FALSE(p.scanNote);
        EXPECT_FALSE(p.openTrash);
    }
    const HistoryDetailPresentation partial(receipt(RecoveryState::partial, 1, 2), {true, true, CleanupActivity::idle}, kNow);
    EXPECT_EQ(partial.scanNote, HistoryDetailPresentation::kScanNote);

    // The notice names the disk, or "this disk" without a name.
    CleanupRecord away = receipt(RecoveryState::available, 1, 1);
    away.volumeName = "Backup";
    // The braces set only the connected flag. The temporary presentation lives until the end of
    // the statement, so reading through its reconnect notice is valid here.
    EXPECT_EQ(HistoryDetailPresentation(away, {false}, kNow).reconnect->title, "Reconnect Backup");
    away.volumeName.reset();
    EXPECT_EQ(HistoryDetailPresentation(away, {false}, kNow).reconnect->title, "Reconnect this disk");
}

TEST(ReceiptDetail, ItemRowsChipsAndPlainText) {
    // Three items for three kinds of path: below the home folder, outside it with bytes that are
    // not UTF-8, and the home folder itself.
    CleanupRecord r = receipt(RecoveryState::available, 3, 3);
    r.recoveryItems[0].displayName = "Caches";
    r.recoveryItems[0].originalPath = "/home/me/Library/Caches";
    r.recoveryItems[0].size = 2'000'000;
    // 0xff and 0xfe can never occur in UTF-8. Each becomes its own U+FFFD, which is why two
    // replacement characters are expected below.
    r.recoveryItems[1].displayName = "old\xff\xfe.log";
    r.recoveryItems[1].originalPath = "/media/data/old\xff\xfe.log";
    r.recoveryItems[2].originalPath = "/home/me";
    r.categories = {ScanCategory::caches, ScanCategory::developer};

    const ReceiptItemRow home = HistoryDetailPresentation::row(r, 0, {}, "/home/me");
    EXPECT_EQ(home.path, "~/Library/Caches");
    // The help text keeps the full path, so shortening the home folder to "~" loses nothing for
    // the reader.
    EXPECT_EQ(home.pathHelp, "/home/me/Library/Caches");
    EXPECT_EQ(home.size, "2 MB");
    ASSERT_TRUE(home.restore);
    EXPECT_EQ(home.restore->help, "Put Caches back where it was");
    EXPECT_EQ(home.restore->accessibilityLabel, "Restore Caches");
    const ReceiptItemRow other = HistoryDetailPresentation::row(r, 1, {}, "/home/me");
    EXPECT_EQ(other.name, "old\uFFFD\uFFFD.log");
    EXPECT_EQ(other.path, "/media/data/old\uFFFD\uFFFD.log");
    // Outside the home folder nothing is shortened, so both texts agree, replacement characters
    // included.
    EXPECT_EQ(other.pathHelp, other.path);
    EXPECT_EQ(HistoryDetailPresentation::row(r, 2, {}, "/home/me").path, "~");

    const HistoryDetailPresentation p(r, {}, kNow);
    EXPECT_EQ(p.chips, (std::vector<HistoryDetailPresentation::Chip>{{"Application caches", "arrow.triangle.2.circlepath"},
                                                                     {"Developer build files", "hammer"}}));
    // The column count shrinks with the first argument, 3 at 600 and 2 at 320, and is still 1 at
    // 100, so a narrow page keeps a column for its chips.
    EXPECT_EQ(HistoryDetailPresentation::chipColumns(600, 8), 3);
    EXPECT_EQ(HistoryDetailPresentation::chipColumns(320, 8), 2);
    EXPECT_EQ(HistoryDetailPresentation::chipColumns(100, 8), 1);
    r.categories.clear();
    EXPECT_TRUE(HistoryDetailPresentation(r, {}, kNow).chips.empty());
}

}  // namespace
}  // namespace dravik
