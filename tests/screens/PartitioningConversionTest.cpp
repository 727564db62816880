// A conversion started and followed on the Partitioning page, on a real
// disk, as root: a 4 GiB loop disk whose one partition is typed Apple_HFS
// and holds ext4 with about 64 MB of mixed files (the stand-in for Mac OS
// Extended, which Linux can't make, with the Mac formats allowed). The page
// offers to convert it, the convert sheet runs the real check, Convert
// starts the real driver, the card follows all six steps and Done lets the
// job go; every file is then on exFAT, byte for byte, and fsck.exfat finds
// the volume clean. Only the test's own loop device is admitted, and
// volumes are mounted in the test's own folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <set>

#include "LoopConversion.h"
#include "LoopDisk.h"
#include "MissingTool.h"
#include "MixedTree.h"
#include "OutsidePrograms.h"
#include "PartitioningFixtures.h"
#include "core/SharedFormatters.h"
#include "design/views/TessikButton.h"
#include "partitioning/conversion/FormatConversionEngine.h"
#include "platform/MountTable.h"
#include "screens/partitioning/PartitionSheetModelAdapter.h"
#include "screens/views/partitioning/ConversionCard.h"
#include "screens/views/partitioning/ConvertSheetView.h"
#include "screens/views/partitioning/PartitionSheetPiecesView.h"
#include "screens/views/partitioning/PartitionSheetView.h"
#include "screens/views/partitioning/WindowsOfferCard.h"

namespace dravik::test {
namespace {

namespace fs = std::filesystem;

// The check keeps a gigabyte beside the shrunken source and half a gigabyte
// of room in the new section: 4 GiB leaves the copy room in one pass.
constexpr std::uint64_t kDiskBytes = 4ull << 30;
constexpr std::uint64_t kFirstSector = 2048;
// Up to the backup GUID table: 33 sectors at the end.
constexpr std::uint64_t kSectors = kDiskBytes / 512 - 33 - kFirstSector;
constexpr std::int64_t kTreeBytes = 64'000'000;
constexpr const char* kName = "Photos 2024";
// The driver's longest step on a loaded machine is well inside this; a
// broken run ends the wait, not the test's timing.
constexpr std::chrono::seconds kRunBound{900};

using Phase = PartitioningModel::ConversionPhase;

const PartitioningModel::PhaseRunning* running(const std::optional<Phase>& phase) {
    return phase ? std::get_if<PartitioningModel::PhaseRunning>(&*phase) : nullptr;
}

class PartitioningConversionLoop : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto reason = LoopDisk::reason()) GTEST_SKIP() << *reason;
        for (const char* tool : {"mkfs.ext4", "e2fsck", "resize2fs", "dumpe2fs", "fsck.exfat", "mount.exfat-fuse"})
            if (findOnPath(tool).empty() && !fs::exists(std::string("/usr/sbin/") + tool))
                DRAVIK_SKIP_MISSING_TOOL() << tool << " is not installed";
        if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "the kernel offers no FUSE (/dev/fuse)";
        m_disk = std::make_unique<LoopDisk>(m_tree.path("disk.img"), kDiskBytes,
                                            std::vector<LoopDisk::Partition>{{kFirstSector, kSectors, "AF00", "ext4", kName}});
        m_conversion = std::make_unique<LoopConversion>(*m_disk, m_tree.path("media"));
    }

    void TearDown() override {
        // Whatever a failed run left mounted goes before the disk does.
        if (const auto mounts = MountTable::current())
            for (auto mount = mounts->rbegin(); mount != mounts->rend(); ++mount)
                if (mount->mountPoint.rfind(m_tree.root() + "/", 0) == 0) {
                    EXPECT_NO_THROW(runOrThrowOnceFree({"umount", mount->mountPoint}));
                }
    }

    TempTree m_tree;
    std::unique_ptr<LoopDisk> m_disk;
    std::unique_ptr<LoopConversion> m_conversion;
};

