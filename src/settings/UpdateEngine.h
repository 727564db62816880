#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "platform/Date.h"
#include "settings/AvailableRelease.h"

namespace dravik {

// What an update engine reports, on the main thread.
namespace update {
struct Found {
    AvailableRelease release;
    bool shownByUpdater = false;  // the engine's own window shows it
    bool operator==(const Found&) const = default;
};
struct Attended {
    std::string version;  // the person gave their attention to this release
    bool operator==(const Attended&) const = default;
};
struct CanCheckChanged {
    bool value = false;
    bool operator==(const CanCheckChanged&) const = default;
};
struct UpToDate {
    bool operator==(const UpToDate&) const = default;
};
struct CycleFinished {  // whatever the outcome
    bool operator==(const CycleFinished&) const = default;
};
}  // namespace update

using UpdateEvent =
    std::variant<update::Found, update::Attended, update::CanCheckChanged, update::UpToDate, update::CycleFinished>;

// The updater behind the update checker. Main thread only.
class UpdateEngine {
public:
    virtual ~UpdateEngine() = default;

    // Set once by the checker; events arrive on the main thread.
    virtual void setOnEvent(std::function<void(const UpdateEvent&)> onEvent) = 0;
    virtual bool automaticChecks() const = 0;
    virtual void setAutomaticChecks(bool enabled) = 0;
    virtual bool canCheckNow() const = 0;
    virtual std::optional<Date> lastCheckDate() const = 0;
    // Starts the updater once; later calls do nothing.
    virtual void start() = 0;
    // A check the person asked for; the engine shows its own prompts.
    virtual void checkNow() = 0;
};

}  // namespace dravik
