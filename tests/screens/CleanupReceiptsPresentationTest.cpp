/*
 * Checks the plain functions that turn a receipt into its status, dates, row and picker texts, and
 * perform(), which passes a chosen action on to the model. summary() builds the receipts from a
 * state and a few counts. Dates depend on the time zone, the locale and the current moment, so the
 * tests fix the zone with a ZoneGuard and hand in the others where the text depends on them. A
 * recording port stands in for the model and notes the calls it gets.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Environment.h"
#include "RecordingReceiptsPort.h"
#include "core/SharedFormatters.h"
#include "screens/cleanup/CleanupReceiptsPresentation.h"

namespace dravik {
namespace {

// The text must be a valid ISO 8601 date, because the parsed optional is read without a check.
Date at(const char* iso) { return *Date::parseISO8601(iso); }

// `items` counts what the receipt still lists for recovery and `locations` what was moved, so
// fewer items than locations means that some are gone. The last three counts are 0 unless a case
// needs them.
ReceiptSummary summary(RecoveryState state, std::size_t items, std::int64_t locations, std::size_t failures = 0,
                       std::int64_t restored = 0, std::int64_t removed = 0) {
    ReceiptSummary r;
    r.id = Uuid::random();
    r.recoveryState = state;
    r.recoveryItemCount = items;
    r.movedLocationCount = locations;
    r.failureCount = failures;
    r.restoredItemCount = restored;
    r.permanentlyRemovedItemCount = removed;
    return r;
}

TEST(CleanupReceipts, StatusWordSymbolAndTint) {
    using S = RecoveryState;
    // The word and the symbol have separate colours because they can differ: an unavailable
    // receipt with failures keeps a secondary word beside a symbol in the review colour.
    struct Case {
        const char* what;
        ReceiptSummary receipt;
        const char* word;
        TXColor wordColor;
        const char* symbol;
        TXColor tint;
    };
    // For a partial receipt, a restored item gives "Partly restored"; a removed item, or 1 listed
    // of 3 moved, gives "Partly in Trash"; 3 of 3 reads "In Trash", though still in the review
    // colour. An unavailable one is "Deleted for good" when its 2 locations were both removed and
    // no item is listed; the other cases say "No longer in Trash".
    const Case cases[] = {
        {"available", summary(S::available, 2, 2), "In Trash", TXColor::accentDeep, "trash", TXColor::accentDeep},
        {"available with a failure", summary(S::available, 2, 3, 1), "In Trash", TXColor::review,
         "exclamationmark.circle", TXColor::review},
        {"restored", summary(S::restored, 0, 2, 0, 2), "Restored", TXColor::accentDeep, "arrow.uturn.backward",
         TXColor::accentDeep},
        {"partial, some restored", summary(S::partial, 1, 2, 0, 1), "Partly restored", TXColor::review,
         "exclamationmark.circle", TXColor::review},
        {"partial, some removed", summary(S::partial, 1, 2, 0, 0, 1), "Partly in Trash", TXColor::review,
         "exclamationmark.circle", TXColor::review},
        {"partial, fewer items than locations", summary(S::partial, 1, 3), "Partly in Trash", TXColor::review,
         "exclamationmark.circle", TXColor::review},
        {"partial, all items listed", summary(S::partial, 3, 3), "In Trash", TXColor::review,
         "exclamationmark.circle", TXColor::review},
        {"unavailable, all removed", summary(S::unavailable, 0, 2, 0, 0, 2), "Deleted for good", TXColor::secondary,
         "checkmark", TXColor::secondary},
        {"unavailable, removed but items still listed", summary(S::unavailable, 1, 2, 0, 0, 1),
         "No longer in Trash", TXColor::secondary, "checkmark", TXColor::secondary},
        {"unavailable with failures", summary(S::unavailable, 0, 2, 2), "No longer in Trash", TXColor::secondary,
         "checkmark", TXColor::review},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(receiptStatus(c.receipt), c.word);
        EXPECT_EQ(receiptStatusWordColor(c.receipt), c.wordColor);
        EXPECT_EQ(receiptStatusSymbol(c.receipt), c.symbol);
        EXPECT_EQ(receiptStatusTint(c.receipt), c.tint);
    }
    // The record's own word reads the same facts.
    CleanupRecord record;
    record.recoveryState = S::partial;
    record.movedLocationCount = 2;
    // One item is listed for two locations, which is the "fewer items than locations" case from
    // the table.
    record.recoveryItems.resize(1);
    EXPECT_EQ(receiptStatus(record), "Partly in Trash");
}

TEST(CleanupReceipts, ReceiptDayShowsTheYearOnlyOutsideThisOne) {
    // A day depends on the zone: 23:07 UTC on March 4 is already March 5 further east.
    test::ZoneGuard utc("UTC");
    const Date now = at("2026-06-15T12:00:00Z");
    struct Case {
        const char* locale;
        const char* earlierThisYear;
        const char* lastDecember;
    };
    // The last second of 2025 must carry its year, as `now` lies in 2026. The second locale shows
    // that the order of day and month follows the locale too.
    const Case cases[] = {{"en_US", "Mar 4", "Dec 31, 2025"}, {"de_DE", "4. März", "31. Dez. 2025"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(receiptDay(at("2026-03-04T23:07:00Z"), now, c.locale), c.earlierThisYear);
        EXPECT_EQ(receiptDay(at("2025-12-31T23:59:59Z"), now, c.locale), c.lastDecember);
    }
    {
        // New Year's Eve in UTC is already the next year in Berlin.
        test::ZoneGuard berlin("Europe/Berlin");
        // 23:30 UTC is 00:30 in Berlin, so the receipt falls in the same local year as `now` and
        // the year is left out. Comparing the years in UTC would have added it.
        EXPECT_EQ(receiptDay(at("2025-12-31T23:30:00Z"), at("2026-01-02T12:00:00Z"), "en_US"), "Jan 1");
    }
    // The ends of the calendar format without failing.
    EXPECT_FALSE(receiptDay(Date::distantPast(), now, "en_US").empty());
    // Just the absence of a failure matters at these limits, so the exact text is left open.
    EXPECT_FALSE(receiptDay(at("9999-12-31T23:59:59Z"), now, "en_US").empty());
}

TEST(CleanupReceipts, RowTextsBadgesAndAccessibility) {
    test::ZoneGuard utc("UTC");
    const Date now = at("2026-06-15T12:00:00Z");
    ReceiptSummary r = summary(RecoveryState::available, 2, 2);
    // Dates are moved by seconds, so 2 * 86400 goes back two days, to June 13.
    r.completedAt = now - 2 * 86400;
    r.movedBytes = 1'234'000'000;
    r.origin = CleanupOrigin::makeRoom;
    ReceiptRowPresentation row = presentReceiptRow(r, true, now, "en_US");
    EXPECT_EQ(row.day, "Jun 13");
    EXPECT_EQ(row.count, "2 items");
    // An ASSERT, since the next lines read the badge.
    ASSERT_TRUE(row.badge);
    EXPECT_EQ(row.badge->symbol, "arrow.down.right.and.arrow.up.left");
    EXPECT_EQ(row.badge->help, "Make Room");
    EXPECT_EQ(row.bytes, "1.23 GB");
    EXPECT_EQ(row.status, "In Trash");
    EXPECT_TRUE(row.selected);
    EXPECT_EQ(row.accessibilityLabel, "1.23 GB moved, 2 days ago, In Trash");

    // The count follows the moved locations: the receipt keeps listing 2 recovery items while the
    // text goes from "0 items" to "2 items". One is the singular.
    const std::pair<std::int64_t, const char*> counts[] = {{0, "0 items"}, {1, "1 item"}, {2, "2 items"}};
    for (const auto& [n, text] : counts) {
        r.movedLocationCount = n;
        EXPECT_EQ(presentReceiptRow(r, false, now).count, text);
    }
    const std::pair<CleanupOrigin, const char*> badges[] = {{CleanupOrigin::maintainMode, "clock.badge.checkmark"},
                                                            {CleanupOrigin::uninstall, "app.badge.checkmark"},
                                                            {CleanupOrigin::containers, "shippingbox"}};
    for (const auto& [origin, symbol] : badges) {
        r.origin = origin;
        EXPECT_EQ(presentReceiptRow(r, false, now).badge->symbol, symbol);
    }
    // A cleanup started by hand is the ordinary case and gets no badge.
    r.origin = CleanupOrigin::manual;
    EXPECT_FALSE(presentReceiptRow(r, false, now).badge);

    // A date in the future reads as the relative formatter has it; sizes at
    // the end of the range format without overflowing.
    r.completedAt = now + 3 * 86400;
    r.movedBytes = std::numeric_limits<std::int64_t>::max();
    row = presentReceiptRow(r, false, now);
    // The expected text uses the same helpers as the row, so this line checks how the parts are
    // joined; the next one pins the words for a future date.
    EXPECT_EQ(row.accessibilityLabel, SharedFormatters::shared().bytes(r.movedBytes) + " moved, " +
                                          relativeTessikDate(r.completedAt, now) + ", In Trash");
    EXPECT_NE(row.accessibilityLabel.find("in 3 days"), std::string::npos);
    // The largest 64-bit value is 9,223,372,036,854,775,807 bytes; in units of 10^12 bytes that is
    // 9,223,372.04 TB.
    EXPECT_EQ(row.bytes, "9,223,372.04 TB");
}

TEST(CleanupReceipts, PickerEntriesLayoutAndEmptyState) {
    test::ZoneGuard utc("UTC");
    ReceiptSummary r = summary(RecoveryState::available, 1, 1);
    r.completedAt = at("2026-03-04T23:07:00Z");
    r.movedBytes = 612'000'000;
    EXPECT_EQ(receiptPickerEntry(r, "en_US"), "Mar 4, 2026, 11:07\u202FPM \u00B7 612 MB moved");
    // 820 itself still counts as wide, and the width isn't rounded first: 819.5 is narrow.
    EXPECT_TRUE(CleanupReceiptsLayout::isWide(820));
    EXPECT_FALSE(CleanupReceiptsLayout::isWide(819.5));
    // The line break in the volume's name becomes a space, which keeps the message on one line.
    EXPECT_EQ(CleanupReceiptsPage::emptyMessage("Backup\nDisk"),
              "After a cleanup, its moved items, skipped items, and recovery options appear here for Backup Disk.");
}

TEST(CleanupReceipts, EachActionCallsTheModelOnce) {
    test::RecordingReceiptsPort model;
    // Two sizes give two recovery items, so the second can be restored by its own id below.
    CleanupRecord record = test::receiptOf(test::planOf({10, 20}), 30);
    model.receipts = {record};
    using Kind = CleanupReceiptsAction::Kind;

    perform({Kind::openCleanup, std::nullopt}, &record, model);
    EXPECT_EQ(model.section, AppSection::clean);
    perform({Kind::openTrash, std::nullopt}, &record, model);
    EXPECT_EQ(model.trashOpenedFor, record.id);
    perform({Kind::restoreAll, std::nullopt}, &record, model);
    perform({Kind::restoreItem, record.recoveryItems[1].id}, &record, model);
    ASSERT_EQ(model.restored.size(), 2u);
    // Restoring the whole receipt passes no item id; that is how the model tells it from a single
    // item.
    EXPECT_EQ(model.restored[0], std::make_pair(record.id, std::optional<Uuid>()));
    EXPECT_EQ(model.restored[1], std::make_pair(record.id, std::optional<Uuid>(record.recoveryItems[1].id)));
    perform({Kind::selectReceipt, record.id}, &record, model);
    perform({Kind::selectReceipt, record.id}, &record, model);  // the selected row again changes nothing
    EXPECT_EQ(model.selectedID, record.id);
    // Six actions leave five calls, in the order they were made: the second selection of the same
    // receipt isn't passed on.
    EXPECT_EQ(model.calls, (std::vector<std::string>{"section", "openTrash", "restore", "restore", "select"}));
}

}  // namespace
}  // namespace dravik
