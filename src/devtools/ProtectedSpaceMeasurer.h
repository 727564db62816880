#pragma once

// Threads: measure() blocks its caller (a worker thread, never the main
// thread) and runs the person's du on a second thread of its own, which it
// always stops (on failure) and joins before it returns.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "devtools/ProtectedSpacePart.h"

namespace dravik {

// Measures the protected areas of the startup volume with an
// administrator's password: du over every area as the administrator and,
// at the same time, du over the shared folders as the person, whose
// difference is the part the person cannot see.
struct ProtectedSpaceMeasurer {
    // Runs a shell command as the administrator and returns its standard
    // output; throws ProtectedSpaceError (`cancelled` when the prompt was
    // dismissed) or the launch error.
    using RunAsAdmin = std::function<std::string(const std::string& command)>;
    // Runs du with the arguments as the person and returns its standard
    // output; stops early when `stop` is requested.
    using RunAsUser = std::function<std::string(const std::vector<std::string>& arguments, std::stop_token stop)>;

    // An area smaller than this is left out.
    static constexpr std::int64_t kMinimumPartSize = 10'000'000;

    // Blocking, called on a worker thread. Asks for the password and returns
    // the parts; throws ProtectedSpaceError (`cancelled` when the prompt was
    // dismissed) or any other exception on failure.
    std::function<std::vector<ProtectedSpacePart>()> measure;

    // du's arguments: per-argument totals in KiB, staying on one file system.
    static std::vector<std::string> duArguments();
    // The administrator's command: du over every area's folder, its errors
    // discarded and its status always 0.
    static std::string adminCommand();
    // du's output as bytes by path. A line without a tab, without a whole
    // number before it, or too large for bytes is passed over; a later line
    // for a path wins.
    static std::map<std::string, std::int64_t> sizes(std::string_view duOutput);
    // The parts, in area order, from the administrator's sizes and the
    // person's.
    static std::vector<ProtectedSpacePart> parts(const std::map<std::string, std::int64_t>& admin,
                                                 const std::map<std::string, std::int64_t>& user);

    // A measurer over the two runners.
    static ProtectedSpaceMeasurer measuring(RunAsAdmin runAsAdmin, RunAsUser runAsUser);
    // The real one: pkexec for the administrator, /usr/bin/du for the
    // person. Fails at once, without a prompt, when no area's folder exists.
    static ProtectedSpaceMeasurer live();
    // live() when at least one area's folder exists here; nothing otherwise,
    // so that no measuring is offered.
    static std::optional<ProtectedSpaceMeasurer> liveIfAvailable();
};

}  // namespace dravik
