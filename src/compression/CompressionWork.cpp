/*
 * Sizes the worker pool from the processor count and lowers a worker thread's priority.
 */
#include "compression/CompressionWork.h"

#include <algorithm>

#include "platform/SystemInfo.h"
#include "platform/ThreadPriority.h"

namespace dravik {

std::size_t compressionWorkerCount() {
    const std::size_t processors = availableProcessorCount();
    // The guard keeps the unsigned subtraction from wrapping: 1 processor gives 0, raised to 2
    // below; 12 give 10, cut to 8.
    const std::size_t spare = processors > 2 ? processors - 2 : 0;
    return std::min<std::size_t>(8, std::max<std::size_t>(2, spare));
}

namespace CompressionEstimator::detail {
void lowerWorkerPriority() { ThreadPriority::lowerCurrentThreadForBackgroundWork(); }
}  // namespace CompressionEstimator::detail

}  // namespace dravik
