// Runs one file step of a conversion over real folders, for
// conversion_files_vs_peers.sh:
//   conversion_files_driver check VOLUME            the pre-flight scan, as for an exFAT target
//   conversion_files_driver copy SOURCE TARGET      one copier pass over the whole volume
//   conversion_files_driver compare SOURCE TARGET   the byte-for-byte comparison
// Prints what it counted; exits 1 on a failure.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "partitioning/DiskutilLayoutReader.h"
#include "partitioning/conversion/FormatConversion.h"
#include "partitioning/conversion/TreeCopier.h"

using namespace dravik;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: conversion_files_driver check VOLUME | copy|compare SOURCE TARGET\n");
        return 2;
    }
    const std::string verb = argv[1];
    try {
        if (verb == "check") {
            const DiskutilLayoutReader reader{DiskUtility(DiskTool::system(), Clock::system())};
            const FormatConversion::Operations operations(ConversionServices(
                DiskTool::system(), reader, ExFATResizing::system(),
                [](const std::string& path) { return readVolumeSpace(path); }, Clock::system(), "/sys",
                ConversionSupport::everything()));
            DiskSegment segment;
            segment.id = "bench0s1";
            segment.size = std::int64_t{1} << 42;
            segment.used = 0;
            segment.format = PartitionFormat::apfs;
            segment.formatDetail = "APFS";
            segment.mountPoint = argv[2];
            DiskLayout disk;
            disk.id = "bench0";
            disk.isGPT = true;
            disk.segments = {segment};
            ConversionCancellation cancellation;
            const ConversionCheck result = FormatConversion::check(operations, segment, disk, NewPartitionFormat::exfat,
                                                                   SizeLimits{1, segment.size}, cancellation);
            std::printf("files %lld bytes %lld needed %lld problems %zu\n", static_cast<long long>(result.fileCount),
                        static_cast<long long>(result.totalBytes), static_cast<long long>(result.neededBytes),
                        result.problems.size());
        } else if (verb == "copy" && argc == 4) {
            TreeCopier copier(argv[2], argv[3], 0, {}, ConversionCancellation::make(), {});
            copier.copyFolder("");
            std::printf("done %lld copied %lld lost %d\n", static_cast<long long>(copier.done),
                        static_cast<long long>(copier.copied), copier.lostDetails);
        } else if (verb == "compare" && argc == 4) {
            ConversionCancellation cancellation;
            const CopyComparison result = FormatConversion::compare(argv[2], argv[3], 0, cancellation, {});
            std::printf("entries %lld lostTags %d\n", static_cast<long long>(result.fingerprint.entries),
                        result.lostTags);
        } else {
            std::fprintf(stderr, "unknown verb %s\n", verb.c_str());
            return 2;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "conversion_files_driver: %s\n", error.what());
        return 1;
    }
    return 0;
}
