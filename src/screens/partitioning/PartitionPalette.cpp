/*
 * Chooses a colour description for a partition format, then turns it into a concrete colour once
 * the appearance is known, so a held description serves both light and dark.
 */
#include "screens/partitioning/PartitionPalette.h"

namespace dravik {

Rgba PartitionColor::resolve(Appearance appearance) const {
    switch (kind) {
        // The namespace qualifier is needed: inside this member, plain resolve would find the
        // method itself and hide the free functions.
        case Kind::token: return dravik::resolve(token, appearance);
        case Kind::system: return dravik::resolve(system, appearance);
        case Kind::faintLabel:
            return dravik::resolve(SystemColor::label, appearance).opacity(PartitionPalette::kFaintLabelOpacity);
        case Kind::macBlue:
            return appearance == Appearance::dark ? PartitionPalette::kMacBlueDark : PartitionPalette::kMacBlueLight;
    }
    return dravik::resolve(token, appearance);
}

namespace PartitionPalette {

PartitionColor color(PartitionFormat format) {
    switch (format) {
        case PartitionFormat::apfs:
        // For this kind resolve reads neither the token nor the system colour; they still count in
        // equality, so both Mac formats must share them.
        case PartitionFormat::hfs: return {PartitionColor::Kind::macBlue, TXColor::accent, SystemColor::blue};
        case PartitionFormat::exfat:
        case PartitionFormat::fat: return PartitionColor::of(TXColor::accent);
        case PartitionFormat::ntfs: return PartitionColor::of(SystemColor::purple);
        case PartitionFormat::efi:
        case PartitionFormat::system: return {PartitionColor::Kind::faintLabel, TXColor::text, SystemColor::label};
        case PartitionFormat::other: return PartitionColor::of(TXColor::review);
    }
    return PartitionColor::of(TXColor::review);
}

}  // namespace PartitionPalette
}  // namespace dravik
