/*
 * Copies a drive's facts from the device tree and words its connection, preferring USB speed, then
 * PCIe link, then the plain interconnect.
 */
#include "health/DriveRegistry.h"

#include <array>

namespace dravik {

DriveRegistry DriveRegistry::read(const std::string& name, DriveSmart& smart) {
    DriveRegistry registry;
    // Assigns the base part alone, as this type adds no fields.
    static_cast<DriveSmartRegistry&>(registry) = smart.registry(name);
    return registry;
}

std::optional<std::string> DriveRegistry::connection() const {
    if (usbSpeed) {
        static constexpr std::array<const char*, 7> kSpeeds{"1.5 Mb/s", "12 Mb/s", "480 Mb/s", "5 Gb/s",
                                                            "10 Gb/s",  "20 Gb/s", "40 Gb/s"};
        // Speed 4 gives "10 Gb/s"; the bounds check keeps an unlisted code from indexing outside
        // the table.
        if (*usbSpeed >= 0 && *usbSpeed < static_cast<std::int64_t>(kSpeeds.size()))
            return std::string("USB · ") + kSpeeds[static_cast<std::size_t>(*usbSpeed)];
        return "USB";
    }
    if (pcieLinkStatus) {
        // The low four bits hold the generation and the next six the width: 0x44 gives 4 and 4.
        const std::int64_t generation = *pcieLinkStatus & 0xF;
        const std::int64_t width = (*pcieLinkStatus >> 4) & 0x3F;
        if (generation != 0 && width != 0)
            return "PCIe Gen " + std::to_string(generation) + " ×" + std::to_string(width);
    }
    return interconnect;
}

}  // namespace dravik
