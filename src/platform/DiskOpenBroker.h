#pragma once

// Opens a disk device that this process may not open itself, through the
// system's disk service, which asks the administrator when its policy
// wants that (UDisksDiskOpenBroker: udisks2 over the system bus, with
// polkit's prompt). Whether a granted right is asked for again is the
// system's decision.
//
// Threads: open() may be called from any thread and blocks, possibly for as
// long as a person looks at the prompt; calls are served one at a time.

#include <memory>
#include <string>

namespace dravik {

struct DiskOpenAnswer {
    enum class Outcome {
        opened,
        unavailable,  // no system bus, or no disk service on it
        dismissed,    // the person dismissed the prompt
        refused,      // the service's policy did not allow it
        failed,       // any other failure, also an answer without a descriptor
    };
    Outcome outcome = Outcome::failed;
    int descriptor = -1;  // opened only: close-on-exec, the caller's to close
};

class DiskOpenBroker {
public:
    virtual ~DiskOpenBroker() = default;
    // `device` such as "/dev/sdb", read-write or read-only.
    virtual DiskOpenAnswer open(const std::string& device, bool writable) = 0;

    // A new broker over udisks2 on the system bus; it connects on first need.
    static std::shared_ptr<DiskOpenBroker> udisks();
};

}  // namespace dravik
