#pragma once

// The application's one runner of the system's disk utility: runs it
// synchronously, collects what it prints and reads its property-list
// output. Failures are GrowErrors with a sentence for the person; a tool
// that cannot be started throws the platform's launch error unchanged.
//
// Threads: every call blocks its caller until the tool has ended (and
// partition() for up to its timeout and one more half-second pause). Keep
// them off the main thread. Calls share no state and may run on several
// threads at once.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/DiskTool.h"
#include "platform/Plist.h"

namespace dravik {

class DiskUtility {
public:
    static constexpr const char* kExecutable = "/usr/sbin/diskutil";

    explicit DiskUtility(DiskTool& tool = DiskTool::system(), Clock& clock = Clock::system())
        : m_tool(tool), m_clock(clock) {}

    // Runs any program; the output is UTF-8 with invalid bytes replaced
    // (U+FFFD). Throws only when the program cannot be started.
    DiskToolResult runTool(const std::string& executable, const std::vector<std::string>& arguments,
                           const std::optional<std::string>& input = std::nullopt) const;

    // The tool's property-list output (XML or binary, parsed from the bytes
    // as printed), which must be a dictionary; anything else (a failed run
    // too) throws GrowError(failure).
    PlistValue::Dictionary plist(const std::vector<std::string>& arguments, const std::string& failure) const;
    // "info -plist <device>".
    PlistValue::Dictionary info(const std::string& device) const;
    // "list -plist [<disk>]".
    PlistValue::Dictionary list(const std::optional<std::string>& disk = std::nullopt) const;

    // The output of a run that exits with status 0. Otherwise throws the last
    // three non-empty lines of its output joined by spaces, or "diskutil
    // <first argument> failed" when it printed nothing.
    std::string run(const std::vector<std::string>& arguments) const;
    // The same with `input` on standard input (text that must not appear in
    // the argument list, such as a passphrase); a failure shows only the last
    // two lines.
    std::string run(const std::vector<std::string>& arguments, const std::string& input) const;

    // After a partition table changed: the identifier of the partition of
    // `wholeDisk` that starts `startOffset` bytes in, polled every half
    // second until `timeout` seconds have passed (at least one pass, the
    // deadline looked at only after each pause). Nothing when none appeared;
    // failures of single runs are passed over.
    std::optional<std::string> partition(const std::string& wholeDisk, std::int64_t startOffset,
                                         double timeout) const;

    // What the tool's verbs can change.
    DiskToolSupport support() const { return m_tool.support(); }

private:
    std::string runChecked(const std::vector<std::string>& arguments, const std::optional<std::string>& input,
                           std::size_t excerptLines) const;
    std::optional<std::string> findPartition(const std::string& wholeDisk, std::int64_t startOffset) const;

    DiskTool& m_tool;  // not owned; outlive the runner
    Clock& m_clock;
};

}  // namespace dravik
