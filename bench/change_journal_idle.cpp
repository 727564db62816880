// What an idle Dravik costs while the disk is busy.
//
// As root, on an ext4 file system of its own (a loop device, mounted in a
// mount namespace of this process): a mapped volume, the change journal
// recording it, and a writer that creates and deletes 100,000 files in
// 1,000 folders. Judged:
//   - this process's CPU time during the burst ≤ 2 % of the writer's;
//   - the journal's pending set ≤ 4 MB after it;
//   - the next map reads only the changed folders, within 1.2× of reading
//     those folders alone (with the same scanner, and also with a bare
//     single-threaded read, printed beside it). Printed with it: the first
//     next map (the journal finds the folders' paths; later maps reuse
//     them) and what a map does that a bare read does not, timed alone:
//     loading the saved map for its preview and saving it again.
// Without root it says so and skips that part.
//
//   change_journal_idle [--idle DRAVIK]   also runs the application DRAVIK
//                                         unprivileged (as nobody, offscreen,
//                                         in a mount namespace of its own) for
//                                         60 s and judges its CPU ≤ 0.1 % of
//                                         one core, from /proc/<pid>/stat.
//
// Prints each figure with its target; exits 1 when one is missed.
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "LoopDisk.h"
#include "MountNamespace.h"
#include "diskmap/DiskMapCacheStore.h"
#include "diskmap/DiskMapCheckpointStore.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "diskmap/NativeBulkDirectoryReader.h"
#include "diskmap/NativeDiskUsageScanner.h"
#include "diskmap/WholeDiskScanner.h"
#include "platform/AtomicFile.h"
#include "platform/DirectorySource.h"
#include "platform/linux/FanotifyChangeJournal.h"

