/*
 * Picks the way to convert one format to another, or throws a GrowError with a sentence for the
 * person. The pair of formats is judged first and the machine's support second, so a pair that has
 * no method gets its own reason even where the Mac formats are missing: exFAT to exFAT says it's
 * already exFAT.
 */
#include "partitioning/conversion/ConversionMethod.h"

#include "exfatgrow/GrowError.h"

namespace dravik {
namespace {

constexpr const char* kFAT32Sources = "Converting FAT32 partitions isn’t available yet.";
constexpr const char* kUnknown = "Dravik can’t convert this format.";

ConversionMethod methodFor(PartitionFormat format, NewPartitionFormat target) {
    const bool already = (format == PartitionFormat::exfat && target == NewPartitionFormat::exfat) ||
                         (format == PartitionFormat::apfs && target == NewPartitionFormat::apfs) ||
                         (format == PartitionFormat::hfs && target == NewPartitionFormat::hfs) ||
                         (format == PartitionFormat::fat && target == NewPartitionFormat::fat32);
    if (already) throw GrowError("It’s already " + std::string(displayName(target)) + ".");
    if (format == PartitionFormat::fat && target != NewPartitionFormat::fat32) throw GrowError(kFAT32Sources);
    // A source that no case handles breaks out to the general refusal at the end, for example
    // `other` to exFAT.
    switch (target) {
        case NewPartitionFormat::exfat:
            if (format == PartitionFormat::apfs || format == PartitionFormat::hfs) return ConversionMethod::copyToExFAT;
            break;
        case NewPartitionFormat::apfs:
            if (format == PartitionFormat::hfs) return ConversionMethod::inPlace;
            if (format == PartitionFormat::exfat) return ConversionMethod::copyFromExFAT;
            break;
        case NewPartitionFormat::hfs:
            if (format == PartitionFormat::apfs) throw GrowError("Converting APFS to Mac OS Extended isn’t available yet.");
            if (format == PartitionFormat::exfat) return ConversionMethod::copyFromExFAT;
            break;
        case NewPartitionFormat::fat32: throw GrowError("Converting to FAT32 isn’t available yet.");
    }
    throw GrowError(kUnknown);
}

}  // namespace

ConversionMethod ConversionMethod::from(PartitionFormat format, NewPartitionFormat target, ConversionSupport support) {
    const ConversionMethod method = methodFor(format, target);
    // One test covers every method, because each pair that methodFor accepts has APFS or Mac OS
    // Extended on at least one side. With the default support, which lacks them, this function
    // therefore throws for every pair.
    if (!support.macFormats) throw GrowError("Converting to or from Mac formats isn’t available on Linux.");
    return method;
}

}  // namespace dravik
