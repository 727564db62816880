#pragma once

// The review sheet of a cleanup plan, as the main window presents it. Until
// the review sheet itself is part of the application, a plain stand-in says
// so and can only be closed.

#include <functional>
#include <memory>

#include "core/CleanupPlan.h"
#include "design/views/SheetHost.h"

namespace dravik {

class TessikModel;

// The sheet for `plan`: its content, size and heading. `close` ends the
// review (it calls the model's closeCleanupSheet()).
SheetHost::Sheet makeReviewSheet(const CleanupPlan& plan, const std::shared_ptr<TessikModel>& model,
                                 std::function<void()> close);

}  // namespace dravik
