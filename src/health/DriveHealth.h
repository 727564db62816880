#pragma once

namespace dravik {

// A drive's health record. The disk layouts carry it and compare it; the
// readings behind the verdict come with the drive-health readers.
struct DriveHealth {
    // In this order.
    enum class Status { verified, failing, unreported };

    Status status = Status::unreported;

    // The record of a drive that reported nothing: every reading absent.
    static DriveHealth unreported();

    bool operator==(const DriveHealth&) const = default;
};

}  // namespace dravik
