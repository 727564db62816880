#pragma once

// Tells the kernel about a disk's partition table after it was changed on
// the disk, and waits until the kernel shows it. The partition tools here
// are told not to re-read the table themselves: a kernel without a parser
// for the table would then drop every partition.
//
// Threads: rescan() and the free functions may be called from any thread;
// they block while the tools run or the wait lasts. Two rescans of one disk
// at once are the caller's to avoid.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/DiskTool.h"

namespace dravik {

class Clock;
class ProcessRunner;

// One partition as the kernel counts it: its number and its extent in
// 512-byte units, whatever the disk's sector size.
struct PartitionExtent {
    int number = 0;
    std::int64_t start = 0;
    std::int64_t sectors = 0;

    bool operator==(const PartitionExtent&) const = default;
    auto operator<=>(const PartitionExtent&) const = default;
};

struct PartitionRescan {
    DiskToolResult result;                 // status 0, or 1 with the failing tool's output
    std::vector<PartitionExtent> expected;  // what the table on the disk holds, by number
};

class PartitionRescanner {
public:
    virtual ~PartitionRescanner() = default;
    // `disk` is a kernel name ("loop0", "sdb").
    virtual PartitionRescan rescan(const std::string& disk) = 0;
};

// Linux: the table read with partx, partitions the kernel keeps but the
// table lost (or moved) removed with `partx --delete --nr`, then
// `partx --update` over the table's numbers for the rest. A partition held
// open only for a moment (another program probing it) is waited for, each
// partx step tried again on `clock` for up to `busySeconds`; one that stays
// held (mounted, say) then fails the rescan with partx's own words.
class PartxPartitionRescanner final : public PartitionRescanner {
public:
    static constexpr double kBusySeconds = 10;

    PartxPartitionRescanner(ProcessRunner& runner, Clock& clock, std::string sys = "/sys", std::string dev = "/dev",
                            double busySeconds = kBusySeconds)
        : m_runner(runner), m_clock(clock), m_sys(std::move(sys)), m_dev(std::move(dev)), m_busySeconds(busySeconds) {}

    PartitionRescan rescan(const std::string& disk) override;

private:
    ProcessRunner& m_runner;  // not owned; outlives the rescanner
    Clock& m_clock;           // not owned
    std::string m_sys;
    std::string m_dev;
    double m_busySeconds;
};

// The partitions of `disk` under `sys` ("/sys"), sorted by number.
std::vector<PartitionExtent> kernelPartitions(const std::string& sys, const std::string& disk);

// Polls `sys` every 50 ms on `clock` until the kernel shows exactly
// `expected` for `disk`; false when `seconds` passed first.
bool waitForKernelPartitions(Clock& clock, const std::string& sys, const std::string& disk,
                             const std::vector<PartitionExtent>& expected, double seconds = 5.0);

}  // namespace dravik

namespace dravik {

// The rescanner a closed disk store calls after it changed a table: partx
// over ProcessRunner::system() unless another was installed.
PartitionRescanner& processPartitionRescanner();
// Installs `rescanner` (not owned; it must outlive its use) for the whole
// process; null puts partx back. For tests that record rescans.
void setProcessPartitionRescanner(PartitionRescanner* rescanner);

}  // namespace dravik