TEST_F(PartitioningConversionLoop, ThePageConvertsAMacPartitionToExFATKeepingEveryFile) {
    const FormatConversion::Operations& operations = m_conversion->operations;
    const std::string partition = m_disk->partition(1);
    const MixedTree written = writeMixedTree(operations.mount(partition), kTreeBytes);

    PartitioningPage page;
    PartitioningFixture& f = page.f;
    LoopConversion& conversion = *m_conversion;
    const std::string snapshots = f.tree.makeDir("snapshots");
    auto authorizer = std::make_shared<DiskAuthorizer>(nullptr);
    f.makeOver(std::shared_ptr<DiskLayoutReading>(std::shared_ptr<void>(), &conversion.reader),
               std::make_shared<DiskutilPartitionActions>(authorizer, snapshots, DiskUtility(conversion.tool)),
               std::make_shared<FormatConversionEngine>(conversion.operations.services()),
               authorizer);
    page.sheetFactory = std::make_shared<views::PartitionSheetView>(std::make_shared<PartitionSheetModelAdapter>(f.model),
                                                                   ConvertSheetController::over(f.model));
    page.make();
    page.settle();
    const auto until = [&](const std::function<bool()>& done) {
        return f.main->runUntilIdle([&] {
            partitioningTurn();
            return !done();
        }, kRunBound);
    };

    // The offer names the Mac partition; "Convert…" opens the sheet, which
    // runs the real check.
    ASSERT_NE(page.view->offerCard(), nullptr);
    EXPECT_EQ(page.view->presentation().offer->title, std::string("Convert ") + kName + " to exFAT");
    page.view->offerCard()->convertButton()->click();
    partitioningTurn();
    auto* sheet = qobject_cast<views::ConvertSheetView*>(page.view->sheetContent());
    ASSERT_NE(sheet, nullptr);
    // The check ends (ready or not); then Convert is on, or the lines say why not.
    const auto checking = [&] {
        const auto& area = sheet->presentation().checkArea;
        return !area || area->lines.empty() ||
               area->lines.front().kind == ConvertSheetPresentation::Line::Kind::checking;
    };
    ASSERT_TRUE(until([&] { return !checking(); }));
    ASSERT_TRUE(sheet->presentation().checkArea);
    ASSERT_TRUE(sheet->presentation().canStart) << [&] {
        std::string all;
        for (const auto& each : sheet->presentation().checkArea->lines) all += each.text + "\n";
        return all + (sheet->presentation().nameProblem ? *sheet->presentation().nameProblem : "");
    }();
    const std::string result = sheet->presentation().checkArea->lines.front().text;
    EXPECT_EQ(result.find(SharedFormatters::shared().bytes(written.totalBytes)), result.find(" · ") + std::string(" · ").size()) << result;
    page.shootBoth("loop-convert-ready", {"Convert Photos 2024 to exFAT", "Mac and Windows", "Convert"});

    // Convert: the sheet goes, the card follows each step of the real run.
    sheet->buttons()->actionButton()->click();
    partitioningTurn();
    EXPECT_EQ(page.view->sheetContent(), nullptr);
    std::set<ConversionStep> seen;
    bool shotRunning = false;
    ASSERT_TRUE(until([&] {
        const auto& phase = f.model->conversionPhase().value();
        if (const auto* run = running(phase)) {
            seen.insert(run->progress.step);
            if (!shotRunning && run->progress.step == ConversionStep::copy && page.view->conversionCard()) {
                shotRunning = true;
                page.shootBoth("loop-convert-running", {"Converting Photos 2024 to exFAT", "Copying files", "Stop"});
            }
        }
        // The run's end either way: a paused run has ended too.
        return phase && !running(phase);
    }));
    {
        const auto& phase = f.model->conversionPhase().value();
        const auto* paused = phase ? std::get_if<PartitioningModel::PhasePaused>(&*phase) : nullptr;
        ASSERT_TRUE(phase && std::holds_alternative<PartitioningModel::PhaseFinished>(*phase))
            << "the run paused: " << (paused && paused->reason ? *paused->reason : "(no reason)");
    }
    EXPECT_EQ(seen, (std::set<ConversionStep>{ConversionStep::makeRoom, ConversionStep::copy, ConversionStep::verify,
                                              ConversionStep::removeOld, ConversionStep::grow, ConversionStep::finish}));
    EXPECT_TRUE(shotRunning);
    page.settle();
    ASSERT_NE(page.view->conversionCard(), nullptr);
    EXPECT_EQ(page.view->conversionCard()->presentation().title, std::string(kName) + " is now exFAT");
    page.shootBoth("loop-convert-finished", {"Photos 2024 is now exFAT", "Done"});
    TessikButton* done = page.view->conversionCard()->button(ConversionCardPresentation::Action::done);
    ASSERT_NE(done, nullptr);
    done->click();
    page.settle();
    EXPECT_FALSE(f.model->job().value());
    EXPECT_EQ(page.view->conversionCard(), nullptr);
    EXPECT_TRUE(page.alerts->alerts.empty());

    // One exFAT partition where the Mac one was, every file byte for byte.
    const std::vector<DiskLayout> after = conversion.reader.disks();
    ASSERT_EQ(after.size(), 1u);
    std::vector<DiskSegment> partitions;
    for (const DiskSegment& segment : after.front().segments)
        if (segment.kind == DiskSegment::Kind::partition) partitions.push_back(segment);
    ASSERT_EQ(partitions.size(), 1u);
    const DiskSegment& converted = partitions.front();
    EXPECT_EQ(converted.format, PartitionFormat::exfat);
    EXPECT_EQ(converted.name, kName);
    if (converted.mountPoint) runOrThrowOnceFree({"umount", *converted.mountPoint});
    const CommandResult fsck = runCommand({"fsck.exfat", "-n", "/dev/" + converted.id});
    EXPECT_EQ(fsck.exitCode, 0) << fsck.output;
    EXPECT_NE(fsck.output.find("clean"), std::string::npos) << fsck.output;
    const auto afterHashes = fileHashesBelow(operations.mount(converted.id));
    EXPECT_EQ(afterHashes, written.hashes) << hashDifferences(afterHashes, written.hashes);
}

}  // namespace
}  // namespace dravik::test
