// Converts about 1 GB of mixed files on a 4 GiB loop disk (ext4 in a
// partition typed Apple_HFS, the stand-in for Mac OS Extended) to exFAT in
// one pass, and before that copies the same tree with `cp -a` onto a fresh
// exFAT mount of the same disk: the partition the conversion's first step
// made, emptied again afterwards. Both are timed from the made room on: the
// peer's copy and flush; the conversion's copy, check, removal, grow and
// naming. Prints both times in milliseconds.
//
//   conversion_one_pass_driver WORK_FOLDER
// Needs root, loop devices, FUSE, exfatprogs, e2fsprogs and gdisk.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "LoopDisk.h"
#include "LoopConversion.h"
#include "MixedTree.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/DiskAuthorizer.h"
#include "partitioning/conversion/ConversionDriver.h"
#include "platform/DiskTools.h"
#include "platform/MountTable.h"
#include "platform/Processes.h"

using namespace dravik;

namespace {

constexpr std::uint64_t kDiskBytes = 4ull << 30;
constexpr std::uint64_t kFirstSector = 2048;
constexpr std::uint64_t kSectors = kDiskBytes / 512 - 33 - kFirstSector;

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Runs a tool; a GrowError with its last lines when it fails.
void must(const std::vector<std::string>& argv) {
    const DiskToolResult result = DiskTools::run(ProcessRunner::system(), argv);
    if (result.status != 0) throw GrowError(argv.front() + " failed: " + DiskTools::lastLines(result.output));
}

// Everything mounted below `folder` goes, deepest first.
void unmountBelow(const std::string& folder) {
    if (const auto mounts = MountTable::current())
        for (auto mount = mounts->rbegin(); mount != mounts->rend(); ++mount)
            if (mount->mountPoint.rfind(folder + "/", 0) == 0)
                DiskTools::run(ProcessRunner::system(), {"umount", mount->mountPoint});
}

int measure(const std::string& work) {
    test::LoopDisk disk(work + "/disk.img", kDiskBytes, {{kFirstSector, kSectors, "AF00", "ext4", "Photos 2024"}});
    // Before the disk goes, on every path.
    struct Unmount {
        std::string folder;
        ~Unmount() { unmountBelow(folder); }
    } unmount{work};

    test::LoopConversion conversion(disk, work + "/media");
    const FormatConversion::Operations& operations = conversion.operations;
    const test::MixedTree tree = test::writeMixedTree(operations.mount(disk.partition(1)));
    const auto plan = conversion.plan(disk.partition(1), work + "/actions");
    if (!plan.check.problems.empty()) throw GrowError("the check refused: " + plan.check.problems.front());
    if (plan.check.inRounds) throw GrowError("the check chose rounds, not one pass");
    ConversionJob job = plan.job;

    // The room first, untimed: the run stops once its first step is saved.
    const std::string snapshots = work + "/Partitioning";
    std::filesystem::create_directories(snapshots);
    DiskAuthorizer authorizer(nullptr);
    const auto stopping = ConversionCancellation::make();
    const FormatConversion::SaveJob save = [&job](const ConversionJob& saved) { job = saved; };
    try {
        FormatConversion::run(operations, job, authorizer, snapshots, stopping,
                              [&](const ConversionJob& saved) {
                                  save(saved);
                                  stopping->cancel();
                              },
                              {});
    } catch (const GrowError& error) {
        if (!(error == GrowError::cancelled())) throw;
    }
    if (job.finished != ConversionStep::makeRoom) throw GrowError("the room wasn’t made");

    const std::string target = operations.locate(job.targetUUID).partition;
    const std::string from = operations.mount(operations.locate(job.sourceUUID).partition);
    const std::string onto = operations.mount(target);
    must({"sync"});
    auto start = std::chrono::steady_clock::now();
    must({"cp", "-a", from + "/.", onto + "/"});
    FormatConversion::flushVolume(onto);
    const double copied = millisecondsSince(start);
    DiskUtility(conversion.tool).run({"unmount", target});
    must({"mkfs.exfat", "-L", "Converting", "/dev/" + target});
    must({"sync"});

    // Each step's time, from the first report of it to the next step's.
    std::string steps;
    std::optional<ConversionStep> shown;
    auto stepStart = std::chrono::steady_clock::now();
    const auto closeStep = [&] {
        if (shown) steps += " " + job.title(*shown) + " " + std::to_string(std::lround(millisecondsSince(stepStart)));
        stepStart = std::chrono::steady_clock::now();
    };
    start = std::chrono::steady_clock::now();
    const ConversionJob done = FormatConversion::run(operations, job, authorizer, snapshots,
                                                     ConversionCancellation::make(), save,
                                                     [&](const ConversionProgress& progress) {
                                                         if (progress.step == shown) return;
                                                         closeStep();
                                                         shown = progress.step;
                                                     });
    closeStep();
    const double converted = millisecondsSince(start);

    const std::string result = operations.mount(operations.locate(done.targetUUID).partition);
    const bool same = test::fileHashesBelow(result) == tree.hashes;
    std::printf("%.0f MB in %zu files: cp -a %.0f ms, conversion %.0f ms (ms per step:%s), every file %s\n",
                static_cast<double>(tree.totalBytes) / 1e6, tree.hashes.size(), copied, converted, steps.c_str(),
                same ? "matches" : "DIFFERS");
    std::printf("cp_ms %.0f\nconvert_ms %.0f\n", copied, converted);
    return same && done.finished == ConversionStep::finish ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s WORK_FOLDER\n", argv[0]);
        return 2;
    }
    try {
        return measure(argv[1]);
    } catch (const GrowError& error) {
        std::fprintf(stderr, "conversion_one_pass_driver: %s\n", error.description().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "conversion_one_pass_driver: %s\n", error.what());
    }
    return 1;
}
