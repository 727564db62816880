#pragma once

#include <cstddef>
#include <vector>

#include "core/CleanupRecord.h"

namespace dravik::bench {

// Receipts that look like a long-used installation's: every field filled,
// paths of realistic length, `itemsPerReceipt` recovery rows per receipt,
// until their encoded form holds about `targetBytes`.
std::vector<CleanupRecord> makeReceipts(std::size_t targetBytes, int itemsPerReceipt = 200);

}  // namespace dravik::bench
