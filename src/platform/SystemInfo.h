#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace dravik {

// CPUs this process may run on (its affinity mask), at least 1.
std::size_t availableProcessorCount();

// The identifier of the running boot (/proc/sys/kernel/random/boot_id);
// nothing when it cannot be read.
std::optional<std::string> bootSessionID();

// This computer as a program on it sees the kernel: the host name and the
// kernel's release (uname). Nothing when the system cannot tell.
struct HostIdentity {
    std::string hostName;
    std::string kernelRelease;
    bool operator==(const HostIdentity&) const = default;
};
std::optional<HostIdentity> hostIdentity();

// Whether this process runs with root's user id, as some tools refuse to.
bool runsAsRoot();

// When the running process started; nothing when the system cannot tell.
std::optional<double> processStartTimeSince1970();

// The program file this process runs (the target of /proc/self/exe, without
// the " (deleted)" the kernel adds once the file is replaced), read at the
// first call and kept: ask early, before an update can replace the file.
// Empty when it cannot be read.
const std::string& currentExecutablePath();

}  // namespace dravik
