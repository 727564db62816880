#pragma once

// The review sheet of a cleanup plan, as the main window presents it.

#include <memory>

#include "core/CleanupPlan.h"
#include "design/views/SheetHost.h"

namespace dravik {

class CleanupSheet;
class TessikModel;

// The sheet for `plan` over the central model: its content, size, heading
// and when Escape may dismiss it. Agent proposals do not reach it yet.
SheetHost::Sheet makeReviewSheet(const CleanupPlan& plan, const std::shared_ptr<TessikModel>& model);

}  // namespace dravik
