/*
 * Builds receipts from running counters, with random ids on top. One probe receipt is encoded to
 * learn its size, that size gives the number of receipts, and the probe then becomes the first of
 * them. A single item counter runs through the whole set, so item names and paths do not repeat
 * from one receipt to the next.
 */
#include "ReceiptFixture.h"

#include <string>

#include "core/json/JsonCoding.h"

namespace dravik::bench {
namespace {

// Everything but the id follows from n. Item 55 is a multiple of both 5 and 11, so it gets
// wasSubstituted as well as the merge fields; item 3 gets neither.
RecoveryItem makeItem(std::size_t n) {
    RecoveryItem item;
    item.id = Uuid::random();
    std::string name = "com.example.application-" + std::to_string(n % 97) + " cache " + std::to_string(n);
    item.displayName = name;
    item.originalPath = "/Users/person/Library/Caches/" + name;
    item.recoveryPath = "/Users/person/.local/share/Trash/files/" + name;
    item.size = static_cast<std::int64_t>(n * 7919 % 5'000'000'000ULL);
    item.itemCount = static_cast<std::int64_t>(n % 4000);
    item.fileSystemIdentity = FileSystemIdentity{64769, 1'000'000 + n};
    item.trashArrivalTime = 1'797'333'635.25 + static_cast<double>(n);
    if (n % 5 == 0) item.wasSubstituted = false;
    if (n % 11 == 0) {
        item.mergesInto = "/Users/person/src/project-" + std::to_string(n) + "/target";
        item.contentsSummary = "3 old copies of 2 crates";
    }
    return item;
}

// `items` must be at least 1, because the recovery failure below takes the id of the first item.
// The counter is advanced for the caller, one step per item.
CleanupRecord makeReceipt(std::size_t index, int items, std::size_t& itemCounter) {
    CleanupRecord r;
    r.id = Uuid::random();
    r.planID = Uuid::random();
    r.completedAt = Date::since1970(1'797'333'635.0 + static_cast<double>(index) * 3600);
    r.origin = index % 3 == 0 ? CleanupOrigin::maintainMode : CleanupOrigin::manual;
    r.volumeID = "6F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9";
    r.volumeName = "Macintosh HD";
    r.volumeRootPath = "/";
    r.categories = {ScanCategory::caches, ScanCategory::developer, ScanCategory::logs};
    for (int i = 0; i < items; ++i) r.recoveryItems.push_back(makeItem(itemCounter++));
    for (int i = 0; i < 5; ++i)
        r.failures.push_back({Uuid::random(), "Locked item " + std::to_string(i),
                              "The item changed after the scan. Scan again before cleaning it."});
    // Summed from the rows, so the receipt's totals agree with its items.
    for (const auto& item : r.recoveryItems) {
        r.movedBytes += item.size;
        r.movedItemCount += item.itemCount;
    }
    r.recoveryState = RecoveryState::available;
    r.restoredBytes = 1234;
    r.restoredItemCount = 2;
    r.restoredAt = r.completedAt + 60;
    r.recoveryFailures.push_back({r.recoveryItems.front().id, "First", "It could not be restored."});
    r.movedLocationCount = static_cast<std::int64_t>(r.recoveryItems.size());
    r.completedClock = ContinuousClockReading{"0b6f6a5e-3f4e-4d6c-9a59-2b1f1d1c0e0f", 123456789012345ULL + index};
    return r;
}

}  // namespace

std::vector<CleanupRecord> makeReceipts(std::size_t targetBytes, int itemsPerReceipt) {
    std::vector<CleanupRecord> receipts;
    std::size_t itemCounter = 0;
    // One receipt's encoded size, to know how many make up the target.
    CleanupRecord probe = makeReceipt(0, itemsPerReceipt, itemCounter);
    const std::size_t perReceipt = json::encodeTessik(probe).size();
    // The division rounds down and the 1 covers the rest, so there is at least one receipt: at
    // 60,000 bytes each, a target of 1,048,576 gives 17 + 1 = 18.
    const std::size_t count = targetBytes / perReceipt + 1;
    receipts.reserve(count);
    receipts.push_back(std::move(probe));
    while (receipts.size() < count) receipts.push_back(makeReceipt(receipts.size(), itemsPerReceipt, itemCounter));
    return receipts;
}

}  // namespace dravik::bench
