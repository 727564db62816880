#pragma once

// A drive's identity and connection facts from the system's device tree,
// and the connection text they give.
//
// Threads: a plain value; read() blocks on the device tree, keep it off the
// main thread.

#include <optional>
#include <string>

#include "platform/DriveSmart.h"

namespace dravik {

struct DriveRegistry : DriveSmartRegistry {
    // Every fact absent when `name` is no disk the system knows.
    static DriveRegistry read(const std::string& name, DriveSmart& smart = DriveSmart::system());

    // "USB · 10 Gb/s" (or "USB" for a speed without a text) when a USB
    // speed is known; else "PCIe Gen 4 ×4" when a link status with a
    // generation and a width is; else the interconnect, which may be absent.
    std::optional<std::string> connection() const;

    bool operator==(const DriveRegistry&) const = default;
};

}  // namespace dravik
