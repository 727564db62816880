#pragma once

namespace dravik {

// The one cleanup-type activity that may run at a time. The order is the
// declaration order callers may rely on.
enum class CleanupActivity { idle, preparing, executing, restoring, purging, emptyingTrash };

}  // namespace dravik
