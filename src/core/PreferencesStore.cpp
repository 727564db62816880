/*
 * Keeps the application's settings as one JSON text under a single key. Loading tries the current
 * key first, then the legacy key and the legacy suites, and saves what it finds there under the
 * current key. Text that cannot be decoded counts as absent, so the search goes on and ends with
 * default settings.
 */
#include "core/PreferencesStore.h"

#include "core/json/JsonCoding.h"

namespace dravik {

PreferencesStore::PreferencesStore(UserDefaults& defaults, std::vector<UserDefaults*> legacyDefaults)
    : m_defaults(&defaults), m_legacy(std::move(legacyDefaults)) {}

PreferencesStore::PreferencesStore() {
    m_owned.push_back(UserDefaults::openSuite(UserDefaults::kStandardSuite));
    m_defaults = m_owned.back().get();
    for (const char* suite : kLegacyBundleIdentifiers) {
        if (auto database = UserDefaults::openSuite(suite)) {
            m_legacy.push_back(database.get());
            // The raw pointer taken above stays valid: moving the owner does not move the database
            // it points to.
            m_owned.push_back(std::move(database));
        }
    }
}

std::optional<AppPreferences> PreferencesStore::read(const UserDefaults& database, const char* key) const {
    auto data = database.data(key);
    if (!data) return std::nullopt;
    try {
        return json::decodeText<AppPreferences>(*data);
    } catch (const std::exception&) {
        // Unreadable settings count as none; load() never fails.
        return std::nullopt;
    }
}

AppPreferences PreferencesStore::load() {
    if (auto current = read(*m_defaults, kKey)) return *current;
    std::optional<AppPreferences> carried = read(*m_defaults, kLegacyKey);
    for (std::size_t i = 0; !carried && i < m_legacy.size(); ++i) {
        carried = read(*m_legacy[i], kKey);
        if (!carried) carried = read(*m_legacy[i], kLegacyKey);
    }
    if (carried) {
        // Makes the next load succeed at its first read. The old entries are left in place.
        save(*carried);
        return *carried;
    }
    return AppPreferences();
}

void PreferencesStore::save(const AppPreferences& preferences) {
    std::string text;
    try {
        text = json::encodeTessik(preferences);
    } catch (const std::exception&) {
        return;
    }
    m_defaults->setData(kKey, std::move(text));
}

}  // namespace dravik
