#pragma once

// The outside programs of the disk layer (sfdisk, mkfs, mount, partx…),
// each run to its end as an argument vector found by name on PATH (the
// system folders /usr/sbin and /sbin after it), never through a shell.
//
// Threads: any thread; run() blocks until the program has ended.

#include <optional>
#include <string>
#include <vector>

#include "platform/DiskTool.h"

namespace dravik {

class Clock;
class ProcessRunner;

namespace DiskTools {

// Runs argv[0] by name with the rest as its arguments and `input` on its
// standard input. Output is standard output and error together. A program
// that is missing or cannot start is status 1 with a sentence saying so;
// a program ended by a signal is 128 + the signal.
DiskToolResult run(ProcessRunner& runner, const std::vector<std::string>& argv,
                   const std::optional<std::string>& input = std::nullopt);

// run() again every tenth of a second on `clock` while it fails, for up to
// `seconds`: for steps another program's brief hold on a device or a
// volume refuses (the tools do not say that was why). The last result.
DiskToolResult runWhileRefused(ProcessRunner& runner, Clock& clock, const std::vector<std::string>& argv,
                               double seconds);

// The last `count` non-empty lines of `output`, each ending in a line feed.
std::string lastLines(const std::string& output, std::size_t count = 3);

}  // namespace DiskTools
}  // namespace dravik
