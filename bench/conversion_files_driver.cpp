// Runs one file step of a conversion over real folders, for
// conversion_files_vs_peers.sh:
//   conversion_files_driver check VOLUME            the pre-flight scan, as for an exFAT target
//   conversion_files_driver copy SOURCE TARGET      one copier pass over the whole volume
//   conversion_files_driver compare SOURCE TARGET   the byte-for-byte comparison
//   conversion_files_driver files SOURCE TARGET     the files a round would choose from
//   conversion_files_driver fingerprint VOLUME      the fingerprint before the old section goes
//   conversion_files_driver walk VOLUME             the shared walk alone, counting entries
//   conversion_files_driver stack-walk VOLUME       the reference: the fastest of the steps' own
//                                                   walks before they shared one (a stack of
//                                                   folder paths, each opened from the top)
// Prints what it counted; exits 1 on a failure.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "partitioning/DiskutilLayoutReader.h"
#include "partitioning/conversion/FormatConversion.h"
#include "partitioning/conversion/TreeCopier.h"
#include "partitioning/conversion/VolumeWalk.h"
#include "platform/PosixError.h"
#include "platform/RelativeFileOperations.h"

using namespace dravik;

namespace {

// The comparison's walk as it was before the steps shared one, kept only as
// the benchmark's reference: folders from a stack of relative paths, each
// opened beneath the top, listed and every entry lstat'ed in listed order.
long long stackWalk(const std::string& root) {
    int error = 0;
    const auto top = DirectoryHandle::open(root, &error);
    if (!top) throw PosixError(error, root);
    const auto topStatus = top->status(&error);
    if (!topStatus) throw PosixError(error, root);
    long long entries = 0;
    ConversionCancellation cancellation;
    std::vector<std::string> stack{""};
    while (!stack.empty()) {
        const std::string folderPath = std::move(stack.back());
        stack.pop_back();
        auto folder = openDirectoryBeneath(*top, folderPath.empty() ? "" : folderPath.substr(1), &error,
                                           MountCrossing::refused);
        if (!folder) throw PosixError(error, root + folderPath);
        const auto names = entryNames(*folder, &error);
        if (error != 0) throw PosixError(error, root + folderPath);
        for (const std::string& name : names) {
            if (folderPath.empty() && FormatConversion::systemFolders().contains(name)) continue;
            cancellation.throwIfCancelled();
            const std::string path = folderPath + "/" + name;
            const auto status = folder->statAt(name);
            if (status && (status->device != topStatus->device || status->isMountRoot)) continue;
            ++entries;
            if (status && status->type == FileType::directory) stack.push_back(path);
        }
    }
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: conversion_files_driver check|fingerprint|walk|stack-walk VOLUME | "
                     "copy|compare|files SOURCE TARGET\n");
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
            copier.copyVolume();
            std::printf("done %lld copied %lld lost %d\n", static_cast<long long>(copier.done),
                        static_cast<long long>(copier.copied), copier.lostDetails);
        } else if (verb == "files" && argc == 4) {
            ConversionCancellation cancellation;
            const FormatConversion::FilesToCopy files = FormatConversion::filesToCopy(argv[2], argv[3], cancellation);
            std::printf("waiting %zu copied %zu unreadable %zu\n", files.waiting.size(), files.copied.size(),
                        files.unreadable.size());
        } else if (verb == "fingerprint") {
            ConversionCancellation cancellation;
            const SourceFingerprint fingerprint = FormatConversion::fingerprint(argv[2], cancellation);
            std::printf("entries %lld\n", static_cast<long long>(fingerprint.entries));
        } else if (verb == "walk") {
            struct Counting final : FormatConversion::VolumeWalkVisitor {
                bool visit(const Entry& entry) override {
                    ++entries;
                    return entry.status && entry.status->type == FileType::directory;
                }
                long long entries = 0;
            } counting;
            ConversionCancellation cancellation;
            const auto unreadable = FormatConversion::walkVolume(argv[2], counting, cancellation);
            std::printf("entries %lld unreadable %zu\n", counting.entries, unreadable.size());
        } else if (verb == "stack-walk") {
            std::printf("entries %lld\n", stackWalk(argv[2]));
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
