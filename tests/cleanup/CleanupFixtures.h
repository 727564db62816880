/*
 * Builds a fixed cleanup receipt from literal identifiers and times, so repeated runs compare the
 * same values.
 */
#pragma once

#include <string>

#include "core/CleanupRecord.h"
#include "platform/Date.h"
#include "platform/Uuid.h"

namespace dravik::test {

// The parse result is dereferenced without a check, so the text must be a well-formed UUID
// literal.
inline Uuid uuid(const char* text) { return *Uuid::parse(text); }

inline Date date(const char* iso) { return *Date::parseISO8601(iso); }

// A receipt with one row, every optional field empty unless a test sets it.
inline CleanupRecord sampleRecord() {
    CleanupRecord r;
    r.id = uuid("11111111-1111-4111-8111-111111111111");
    r.planID = uuid("22222222-2222-4222-8222-222222222222");
    r.completedAt = date("2026-12-15T11:20:35Z");
    r.volumeID = "ABCD";
    // The receipt totals repeat its single row, 4096 bytes and one item; change both places
    // together to keep them in agreement.
    r.movedBytes = 4096;
    r.movedItemCount = 1;
    r.categories = {ScanCategory::caches};
    r.recoveryState = RecoveryState::available;
    r.movedLocationCount = 1;
    RecoveryItem item;
    item.id = uuid("33333333-3333-4333-8333-333333333333");
    item.displayName = "Cache";
    item.originalPath = "/home/ann/.cache/x";
    item.recoveryPath = "/home/ann/.local/share/Trash/files/x";
    item.size = 4096;
    item.itemCount = 1;
    item.fileSystemIdentity = FileSystemIdentity{66306, 42};
    r.recoveryItems.push_back(item);
    return r;
}

}  // namespace dravik::test
