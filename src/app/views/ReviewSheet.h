#pragma once

// The review sheet of a cleanup plan, as the main window presents it.

#include <memory>

#include "core/CleanupPlan.h"
#include "design/views/SheetHost.h"

namespace dravik {

class CleanupSheet;
class CleanupSheetAgentSource;
class TessikModel;

// The sheet for `plan` over the central model: its content, size, heading
// and when Escape may dismiss it; the agent's note and queue come from
// `agent` (none: no agent proposals).
SheetHost::Sheet makeReviewSheet(const CleanupPlan& plan, const std::shared_ptr<TessikModel>& model,
                                 std::shared_ptr<CleanupSheetAgentSource> agent = nullptr);

}  // namespace dravik
