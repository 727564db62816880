#pragma once

// A long diskutil run whose text output is its progress: diskutil writes on
// a pseudo-terminal (a pipe when none can be made), and once a tick what it
// has printed so far and the disk's write counters become a detail line and
// a fraction for the caller.
//
// Threads: runDiskutil blocks its caller (the conversion's worker) until
// diskutil has exited; it reads the output on that same thread, between
// ticks, and calls the callbacks there. A stop of the conversion doesn't end
// a running diskutil: the run lasts until diskutil exits by itself.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "partitioning/conversion/ConversionGauges.h"
#include "partitioning/conversion/DiskutilStage.h"

namespace dravik {

class DiskTool;

namespace FormatConversion {

// The fraction done from the stage and the bytes written to the disk since
// the `moving` stage began (nothing until then, or when the counters can't
// be read).
using DiskutilFraction = std::function<std::optional<double>(DiskutilStage, std::optional<std::uint64_t>)>;
using DiskutilReport = std::function<void(const std::string& detail, std::optional<double> fraction)>;

struct DiskutilRunOptions {
    DiskTool* tool = nullptr;  // null: DiskTool::system()
    double tickSeconds = 1.0;  // of continuous time
    std::string sysfsRoot = kSysfsRoot;
    bool useTerminal = true;  // false: the pipe, as when no terminal can be made
};

// Speeds above this show in the detail line.
inline constexpr double kShownSpeed = 1'000'000;

// "<title>" or "<title> · <speed> <unit>" for a speed above kShownSpeed.
std::string diskutilDetail(DiskutilStage stage, std::optional<double> bytesPerSecond);

// Runs diskutil with `arguments` and reports once a tick while it runs.
// Returns when it exits with status 0. Throws a GrowError with the last two
// non-empty lines it printed (or "diskutil <first argument> failed") for
// any other status, a GrowError with the tool's refusal when the tool won't
// hand over the command, and the PosixError of a failed launch.
void runDiskutil(const std::vector<std::string>& arguments, const std::string& wholeDisk,
                 const DiskutilFraction& fraction, const DiskutilReport& report,
                 const DiskutilRunOptions& options = {});

// The error text of a failed run from everything it printed.
std::string diskutilFailureText(const std::string& output, const std::vector<std::string>& arguments);

}  // namespace FormatConversion
}  // namespace dravik
