#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "core/AppPreferences.h"
#include "core/Observable.h"
#include "core/PreferencesStore.h"
#include "model/ScanSelectionPolicy.h"
#include "platform/Date.h"

namespace dravik {

// The person's settings as the model keeps them, the rules the selection
// takes from them, and the model's change notification.
//
// Threads: main thread, except the reader trashChangeReader() hands out,
// which the storage map's scan thread calls; it reads a copy of the last
// Trash change kept under a lock of its own.
class ModelSettings {
public:
    // Loads the settings at once (defaults when they cannot be read).
    explicit ModelSettings(std::shared_ptr<PreferencesStore> store);
    ModelSettings(const ModelSettings&) = delete;
    ModelSettings& operator=(const ModelSettings&) = delete;

    // Sent after every change of the settings and of a child model the
    // screens derive from (savings, speed test, partitioning).
    const Observable<std::uint64_t>& changes() const { return m_changes; }
    void sendChange() { m_changes.set(m_changes.value() + 1); }

    // Reading never touches the store; setting sends the change notification,
    // keeps the value and saves it at once.
    const AppPreferences& preferences() const { return m_stored; }
    void setPreferences(AppPreferences preferences);
    // Every settings writer: change a copy, notify, keep it and save it.
    void editPreferences(const std::function<void(AppPreferences&)>& change);
    // Called after every save; set once by the composition (Maintain Mode's
    // authority follows the settings).
    void setOnSaved(std::function<void()> saved) { m_onSaved = std::move(saved); }

    // Exclusions added after a scan, as the selection policy tests them.
    ScanSelectionPolicy::ExclusionTest excludedSinceScanTest() const;
    // The "Keep this" choices.
    std::set<std::string> keptPaths() const;

    // The last Trash change as of now, readable from any thread.
    std::function<std::optional<Date>()> trashChangeReader() const;

private:
    struct Guarded {
        std::mutex mutex;
        std::optional<Date> lastTrashChangeAt;
    };

    void store(AppPreferences preferences);

    std::shared_ptr<PreferencesStore> m_store;
    AppPreferences m_stored;
    Observable<std::uint64_t> m_changes{0};
    std::shared_ptr<Guarded> m_guarded = std::make_shared<Guarded>();
    std::function<void()> m_onSaved;
};

}  // namespace dravik
