/*
 * Keeps the settings in memory as m_stored and sends both setters through store(), which updates
 * the locked copy of the Trash change, replaces m_stored, saves it and then runs the callback, in
 * that order.
 */
#include "model/ModelSettings.h"

#include "model/ScanExclusions.h"

namespace dravik {

ModelSettings::ModelSettings(std::shared_ptr<PreferencesStore> store)
    : m_store(std::move(store)), m_stored(m_store->load()) {
    m_guarded->lastTrashChangeAt = m_stored.lastTrashChangeAt;
}

void ModelSettings::store(AppPreferences preferences) {
    {
        std::lock_guard lock(m_guarded->mutex);
        m_guarded->lastTrashChangeAt = preferences.lastTrashChangeAt;
    }
    m_stored = std::move(preferences);
    m_store->save(m_stored);
    if (m_onSaved) m_onSaved();
}

void ModelSettings::setPreferences(AppPreferences preferences) {
    sendChange();
    store(std::move(preferences));
}

void ModelSettings::editPreferences(const std::function<void(AppPreferences&)>& change) {
    // Works on a copy, so a change that throws leaves the settings as they were, with no
    // notification sent.
    AppPreferences copy = m_stored;
    change(copy);
    sendChange();
    store(std::move(copy));
}

ScanSelectionPolicy::ExclusionTest ModelSettings::excludedSinceScanTest() const {
    return ScanExclusions::sinceScanTest(m_stored);
}

std::set<std::string> ModelSettings::keptPaths() const {
    return {m_stored.keptCandidatePaths.begin(), m_stored.keptCandidatePaths.end()};
}

std::function<std::optional<Date>()> ModelSettings::trashChangeReader() const {
    // The closure shares ownership of the guarded block and does not hold this, so it can still be
    // called after the ModelSettings is gone.
    return [guarded = m_guarded] {
        std::lock_guard lock(guarded->mutex);
        return guarded->lastTrashChangeAt;
    };
}

}  // namespace dravik
