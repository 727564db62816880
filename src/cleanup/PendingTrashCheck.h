#pragma once

#include "cleanup/TrashReceiptReconciliation.h"
#include "core/json/JsonFwd.h"
#include "platform/Date.h"

namespace dravik {

// Saved right before the Trash is emptied and cleared once the receipts have
// been reconciled with what is left; found at start-up, the reconciliation
// still has to run.
struct PendingTrashCheck {
    Date startedAt;
    TrashReceiptReconciliation::Snapshot baseline;

    bool operator==(const PendingTrashCheck&) const = default;
};

void to_json(Json& j, const PendingTrashCheck& v);
void from_json(const Json& j, PendingTrashCheck& v);

}  // namespace dravik
