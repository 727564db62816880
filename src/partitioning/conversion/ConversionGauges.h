#pragma once

// The small gauges of a conversion: a disk's traffic counters and the speed
// worked out from them, whether the machine runs from its battery, and the
// texts for time left and time taken. None of them fails: a reading that
// can't be made gives nothing.
//
// Threads: the counters, the power reading and the labels are pure readings,
// callable from any thread. A DiskSpeedometer belongs to one diskutil run
// and is used on that run's thread only.

#include <cstdint>
#include <optional>
#include <string>

namespace dravik {

class Clock;

// Where the kernel's device and power files are mounted.
inline constexpr const char* kSysfsRoot = "/sys";

struct DiskCounters {
    std::uint64_t read = 0;     // bytes read from the disk since boot
    std::uint64_t written = 0;  // bytes written to it
    bool operator==(const DiskCounters&) const = default;
};

namespace DiskActivity {
// The running totals of the whole disk `wholeDisk` (a kernel name such as
// "sda"); nothing when the disk has no statistics file.
std::optional<DiskCounters> counters(const std::string& wholeDisk, const std::string& sysfsRoot = kSysfsRoot);
}  // namespace DiskActivity

// The combined read and write speed of one disk between two readings.
class DiskSpeedometer {
public:
    DiskSpeedometer(std::string wholeDisk, Clock& clock, std::string sysfsRoot = kSysfsRoot);

    // Takes the first reading now (when the counters can be read), so that
    // the next read() can give a speed.
    void start();
    // Bytes per second since the last reading; nothing at the first reading,
    // within 0.2 s of the last one, or when the counters went down. Every
    // reading that found counters becomes the last one.
    std::optional<double> read();

private:
    struct Reading {
        std::uint64_t bytes = 0;
        std::uint64_t at = 0;  // continuous nanoseconds
    };
    std::optional<std::uint64_t> total() const;

    std::string m_wholeDisk;
    Clock& m_clock;  // not owned; outlives the speedometer
    std::string m_sysfsRoot;
    std::optional<Reading> m_last;
};

struct PowerStatus {
    bool onBattery = false;      // runs from its internal battery
    std::optional<int> percent;  // the internal battery's charge, 0 to 100

    bool operator==(const PowerStatus&) const = default;

    // The power state now: the first internal battery among the power
    // supplies (sorted by name) and whether any mains or USB supply feeds
    // the machine.
    static PowerStatus current(const std::string& sysfsRoot = kSysfsRoot);
};

// "under a minute left", "about 5 min left", "about 1.5 h left"; nothing
// unless `seconds` is positive and finite.
std::optional<std::string> remainingLabel(double seconds);
// "4:05" under an hour, "1:02:03" from an hour; whole seconds, the fraction
// dropped.
std::string elapsedLabel(double seconds);

}  // namespace dravik