namespace {

using namespace dravik;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 1000;
constexpr int kFilesPerFolder = 100;
constexpr int kStaticBranches = 20;
constexpr int kStaticFoldersPerBranch = 100;
constexpr int kStaticFilesPerFolder = 30;

bool failed = false;

void judge(const char* what, double value, const char* unit, double target, bool atMost = true) {
    const bool ok = atMost ? value <= target : value >= target;
    if (!ok) failed = true;
    std::printf("%-58s %10.3f %-3s (target %s %.3f %s) %s\n", what, value, unit, atMost ? "<=" : ">=", target, unit,
                ok ? "ok" : "MISSED");
}

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

void writeFile(const std::string& path) {
    std::ofstream(path) << 'x';
}

// Runs `body` in a child; its CPU time (user and system) in seconds.
double childCpuSeconds(const std::function<void()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

DiskMapScanEnvironment environmentFor(const ChangeJournal& journal, const std::string& cache, const std::string& id) {
    DiskMapScanEnvironment env(std::make_shared<const NativeDiskUsageScanner>(DiskScanSystem::live()), journal);
    env.cacheDirectory = cache;
    env.volumeIdentity = [id](const std::string&) { return id; };
    return env;
}

// One map of `root`; its wall time in seconds.
double mapOnce(const std::string& root, const DiskMapScanEnvironment& environment) {
    const auto start = Clock::now();
    auto stream = WholeDiskScanner::snapshots(root, 4, environment, 0, std::nullopt, DiskScanPace::foreground());
    while (stream.next()) {
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double secondsOf(const std::function<void()>& body) {
    const auto start = Clock::now();
    body();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// What the next map does beyond reading folders, each step timed alone on
// the files it left: loading the saved map and showing it as the preview,
// and saving it again (checkpoint, then finished map, into a folder of
// their own so that the volume's files stay as they are).
struct SavedMapCost {
    double load = 0;
    double save = 0;
};

SavedMapCost savedMapCost(const std::string& root, const std::string& cache, const std::string& scratch,
                          const std::string& id) {
    SavedMapCost cost;
    const NativeDiskUsageScanner composer(DiskScanSystem::live());
    std::optional<DiskMapCheckpointRecord> checkpoint;
    cost.load = secondsOf([&] {
        checkpoint = DiskMapCheckpointStore::load(id, root, 4, DiskMapInventorySnapshot::kScannerRevision, cache);
        DiskMapCacheStore::accepted(id, root, 4, cache, DiskMapFiles::Detail::outline);
        if (checkpoint) checkpoint->snapshot(DiskMapSnapshotProvenance::cachedPreview, composer);
    });
    auto map = DiskMapCacheStore::accepted(id, root, 4, cache);
    if (!checkpoint || !map) return cost;
    // Once to leave files there (a real save reads the present ones first), then timed.
    for (int round = 0; round < 2; ++round) {
        ++checkpoint->sequence;
        map->createdAt = map->createdAt + 1;
        cost.save = secondsOf([&] {
            // As a scan's end saves them: the map's file made meanwhile, one folder sync.
            AtomicFile::FolderSyncs syncs;
            std::optional<DiskMapCacheStore::Prepared> prepared;
            {
                std::jthread writer([&] { prepared = DiskMapCacheStore::prepare(*map, scratch); });
                DiskMapCheckpointStore::save(*checkpoint, scratch);
            }
            DiskMapCacheStore::place(std::move(*prepared), checkpoint->generationStartedAt);
        });
    }
    return cost;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string spread(const std::vector<double>& values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    std::ostringstream text;
    text.precision(3);
    text << std::fixed << *low << "…" << *high;
    return text.str();
}

int busyDisk() {
    if (geteuid() != 0) {
        std::printf("SKIP busy disk: the change journal needs root (CAP_SYS_ADMIN, CAP_DAC_READ_SEARCH)\n");
        return 0;
    }
    if (const auto why = test::LoopExt4::reason()) {
        std::printf("SKIP busy disk: %s\n", why->c_str());
        return 0;
    }
    const fs::path work = fs::temp_directory_path() / ("change-journal-idle-" + std::to_string(getpid()));
    fs::create_directories(work / "mnt");
    fs::create_directories(work / "cache");
    fs::create_directories(work / "alone-cache");
    const std::string image = (work / "disk.img").string();
    const std::string root = (work / "mnt").string();
    test::runOrThrow({"truncate", "-s", "1G", image});
    // Inodes enough for the static tree and the burst.
    test::runOrThrow({"mkfs.ext4", "-q", "-F", "-m", "0", "-N", "400000", image});
    std::string device = test::runOrThrow({"losetup", "-f", "--show", image});
    while (!device.empty() && (device.back() == '\n' || device.back() == ' ')) device.pop_back();
    // A mount of this process only.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(device.c_str(), root.c_str(), "ext4", 0, nullptr) != 0) {
        std::printf("SKIP busy disk: no mount namespace or mount (%s)\n", std::strerror(errno));
        test::runOrThrow({"losetup", "-d", device});
        return 0;
    }

    // What stays put: 20 branches of 100 folders of 30 files.
    for (int b = 0; b < kStaticBranches; ++b)
        for (int f = 0; f < kStaticFoldersPerBranch; ++f) {
            const std::string folder = root + "/static-" + std::to_string(b) + "/f" + std::to_string(f);
            fs::create_directories(folder);
            for (int i = 0; i < kStaticFilesPerFolder; ++i) writeFile(folder + "/" + std::to_string(i));
        }
    std::vector<std::string> busy;
    for (int f = 0; f < kFolders; ++f) {
        busy.push_back(root + "/busy/d" + std::to_string(f));
        fs::create_directories(busy.back());
    }
    sync();

    auto journal = FanotifyChangeJournal::start();
    if (!journal) {
        std::printf("SKIP busy disk: fanotify refused\n");
        umount2(root.c_str(), MNT_DETACH);
        test::runOrThrow({"losetup", "-d", device});
        return 0;
    }
    journal->watch(root);
    const auto environment = environmentFor(*journal, (work / "cache").string(), "BENCH-BUSY");
    const double fullMap = mapOnce(root, environment);  // the saved map the next one starts from

    // The burst. This process only records while the writer runs.
    const auto heapBefore = mallinfo2().uordblks;
    const double cpuBefore = processCpuSeconds();
    const auto burstStart = Clock::now();
    const double writer = childCpuSeconds([&] {
        for (const auto& folder : busy)
            for (int i = 0; i < kFilesPerFolder; ++i) writeFile(folder + "/file-" + std::to_string(i));
        for (const auto& folder : busy)
            for (int i = 0; i < kFilesPerFolder; ++i) ::unlink((folder + "/file-" + std::to_string(i)).c_str());
    });
    const double burstWall = std::chrono::duration<double>(Clock::now() - burstStart).count();
    // What the reader still had queued belongs to the burst too.
    const auto pending = journal->pending();
    const double dravik = processCpuSeconds() - cpuBefore;
    const auto heapAfter = mallinfo2().uordblks;

    std::printf("burst: %d files created and deleted in %d folders, %.2f s, writer CPU %.3f s\n",
                kFolders * kFilesPerFolder, kFolders, burstWall, writer);
    judge("Dravik's CPU during the burst, % of the writer's", 100 * dravik / writer, "%", 2);
    std::printf("  (Dravik %.4f s of CPU)\n", dravik);
    judge("pending set after the burst (journal's count)", static_cast<double>(pending.bytes) / 1e6, "MB", 4.194304);
    std::printf("  (%zu folders; the heap grew by %.3f MB meanwhile)\n", pending.folders,
                (static_cast<double>(heapAfter) - static_cast<double>(heapBefore)) / 1e6);

    // The next map, against reading the changed folders alone; each a few
    // times, the machine being shared.
    // CPU time beside the wall time: steadier on a shared machine.
    std::vector<double> next, alone, bare, nextCpu, bareCpu;
    for (int run = 0; run < 5; ++run) {
        // Touch the same folders again so that every run has changes to read.
        for (const auto& folder : busy) {
            writeFile(folder + "/again");
            ::unlink((folder + "/again").c_str());
        }
        const double nextCpuBefore = processCpuSeconds();
        next.push_back(mapOnce(root, environment));
        nextCpu.push_back(processCpuSeconds() - nextCpuBefore);
        fs::remove_all(work / "alone-cache");
        fs::create_directories(work / "alone-cache");
        alone.push_back(mapOnce(root + "/busy", environmentFor(*journal, (work / "alone-cache").string(), "BENCH-ALONE")));
        const double bareCpuBefore = processCpuSeconds();
        const auto start = Clock::now();
        NativeBulkDirectoryReader reader(DirectorySource::system());
        std::size_t entries = 0;
        reader.enumerateEntries(root + "/busy", [&](const NativeDirectoryEntry&) { return ++entries, true; });
        for (const auto& folder : busy)
            reader.enumerateEntries(folder, [&](const NativeDirectoryEntry&) { return ++entries, true; });
        bare.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        bareCpu.push_back(processCpuSeconds() - bareCpuBefore);
    }
    std::printf("full map of the volume: %.3f s; next map %s s, the changed folders alone %s s, bare read %s s\n",
                fullMap, spread(next).c_str(), spread(alone).c_str(), spread(bare).c_str());
    std::printf("  (the first next map, which finds the folders' paths: %.3f s; CPU of every thread, medians:"
                " next map %.4f s, bare read %.4f s, %.3f x)\n",
                next.front(), median(nextCpu), median(bareCpu), median(nextCpu) / median(bareCpu));
    judge("next map / mapping the changed folders alone (median)", median(next) / median(alone), "x", 1.2);
    judge("next map / a bare read of the changed folders (median)", median(next) / median(bare), "x", 1.2);
    judge("next map / a full map of the volume", median(next) / fullMap, "x", 1);
    std::vector<double> loads, saves;
    for (int run = 0; run < 5; ++run) {
        const auto cost = savedMapCost(root, (work / "cache").string(), (work / "scratch").string(), "BENCH-BUSY");
        loads.push_back(cost.load);
        saves.push_back(cost.save);
    }
    const double beyond = median(loads) + median(saves);
    std::printf("  of the next map, loading the saved map and its preview %.4f s, saving it %.4f s (medians);\n"
                "  the rest / the bare read: %.3f x\n",
                median(loads), median(saves), (median(next) - beyond) / median(bare));

    journal.reset();
    umount2(root.c_str(), MNT_DETACH);
    test::runOrThrow({"losetup", "-d", device});
    fs::remove_all(work);
    return 0;
}

// Utime plus stime of `pid`, in clock ticks, from /proc/<pid>/stat.
long long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stoll(field);
        if (i == 15) {
            stime = std::stoll(field);
            break;
        }
    }
    return utime + stime;
}

int idleApplication(const std::string& dravik) {
    const fs::path home = fs::temp_directory_path() / ("dravik-idle-" + std::to_string(getpid()));
    fs::create_directories(home / "runtime");
    fs::permissions(home / "runtime", fs::perms::owner_all);
    const pid_t pid = fork();
    if (pid == 0) {
        if (geteuid() == 0) {
            // A mount table of its own: on a shared machine other programs
            // mount and unmount all the time, and each of those is work the
            // application rightly does (reads the volumes, checks the drives).
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                _exit(125);
            if (chown(home.c_str(), 65534, 65534) != 0 || chown((home / "runtime").c_str(), 65534, 65534) != 0 ||
                setgid(65534) != 0 || setuid(65534) != 0)
                _exit(126);
        }
        const std::string h = home.string();
        setenv("HOME", h.c_str(), 1);
        setenv("XDG_DATA_HOME", (h + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (h + "/config").c_str(), 1);
        setenv("XDG_CACHE_HOME", (h + "/cache").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (h + "/runtime").c_str(), 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(dravik.c_str(), dravik.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(15));  // start-up and its first work
    const long long before = cpuTicks(pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(60));
    const long long after = cpuTicks(pid);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    // A child that already ended is a zombie whose times read as idle.
    int status = 0;
    const bool ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) {
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
    }
    fs::remove_all(home);
    if (ended || before < 0 || after < 0) {
        std::printf("idle application: it did not stay up\n");
        failed = true;
        return 1;
    }
    const double cpu = static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK));
    judge("unprivileged idle application over 60 s, % of one core", 100 * cpu / wall, "%", 0.1);
    std::printf("  (%.2f s of CPU in %.1f s; one clock tick is %.3f %% of this span)\n", cpu, wall,
                100.0 / static_cast<double>(sysconf(_SC_CLK_TCK)) / wall);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string dravik;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--idle") dravik = argv[i + 1];
    try {
        busyDisk();
    } catch (const std::exception& error) {
        std::printf("busy disk: %s\n", error.what());
        return 1;
    }
    if (!dravik.empty()) idleApplication(dravik);
    return failed ? 1 : 0;
}
