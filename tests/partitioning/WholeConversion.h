#pragma once

// A whole conversion over a simulated disk: a source partition holding a
// small tree of real files, its job, and the driver run with recording
// callbacks. Header-only.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "../exfatgrow/GptImages.h"
#include "SimulatedConversion.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/DiskAuthorizer.h"
#include "partitioning/conversion/ConversionDriver.h"
#include "platform/Sha256.h"

namespace dravik::test {

// Allows every open and opens one GPT image with both copies in agreement
// for every device, since the simulated disks have no sectors; can refuse
// the access check. Records the devices asked for. The image is made at
// the first open.
class OneImageAuthorizer final : public DiskAuthorizer {
public:
    OneImageAuthorizer(std::string sgdisk, const TempTree& tree)
        : DiskAuthorizer(nullptr), m_sgdisk(std::move(sgdisk)), m_tree(tree) {}

    bool refuse = false;
    std::vector<std::string> checked;

    void checkAccess(const std::string& device) override {
        checked.push_back(device);
        if (refuse) throw GrowError(kNotAllowed);
    }
    std::unique_ptr<BlockStore> open(const std::string&) override {
        return std::make_unique<BlockStore>(image(), true, 512);
    }
    std::unique_ptr<BlockStore> openReadOnly(const std::string&) override {
        return std::make_unique<BlockStore>(image(), false, 512);
    }

private:
    const std::string& image() {
        if (m_image.empty()) m_image = makeBaseImage(m_sgdisk, m_tree, "one.img");
        return m_image;
    }

    std::string m_sgdisk;
    const TempTree& m_tree;
    std::string m_image;
};

inline std::map<std::string, std::string> fileHashes(const std::string& root) {
    std::map<std::string, std::string> hashes;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_symlink() || !entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        hashes[entry.path().string().substr(root.size())] = Sha256::hexOf(bytes);
    }
    return hashes;
}

inline void writeInto(const std::string& folder, const std::string& relative, const std::string& bytes) {
    const std::filesystem::path path = folder + relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct Conversion {
    static constexpr std::int64_t kMiB = 1'048'576;
    static constexpr std::int64_t kGiB = 1'073'741'824;
    static constexpr std::int64_t kEFIStart = 20480;
    static constexpr std::int64_t kEFISize = 200 * kMiB;

    SimulatedConversion sim;
    // The target's room for a copy in rounds, before what its growth adds
    // and its files take; nothing: the simulated facts as they are.
    std::optional<std::int64_t> targetRoom;
    mutable std::optional<std::int64_t> firstTargetSize;
    FormatConversion::Operations operations{ConversionServices(
        sim.tool, sim.reader, sim.resizing, [this](const std::string& path) { return facts(path); }, Clock::system(),
        sim.tree.makeDir("sys"), ConversionSupport::everything())};
    OneImageAuthorizer authorizer;
    std::string snapshots = sim.tree.makeDir("snapshots");
    std::string disk;
    ConversionJob job;           // the record as last saved
    std::vector<ConversionJob> saves;
    std::vector<ConversionProgress> reports;
    std::shared_ptr<ConversionCancellation> cancellation = ConversionCancellation::make();
    std::optional<std::size_t> failSave;   // the save (1-based) that fails
    std::optional<std::size_t> crashSave;  // the save after which the process "dies"
    std::function<void(const ConversionJob&)> onSave;

    // A 100 GiB disk: EFI, a 60 GiB source named `name` with a few files,
    // then a 20 GiB exFAT "Spare"; the job as the model saves it before the first run.
    Conversion(const std::string& sgdisk, PartitionFormat format, std::optional<NewPartitionFormat> target,
               const std::string& name = "Photos 2024 Archive")
        : authorizer(sgdisk, sim.tree) {
        disk = sim.tool.addDisk("Backup Drive", 100 * kGiB);
        sim.tool.addPartition(disk, {.offset = kEFIStart, .size = kEFISize, .format = PartitionFormat::efi});
        // A partition after the source bounds what giving space back can take.
        sim.tool.addPartition(disk, {.offset = kEFIStart + kEFISize + 60 * kGiB, .size = 20 * kGiB, .name = "Spare"});
        job.id = Uuid::random();
        job.sourceUUID = sim.tool.addPartition(
            disk, {.offset = kEFIStart + kEFISize, .size = 60 * kGiB, .format = format, .name = name});
        job.sourceFormat = format;
        job.originalName = name;
        job.targetFormat = target;
        job.shrinkTo = format == PartitionFormat::exfat ? 20 * kGiB : 30 * kGiB;
        const std::string source = sim.tool.folderOf(job.sourceUUID);
        writeInto(source, "/a.txt", "alpha");
        writeInto(source, "/Trips/2024/b.jpg", std::string(300'000, 'b'));
        writeInto(source, "/Trips/c.mov", "see");
        std::filesystem::create_directory_symlink("Trips", source + "/link");
        job.totalBytes = 300'008;
    }

    // The volume facts, with the target's room made small for rounds: a
    // target of 200,000 blocks of 4096 bytes that keeps 2000 blocks and 512
    // MiB free.
    std::optional<VolumeSpace> facts(const std::string& path) const {
        auto space = sim.tool.volumeSpace(path);
        if (!space || !targetRoom || !job.targetUUID || path != sim.tool.mountPointOf(*job.targetUUID)) return space;
        const std::int64_t size = sim.tool.partition(*job.targetUUID)->size;
        if (!firstTargetSize) firstTargetSize = size;
        constexpr std::int64_t kBlock = 4096;
        const std::int64_t used = space->totalBytes() - space->availableBytes();
        const std::int64_t available = 2000 + 512 * kMiB / kBlock + (*targetRoom + size - *firstTargetSize - used) / kBlock;
        VolumeSpace fixed = *space;
        fixed.blockSize = kBlock;
        fixed.blocks = 200'000;
        fixed.availableBlocks = static_cast<std::uint64_t>(std::max<std::int64_t>(available, 0));
        return fixed;
    }

    std::string movedRecord() const { return MovedFiles::forJob(job.id, snapshots).url(); }

    ConversionJob run() {
        return FormatConversion::run(
            operations, job, authorizer, snapshots, cancellation,
            [this](const ConversionJob& saved) {
                if (onSave) onSave(saved);
                if (failSave && saves.size() + 1 == *failSave) {
                    failSave.reset();
                    throw GrowError("Dravik couldn’t save its progress, so it stopped. Disk full");
                }
                saves.push_back(saved);
                job = saved;
                if (crashSave && saves.size() == *crashSave) throw SimulatedCrash{};
            },
            [this](const ConversionProgress& p) { reports.push_back(p); });
    }
    void undo() { FormatConversion::undo(operations, job, authorizer, snapshots); }

    // The verbs, each by its arguments, that the tool was asked for.
    std::vector<std::vector<std::string>> verbs(const std::vector<std::string>& names) const {
        std::vector<std::vector<std::string>> found;
        for (const auto& arguments : sim.tool.arguments())
            if (std::find(names.begin(), names.end(), arguments.front()) != names.end()) found.push_back(arguments);
        return found;
    }
};

}  // namespace dravik::test
