#pragma once

#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace dravik {

struct ContainerCommandResult {
    std::int32_t status = 0;  // the exit code, or the signal number when a signal ended it
    std::string output;       // standard output and error as one text, in the order written
    bool operator==(const ContainerCommandResult&) const = default;
};

// Runs one outside program for the container and virtual-machine storage
// services.
//
// Threads: run() blocks its caller until the program has ended or been
// stopped; it is called on worker threads, any number at once, never on the
// main thread. `stop` is the caller's cancellation: stopping it stops the
// program.
class ContainerCommandRunning {
public:
    virtual ~ContainerCommandRunning() = default;

    // `executable` is an absolute path; `timeout` in seconds from the start.
    // A nonzero status is a result, not an error. Throws
    // ContainerStorageError (time-out, cancellation, too much output) or the
    // system's error (std::system_error) when the program cannot be run.
    virtual ContainerCommandResult run(const std::string& executable, const std::vector<std::string>& arguments,
                                       double timeout, std::stop_token stop) = 0;
};

}  // namespace dravik
