// Capture plus resolve of 10,000 receipt rows in a real home Trash, against
// the same number of bare lstat calls on the same paths that the
// reconciliation's looks make. Prints the ratio at the end (target: <= 2).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "cleanup/StorageVolumeIdentity.h"
#include "cleanup/TrashReceiptReconciliation.h"
#include "core/FileInspection.h"
#include "platform/FileSystem.h"
#include "platform/TrashLocations.h"

namespace {

using dravik::CleanupRecord;
using dravik::RecoveryItem;
using R = dravik::TrashReceiptReconciliation;

// 100 receipts of 100 rows make 10,000 files. The product is also the number of entries the
// fixture expects in its snapshot, so both constants can change without touching that check.
constexpr int kReceipts = 100;
constexpr int kRowsPerReceipt = 100;

// Both benchmarks share this one tree and path list. The constructor's order matters: the
// environment first, then the Trash folder and its files, then the records made from the files'
// real status, and last one recorded run over it all.
struct Fixture {
    std::string root;
    std::string home;
    std::vector<CleanupRecord> records;
    std::vector<dravik::StorageVolume> volumes;
    std::vector<std::string> lstatPaths;  // what one capture plus resolve looks at, in order

    Fixture() {
        char pattern[] = "/tmp/dravik-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        home = root + "/home";
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
        // Asked for after the two setenv calls, so that a lookup through HOME or XDG_DATA_HOME
        // lands under the temporary root and not in the user's own Trash.
        const std::string files = dravik::TrashLocations::home().files();
        dravik::createDirectories(files);

        dravik::StorageVolume startup;
        startup.id = dravik::StorageVolumeIdentity::current("/");
        startup.mountPath = "/";
        startup.isStartup = true;
        volumes.push_back(startup);

        for (int r = 0; r < kReceipts; ++r) {
            CleanupRecord record;
            record.id = dravik::Uuid::random();
            for (int i = 0; i < kRowsPerReceipt; ++i) {
                const std::string path = files + "/item-" + std::to_string(r) + "-" + std::to_string(i);
                int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                (void)!::write(fd, "x", 1);
                ::close(fd);
                // Read after the write and close, so the size and identity kept in the row are
                // those of the finished one-byte file.
                auto status = dravik::statNoFollow(path);
                RecoveryItem item;
                item.id = dravik::Uuid::random();
                item.recoveryPath = path;
                item.size = status->allocatedSize;
                item.itemCount = 1;
                item.fileSystemIdentity = dravik::FileInspection::identity(*status);
                record.recoveryItems.push_back(item);
            }
            records.push_back(std::move(record));
        }

        // Record the paths the looks lstat, once.
        R::Probe counting = R::Probe::live();
        // Copied out before the member is replaced; a wrapper that called counting.entry itself
        // would recurse without end.
        auto live = counting.entry;
        counting.entry = [this, live](const std::string& path) {
            lstatPaths.push_back(path);
            return live(path);
        };
        // Capture and resolve share the recording probe, so a path that both look at is listed
        // twice, and the raw benchmark then repeats that lstat as well.
        auto snapshot = R::capture(records, volumes, home, counting);
        R::resolve(snapshot, records, volumes, home, counting);
        if (snapshot.entries.size() != static_cast<std::size_t>(kReceipts * kRowsPerReceipt))
            std::fprintf(stderr, "only %zu rows captured (volume id %s)\n", snapshot.entries.size(), startup.id.c_str());
    }
};

// Built on the first call. Each benchmark calls it before its timed loop, so creating the files is
// not measured.
Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_CaptureAndResolve(benchmark::State& state) {
    Fixture& f = fixture();
    // A plain live probe: the recording wrapper's push_back would otherwise count as
    // reconciliation time.
    const R::Probe probe = R::Probe::live();
    for (auto _ : state) {
        auto snapshot = R::capture(f.records, f.volumes, f.home, probe);
        auto resolution = R::resolve(snapshot, f.records, f.volumes, f.home, probe);
        benchmark::DoNotOptimize(resolution);
    }
    state.counters["rows"] = kReceipts * kRowsPerReceipt;
    state.counters["lstat_calls"] = static_cast<double>(f.lstatPaths.size());
}
BENCHMARK(BM_CaptureAndResolve)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_RawLstat(benchmark::State& state) {
    Fixture& f = fixture();
    struct stat st {};
    for (auto _ : state) {
        // One iteration walks the whole recorded list, so its time compares directly with one
        // capture plus resolve.
        for (const auto& path : f.lstatPaths) benchmark::DoNotOptimize(::lstat(path.c_str(), &st));
    }
    state.counters["lstat_calls"] = static_cast<double>(f.lstatPaths.size());
}
BENCHMARK(BM_RawLstat)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    dravik::bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("BM_CaptureAndResolve", "BM_RawLstat", "capture+resolve / raw lstat", 2.0);
    std::string command = "rm -rf '" + fixture().root + "'";
    // The exit status tells only whether the temporary tree was removed; the ratio does not affect
    // it.
    return std::system(command.c_str()) == 0 ? 0 : 1;
}
