#pragma once

// The health of one physical drive: its own self-check verdict, its wear
// and usage counters, temperatures, the NVMe critical-warning flags, its
// identity facts and its ATA SMART attribute table. Filled from diskutil's
// information, the device registry and the drive's own SMART pages, in
// that order; the warnings, the condition and the power-on text are derived
// on every call.
//
// Threads: a plain value; made on a background task, read anywhere.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "health/ATAAttribute.h"
#include "platform/Plist.h"

namespace dravik {

struct DriveHealth {
    // In this order.
    enum class Status { verified, failing, unreported };

    // The NVMe log's Critical Warning byte, kept whole; higher bits stay
    // and raise nothing.
    struct CriticalWarning {
        static constexpr std::uint8_t spareLow = 0x01;
        static constexpr std::uint8_t overheating = 0x02;
        static constexpr std::uint8_t reliabilityDegraded = 0x04;
        static constexpr std::uint8_t readOnly = 0x08;
        static constexpr std::uint8_t backupFailed = 0x10;

        std::uint8_t rawValue = 0;

        bool contains(std::uint8_t bits) const { return (rawValue & bits) == bits; }
        bool operator==(const CriticalWarning&) const = default;
    };

    class Warning {
    public:
        // In this order.
        enum class Kind {
            spareLow,
            mediaErrors,
            pastRatedLife,
            overheating,
            reliabilityDegraded,
            readOnly,
            backupFailed,
            reallocatedSectors,
            pendingSectors,
            uncorrectableSectors,
            attributeFailing,
        };

        static Warning spareLow() { return Warning(Kind::spareLow); }
        static Warning mediaErrors(std::int64_t count) { return Warning(Kind::mediaErrors, count); }
        static Warning pastRatedLife() { return Warning(Kind::pastRatedLife); }
        static Warning overheating() { return Warning(Kind::overheating); }
        static Warning reliabilityDegraded() { return Warning(Kind::reliabilityDegraded); }
        static Warning readOnly() { return Warning(Kind::readOnly); }
        static Warning backupFailed() { return Warning(Kind::backupFailed); }
        static Warning reallocatedSectors(std::int64_t count) { return Warning(Kind::reallocatedSectors, count); }
        static Warning pendingSectors(std::int64_t count) { return Warning(Kind::pendingSectors, count); }
        static Warning uncorrectableSectors(std::int64_t count) { return Warning(Kind::uncorrectableSectors, count); }
        // `name`: the display name of the failing attribute.
        static Warning attributeFailing(std::string name) { return Warning(Kind::attributeFailing, 0, std::move(name)); }

        Kind kind() const { return m_kind; }
        // The count of a counted warning; 0 for the others.
        std::int64_t count() const { return m_count; }
        // The attribute's name of attributeFailing; empty for the others.
        const std::string& name() const { return m_name; }

        bool operator==(const Warning&) const = default;

    private:
        explicit Warning(Kind kind, std::int64_t count = 0, std::string name = {})
            : m_kind(kind), m_count(count), m_name(std::move(name)) {}

        Kind m_kind;
        std::int64_t m_count;
        std::string m_name;
    };

    enum class Condition { verified, caution, failing, unreported };

    Status status = Status::unreported;
    std::optional<std::int64_t> powerOnHours;
    std::optional<std::int64_t> powerCycles;
    std::optional<std::int64_t> lifeUsedPercent;  // may exceed 100
    std::optional<std::int64_t> bytesWritten;
    std::optional<std::int64_t> bytesRead;
    std::optional<std::int64_t> availableSparePercent;
    std::optional<std::int64_t> spareThresholdPercent;
    std::optional<std::int64_t> mediaErrors;
    std::optional<std::int64_t> unsafeShutdowns;
    std::optional<std::int64_t> temperatureCelsius;
    std::optional<std::int64_t> hostReadCommands;
    std::optional<std::int64_t> hostWriteCommands;
    std::optional<std::int64_t> controllerBusyMinutes;
    std::optional<std::int64_t> errorLogEntries;
    std::optional<CriticalWarning> criticalWarning;
    std::optional<std::int64_t> warningTemperatureMinutes;
    std::optional<std::int64_t> criticalTemperatureMinutes;
    // Sensors that report nothing are left out.
    std::vector<std::int64_t> sensorTemperaturesCelsius;
    std::optional<std::string> model;
    std::optional<std::string> serialNumber;
    std::optional<std::string> firmware;
    std::optional<std::string> connection;  // "PCIe Gen 4 ×4", "USB · 10 Gb/s", ...
    // The connection's protocol name ("PCI-Express", "SATA", "USB", "Virtio", "Disk Image", ...).
    std::optional<std::string> interconnect;
    std::optional<bool> supportsTRIM;
    // In table order; empty for NVMe drives.
    std::vector<ATAAttribute> attributes;
    // The drive has health pages, but the process may not read them
    // (no administrator privileges), so nothing it reports came from them.
    bool needsAdministrator = false;

    DriveHealth() = default;
    // From diskutil's information of a whole disk: the verdict under
    // "SMARTStatus" and the NVMe counters diskutil passes on. Values of the
    // wrong type, negative or too large leave their fact absent.
    explicit DriveHealth(const PlistValue::Dictionary& diskutilInfo);

    // The record of a drive that reported nothing: every reading absent.
    static DriveHealth unreported();

    // Merges an NVMe SMART / Health Information log: the critical warning,
    // the temperature minutes and the sensors are always taken from it, the
    // other facts only where still absent. A log shorter than 512 bytes
    // changes nothing.
    void apply(std::span<const std::uint8_t> nvmeLog);
    // Replaces the attribute table with that of the ATA SMART pages and
    // fills the power-on hours, power cycles and temperature from it where
    // still absent.
    void apply(std::span<const std::uint8_t> ataData, std::span<const std::uint8_t> thresholds);

    std::vector<Warning> warnings() const;
    Condition condition() const;
    // "1 hour", "47 hours", "365 days", "1.0 years", in `locale` (an ICU
    // locale name; empty: the current one); nothing without power-on hours.
    std::optional<std::string> powerOnDuration(const std::string& locale = {}) const;
    // No verdict, no power-on hours, life used or bytes written and no
    // attributes: a drive that is taken as not reported at all.
    bool reportsNothing() const;
    // What a person calls the drive: its model, else its kind and device
    // ("Virtual disk (vda)") when its connection is known; else nothing.
    std::optional<std::string> driveName(const std::string& device) const;
    // The identity that ties a drive's readings together: "serial:" and the
    // serial number when there is one, else the model (or `name` without a
    // model), "|" and the size in bytes.
    std::string driveID(const std::string& name, std::int64_t size) const;

    // `count` (at most 8) bytes at `offset`, little-endian; 0 when the
    // offset is negative or the bytes do not reach offset + count.
    static std::uint64_t little(std::span<const std::uint8_t> bytes, std::ptrdiff_t offset, std::ptrdiff_t count);

    bool operator==(const DriveHealth&) const = default;
};

}  // namespace dravik

template <>
struct std::hash<dravik::DriveHealth::Warning> {
    std::size_t operator()(const dravik::DriveHealth::Warning& warning) const noexcept;
};
