/*
 * Guards two flags with one mutex, so a stop and the start of a disk change have a strict order.
 */
#include "partitioning/conversion/ConversionCancellation.h"

#include "exfatgrow/GrowError.h"

namespace dravik {

void ConversionCancellation::cancel() {
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
}

bool ConversionCancellation::isCancelled() const {
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

bool ConversionCancellation::diskChanging() const {
    std::lock_guard lock(m_mutex);
    return m_diskChanging;
}

void ConversionCancellation::throwIfCancelled() const {
    if (isCancelled()) throw GrowError::cancelled();
}

// Testing and marking under one lock leaves no gap: a stop comes first and refuses the change, or
// finds the mark already set.
ConversionCancellation::DiskChange ConversionCancellation::beginDiskChange() {
    std::lock_guard lock(m_mutex);
    if (m_cancelled) throw GrowError::cancelled();
    m_diskChanging = true;
    return DiskChange(this);
}

ConversionCancellation::DiskChange::~DiskChange() {
    // A moved-from guard has no owner and must not clear the mark.
    if (!m_owner) return;
    std::lock_guard lock(m_owner->m_mutex);
    m_owner->m_diskChanging = false;
}

}  // namespace dravik
