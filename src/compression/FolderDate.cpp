/*
 * Compares a folder's modification time around each change of the run, and at the end restores the
 * first times if no foreign change showed up between two changes. m_expected links the steps:
 * after() sets it, and the next before() and restore() check against it.
 */
#include "compression/FolderDate.h"

namespace dravik {

FolderDate::FolderDate(std::string path, const CompressedFileStore& store)
    : m_path(std::move(path)), m_store(store) {
    const int saved = errno;
    m_original = m_store.statNoFollow(m_path, nullptr);
    if (m_original) m_expected = m_original->modifiedTime;
    errno = saved;
}

void FolderDate::before() {
    const int saved = errno;
    const auto now = m_store.statNoFollow(m_path, nullptr);
    // A folder that appeared or vanished since the last note counts as changed; one missing both
    // times does not.
    if (now ? (!m_expected || *m_expected != now->modifiedTime) : m_expected.has_value()) m_changedByOthers = true;
    errno = saved;
}

void FolderDate::after() {
    const int saved = errno;
    const auto now = m_store.statNoFollow(m_path, nullptr);
    m_expected = now ? std::optional(now->modifiedTime) : std::nullopt;
    errno = saved;
}

void FolderDate::restore() {
    if (!m_original || m_changedByOthers) return;
    const int saved = errno;
    const auto now = m_store.statNoFollow(m_path, nullptr);
    if (now && m_expected && now->modifiedTime == *m_expected && now->modifiedTime != m_original->modifiedTime)
        m_store.setTimesNoFollow(m_path, m_original->accessedTime, m_original->modifiedTime);
    errno = saved;
}

}  // namespace dravik
