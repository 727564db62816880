#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "platform/Date.h"

namespace dravik {

// What the Compress page reads of the central model and asks of it, beside
// the compression model itself. The application's is the central model
// (CompressModelAdapter); tests record. Main thread only.
class CompressPort {
public:
    virtual ~CompressPort() = default;

    virtual bool startupVolumeSelected() const = 0;
    virtual bool canChangeVolume() const = 0;
    // The person's excluded paths as they stand now: read at each action.
    virtual std::vector<std::string> excludedPaths() const = 0;
    // The person's home folder, standardized.
    virtual std::string homeFolder() const = 0;
    virtual Date now() const = 0;

    virtual void selectStartupVolume() = 0;
    virtual void openFullDiskAccessSettings() = 0;

    // Called after any of the values above changed.
    [[nodiscard]] virtual Observation observeChanges(std::function<void()> changed) const = 0;
};

}  // namespace dravik
