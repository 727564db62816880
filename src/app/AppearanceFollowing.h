#pragma once

// The design context's appearance follows the person's stored appearance
// preference (system, light, dark), now and whenever the model publishes a
// change. Main thread only.

#include <memory>

#include "core/Observable.h"
#include "platform/MainExecutor.h"

namespace dravik {

class DesignContext;
class TessikModel;

// The model tells of a change before it keeps the new settings, so each
// change is read on the main thread's next pass. `model` and `context` must
// outlive the returned observation; ending it drops a read still queued.
[[nodiscard]] Observation followAppearance(const TessikModel& model, DesignContext& context,
                                           std::shared_ptr<MainExecutor> executor);

}  // namespace dravik
