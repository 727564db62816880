#pragma once

// The colour of each partition format, the same on the capacity bar, the
// partition rows and the segment detail; and the colour of free space on
// the rows and the detail.
//
// Threads: pure functions.

#include "design/Appearance.h"
#include "design/Rgba.h"
#include "design/TXColor.h"
#include "partitioning/PartitionFormat.h"

namespace dravik {

// A colour held as what it is, resolved for the appearance it is drawn in.
struct PartitionColor {
    enum class Kind {
        token,       // a palette entry
        system,      // a desktop colour
        faintLabel,  // the label colour at 0.28 opacity
        macBlue,     // the Mac formats' blue, one value per appearance
    };
    Kind kind = Kind::token;
    TXColor token = TXColor::tertiary;
    SystemColor system = SystemColor::label;

    static constexpr PartitionColor of(TXColor color) { return {Kind::token, color, SystemColor::label}; }
    static constexpr PartitionColor of(SystemColor color) { return {Kind::system, TXColor::tertiary, color}; }

    Rgba resolve(Appearance appearance) const;
    bool operator==(const PartitionColor&) const = default;
};

namespace PartitionPalette {
// APFS and Mac OS Extended: the Mac blue; exFAT and FAT: accent; NTFS:
// purple; EFI and system: the faint label colour; other formats: review.
PartitionColor color(PartitionFormat format);
// Free space on the rows and in the detail.
inline constexpr PartitionColor freeSpace = PartitionColor::of(TXColor::tertiary);

inline constexpr Rgba kMacBlueLight{0.16, 0.42, 0.86, 1};
inline constexpr Rgba kMacBlueDark{0.42, 0.66, 1.0, 1};
inline constexpr double kFaintLabelOpacity = 0.28;
}  // namespace PartitionPalette

// A value that differs between the two appearances (opacities of washes
// and outlines).
struct ByAppearance {
    double light = 0;
    double dark = 0;
    constexpr double operator()(Appearance appearance) const { return appearance == Appearance::dark ? dark : light; }
    bool operator==(const ByAppearance&) const = default;
};

}  // namespace dravik
