// Estimates, compresses or uncompresses one folder on the running system's
// store (on Btrfs: the file system's own compression) with the walk's
// workers, and prints what it found or changed and how long it took;
// compression_run_vs_btrfs.sh times it against btrfs defragment.
//
//   compression_btrfs_driver estimate|compress|uncompress FOLDER
#include <chrono>
#include <cstdio>
#include <cstring>

#include "compression/CompressionFolderMeasurer.h"
#include "compression/CompressionWriter.h"

int main(int argc, char** argv) {
    using namespace dravik;
    if (argc != 3) {
        std::fprintf(stderr, "usage: compression_btrfs_driver estimate|compress|uncompress FOLDER\n");
        return 2;
    }
    CompressionFolder folder;
    folder.path = argv[2];
    folder.kind = CompressionLocationKind::toolchains;
    const DiskScanCancellation cancellation;
    const auto start = std::chrono::steady_clock::now();
    const auto seconds = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    if (std::strcmp(argv[1], "estimate") == 0) {
        const auto item = CompressionEstimator::measure({folder}, {}, cancellation, {}).at(0);
        std::printf("estimate %.3f s: %lld bytes measured, %lld compressible, %lld saved, %lld incompressible\n",
                    seconds(), static_cast<long long>(item.measuredBytes),
                    static_cast<long long>(item.compressibleBytes), static_cast<long long>(item.savedBytes),
                    static_cast<long long>(item.incompressibleBytes));
        return item.finished ? 0 : 1;
    }
    const auto action =
        std::strcmp(argv[1], "uncompress") == 0 ? CompressionAction::uncompress : CompressionAction::compress;
    const auto item = CompressionWriter::run(action, {folder}, {}, Date::now() - 3600, cancellation, {}, {}).at(0);
    std::printf("%s %.3f s: %lld files rewritten, %lld bytes to %lld%s, %lld failures%s%s\n", argv[1], seconds(),
                static_cast<long long>(item.changedFiles), static_cast<long long>(item.bytesBefore),
                static_cast<long long>(item.bytesAfter), item.estimatedSizes ? " (estimated)" : "",
                static_cast<long long>(item.failureCount), item.firstFailure ? ": " : "",
                item.firstFailure.value_or("").c_str());
    return item.failureCount == 0 && item.changedFiles > 0 ? 0 : 1;
}
