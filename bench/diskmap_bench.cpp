// Drives the storage scan over a tree, for timing against du, find, gdu
// and ncdu (see diskmap_reader_vs_du.sh and scan_vs_peers.sh).
//
//   diskmap_bench --reader-only FOLDER
//     one thread, one reader, depth first: every folder on the root's
//     device is read once; prints folders, entries, bytes (each file's
//     attributed share, so hard links add up to their whole size) and
//     read failures.
//   diskmap_bench --scan [--pace foreground|background] [--workers N] FOLDER
//     the whole scan of FOLDER as a volume: its plan, the parallel branch
//     scan at the pace (foreground by default; --workers replaces the
//     pace's worker count) and the composed map; prints the map's total,
//     read failures, whether it finished, the branches and the peak
//     resident memory.
//   diskmap_bench --stream --cache-dir DIR [--reuse SECONDS] FOLDER
//     the whole-disk scan driver over FOLDER with its cache and checkpoint
//     files in DIR: one line per snapshot (provenance, pass, finished and
//     planned branches, bytes found, fraction, the map's total). Run it
//     again to see the saved map shown first; with --reuse a fresh saved
//     map is the whole answer.
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/Saturating.h"
#include "diskmap/DiskScanPace.h"
#include "diskmap/NativeBulkDirectoryReader.h"
#include "diskmap/NativeDiskUsageScanner.h"
#include "diskmap/WholeDiskScanner.h"
#include "core/json/EnumTraits.h"
#include "platform/FileSystem.h"

namespace {

int readerOnly(const std::string& root) {
    using namespace dravik;
    const auto rootStatus = statNoFollow(root);
    if (!rootStatus) {
        std::fprintf(stderr, "diskmap_bench: cannot read %s\n", root.c_str());
        return 1;
    }
    const auto start = std::chrono::steady_clock::now();
    NativeBulkDirectoryReader reader;
    std::vector<std::string> stack{root};
    std::int64_t folders = 0, entries = 0, bytes = 0, failures = 0;
    while (!stack.empty()) {
        const std::string path = std::move(stack.back());
        stack.pop_back();
        ++folders;
        const bool read = reader.enumerateEntries(path, [&](const NativeDirectoryEntry& e) {
            ++entries;
            if (e.deviceID != rootStatus->device) return true;
            if (e.objectType == DirectoryObjectType::regular) {
                bytes = saturatingAdd(bytes, e.attributedSize());
            } else if (e.objectType == DirectoryObjectType::directory && e.mountStatus == 0) {
                stack.push_back(NativeDiskUsageScanner::childPath(path, e.fileName()));
            }
            return true;
        });
        if (!read) ++failures;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("folders %lld entries %lld bytes %lld readFailures %lld seconds %.3f\n",
                static_cast<long long>(folders), static_cast<long long>(entries), static_cast<long long>(bytes),
                static_cast<long long>(failures), seconds);
    return 0;
}

int scan(const std::string& root, dravik::DiskScanPace pace) {
    using namespace dravik;
    const auto start = std::chrono::steady_clock::now();
    const NativeDiskUsageScanner scanner(DiskScanSystem::live());
    const auto plan = scanner.makePlan(root, 4);
    DiskScanCancellation cancellation;
    DiskScanPaceBinding binding(pace);
    const auto result = scanner.scan(plan, "bench", {}, plan.branches, cancellation, nullptr);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("total %lld readFailures %d finished %d branches %zu workers %d peakKiB %ld seconds %.3f\n",
                static_cast<long long>(result.root.size), result.readFailureCount, result.isFinished ? 1 : 0,
                plan.branches.size(), pace.workers, usage.ru_maxrss, seconds);
    return result.isFinished ? 0 : 1;
}

int stream(const std::string& root, const std::string& cacheDirectory, double reuse) {
    using namespace dravik;
    const auto start = std::chrono::steady_clock::now();
    DiskMapScanEnvironment environment;
    environment.cacheDirectory = cacheDirectory;
    auto snapshots =
        WholeDiskScanner::snapshots(root, 4, environment, reuse, std::nullopt, DiskScanPace::foreground());
    int count = 0;
    while (auto s = snapshots.next()) {
        ++count;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        char fraction[16] = "-";
        char pass[8] = "-";
        char finished[32] = "-";
        long long bytes = 0;
        if (s->progress) {
            if (s->progress->fraction) std::snprintf(fraction, sizeof fraction, "%.3f", *s->progress->fraction);
            std::snprintf(pass, sizeof pass, "%d", s->progress->pass);
            std::snprintf(finished, sizeof finished, "%d/%d", s->progress->finishedFolders, s->progress->totalFolders);
            bytes = static_cast<long long>(s->progress->bytesFound);
        }
        std::printf("%-13s pass %s branches %s bytesFound %lld fraction %s total %lld readFailures %d complete %d "
                    "seconds %.3f\n",
                    std::string(rawValue(s->provenance)).c_str(), pass, finished, bytes, fraction,
                    static_cast<long long>(s->root.size), s->readFailureCount, s->isComplete ? 1 : 0, seconds);
        std::fflush(stdout);
    }
    return count > 0 ? 0 : 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: diskmap_bench --reader-only FOLDER\n"
                 "       diskmap_bench --scan [--pace foreground|background] [--workers N] FOLDER\n"
                 "       diskmap_bench --stream --cache-dir DIR [--reuse SECONDS] FOLDER\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--reader-only") return readerOnly(argv[2]);
    if (argc >= 5 && std::string(argv[1]) == "--stream" && std::string(argv[2]) == "--cache-dir") {
        double reuse = 0;
        if (argc == 7 && std::string(argv[4]) == "--reuse")
            reuse = std::atof(argv[5]);
        else if (argc != 5)
            return usage();
        return stream(argv[argc - 1], argv[3], reuse);
    }
    if (argc < 3 || std::string(argv[1]) != "--scan") return usage();
    dravik::DiskScanPace pace = dravik::DiskScanPace::foreground();
    int workers = -1;
    for (int i = 2; i + 1 < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 2 >= argc) return usage();  // every option takes a value before the folder
        if (arg == "--pace") {
            const std::string value = argv[++i];
            if (value == "background")
                pace = dravik::DiskScanPace::background();
            else if (value != "foreground")
                return usage();
        } else if (arg == "--workers") {
            workers = std::atoi(argv[++i]);
            if (workers < 1) return usage();
        } else {
            return usage();
        }
    }
    if (workers > 0) pace.workers = workers;
    return scan(argv[argc - 1], pace);
}
