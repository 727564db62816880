#pragma once

#include <memory>
#include <vector>

#include "core/AppPreferences.h"
#include "platform/UserDefaults.h"

namespace dravik {

// Reads the person's settings once at start and writes them back whole
// after every change; carries settings over from the application's two
// earlier names. Used on the main thread only.
class PreferencesStore {
public:
    static constexpr const char* kKey = "dravik.preferences.v1";
    static constexpr const char* kLegacyKey = "tessik.preferences.v1";
    static constexpr const char* kLegacyBundleIdentifiers[] = {"com.dravik.native", "com.tessik.native"};

    // Non-owning: the databases outlive the store.
    PreferencesStore(UserDefaults& defaults, std::vector<UserDefaults*> legacyDefaults);
    // The application's own suite and the legacy suites.
    PreferencesStore();

    // Never fails; writes once when settings are carried over.
    AppPreferences load();
    // Writes the whole record; a failure leaves the previous value.
    void save(const AppPreferences& preferences);

private:
    std::optional<AppPreferences> read(const UserDefaults& database, const char* key) const;

    std::vector<std::unique_ptr<UserDefaults>> m_owned;
    UserDefaults* m_defaults;
    std::vector<UserDefaults*> m_legacy;
};

}  // namespace dravik
