#pragma once

// The volume the rest of the application works on, as the Partitioning
// page needs it: its id (to notice a change) and where it is mounted (to
// open on the disk and partition that hold it).
//
// Threads: main thread only.

#include <functional>
#include <string>

#include "core/Observable.h"

namespace dravik {

class SelectedVolumePort {
public:
    struct Volume {
        std::string id;
        std::string mountPath;
        bool operator==(const Volume&) const = default;
    };

    virtual ~SelectedVolumePort() = default;
    virtual Volume current() const = 0;
    // `changed` runs after each publication of the selected volume.
    [[nodiscard]] virtual Observation observe(std::function<void()> changed) const = 0;
};

}  // namespace dravik
