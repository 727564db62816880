// Copies one tree of small files twice over a simulated disk: once in one
// pass into a large target (a tree copy and a flush, as the driver's copy
// step does), then in rounds into a target whose room holds about a tenth
// of the tree each round. Prints both times in milliseconds, and on
// standard error the rounds' time by step.
//
//   conversion_rounds_driver WORK_FOLDER [FILES] [FILE_BYTES]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

#include "FakeDiskAuthorizer.h"
#include "SimulatedDiskTool.h"
#include "health/DriveHealth.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "partitioning/conversion/CopyInRounds.h"
#include "partitioning/conversion/TreeCopier.h"

using namespace dravik;

namespace {

constexpr std::int64_t kGiB = 1'073'741'824;
constexpr std::int64_t kBlock = 4096;

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s WORK_FOLDER [FILES] [FILE_BYTES]\n", argv[0]);
        return 2;
    }
    const std::string work = argv[1];
    const long files = argc > 2 ? std::atol(argv[2]) : 200'000;
    const long fileBytes = argc > 3 ? std::atol(argv[3]) : 10'240;

    test::SimulatedDiskTool tool(work + "/disks");
    // The simulated disk counts a volume's use on every reading: only what
    // changed is counted again, or its walks would outweigh the rounds.
    tool.countUseByChangedFolders(true);
    DiskutilLayoutReader reader(DiskUtility(tool, Clock::system()),
                                [](const std::string&, const PlistValue::Dictionary&) { return DriveHealth::unreported(); });
    test::SimulatedExFATResizing resizing(tool);
    test::FakeDiskAuthorizer authorizer(work);

    const std::string disk = tool.addDisk("Bench Drive", 200 * kGiB);
    std::int64_t at = test::SimulatedDiskTool::kReserved;
    // Three partitions of 40 GiB in a row.
    const auto add = [&](const std::string& name, PartitionFormat format) {
        test::SimulatedDiskTool::PartitionSpec spec;
        spec.offset = at;
        spec.size = 40 * kGiB;
        spec.format = format;
        spec.name = name;
        at += spec.size;
        return tool.addPartition(disk, spec);
    };
    ConversionJob job;
    job.id = Uuid::random();
    job.sourceUUID = add("Source", PartitionFormat::hfs);
    const std::string large = add("Large", PartitionFormat::exfat);
    job.targetUUID = add("Rounds", PartitionFormat::exfat);
    job.sourceFormat = PartitionFormat::hfs;
    job.originalName = "Source";
    job.inRounds = true;

    // The tree: folders of 1000 files with distinct contents.
    const std::string source = tool.mountPointOf(job.sourceUUID);
    std::string contents(static_cast<std::size_t>(fileBytes), 'x');
    for (long n = 0; n < files; ++n) {
        const std::string folder = source + "/folder" + std::to_string(n / 1000);
        if (n % 1000 == 0) std::filesystem::create_directories(folder);
        const std::string name = std::to_string(n);
        contents.replace(0, name.size(), name);
        std::ofstream(folder + "/file" + name, std::ios::binary) << contents;
        job.totalBytes += fileBytes;
    }

    // The rounds target's room: a tenth of what the tree needs, every round.
    const std::int64_t cost = (fileBytes + kBlock - 1) / kBlock * kBlock + kBlock;
    const std::int64_t room = cost * files / 10 + cost;
    const std::string roundsTarget = tool.mountPointOf(*job.targetUUID);
    // The rounds target's facts are the bench's own, so the simulated disk
    // (which walks the volume's folder to count its use) isn't asked for them.
    VolumeSpaceReading facts = [&](const std::string& path) -> std::optional<VolumeSpace> {
        if (path != roundsTarget) return tool.volumeSpace(path);
        VolumeSpace space;
        space.blockSize = kBlock;
        space.blocks = 200'000;
        space.availableBlocks = static_cast<std::uint64_t>(2000 + 536'870'912 / kBlock + room / kBlock);
        space.freeBlocks = space.availableBlocks;
        return space;
    };
    FormatConversion::Operations operations(ConversionServices(tool, reader, resizing, facts, Clock::system(),
                                                               work + "/sys", ConversionSupport::everything()));
    std::filesystem::create_directories(work + "/Partitioning");
    std::filesystem::create_directories(work + "/sys");
    const auto cancellation = ConversionCancellation::make();

    // Each timing starts with nothing waiting to be written: the volumes
    // share one file system, and a flush inside a timing would otherwise
    // also write back what the step before left in memory.
    FormatConversion::flushVolume(source);
    auto start = std::chrono::steady_clock::now();
    {
        TreeCopier copier(source, tool.mountPointOf(large), job.totalBytes, {}, cancellation,
                          [](const ConversionProgress&) {});
        copier.copyVolume();
        FormatConversion::flushVolume(tool.mountPointOf(large));
    }
    const double once = millisecondsSince(start);

    int rounds = 0;
    std::map<std::string, double> steps;
    std::string current = "before the first round";
    auto stepStart = std::chrono::steady_clock::now();
    const auto step = [&](std::string name) {
        if (name.starts_with("copying ")) name = "copying";
        if (name == current) return;
        steps[current] += millisecondsSince(stepStart);
        stepStart = std::chrono::steady_clock::now();
        current = std::move(name);
    };
    FormatConversion::flushVolume(source);
    start = std::chrono::steady_clock::now();
    stepStart = start;
    FormatConversion::copyInRounds(
        operations, job, authorizer, work + "/Partitioning", MovedFiles::forJob(job.id, work + "/Partitioning"),
        cancellation, [](const ConversionJob&) {},
        [&](const ConversionProgress& progress) {
            if (!progress.detail) return;
            if (progress.detail->find(" · copying ") != std::string::npos) ++rounds;
            // Where the time goes: each step's time, by the step's name; the
            // last pass reports bytes only.
            constexpr std::string_view kDot = " · ";
            const std::size_t dot = progress.detail->find(kDot);
            step(dot == std::string::npos ? "last pass" : progress.detail->substr(dot + kDot.size()));
        });
    step("");
    const double inRounds = millisecondsSince(start);

    for (const auto& [name, ms] : steps) std::fprintf(stderr, "  %-34s %8.0f ms\n", name.c_str(), ms);
    std::printf("files %ld of %ld bytes: one pass %.0f ms, %d rounds and a last pass %.0f ms\n", files, fileBytes,
                once, rounds, inRounds);
    std::printf("once_ms %.0f\nrounds_ms %.0f\n", once, inRounds);
    return 0;
}
