#pragma once

// A real disk for the Partitioning page's tests, as root: a loop device
// with an EFI partition, an exFAT partition "Photos" and free space after
// it, read and changed through the Linux disk tool, which admits only this
// loop device and mounts in the test's own folder; the real partitioning
// model over it (its conversion engine and notifier are the fixture's
// fakes). Whatever a test leaves mounted is unmounted before the device is
// detached, also when it fails.

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "LoopDisk.h"
#include "PartitioningFixtures.h"
#include "exfatgrow/DiskUtility.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "partitioning/DiskutilPartitionActions.h"
#include "platform/MountTable.h"
#include "platform/Processes.h"
#include "platform/linux/LinuxDiskTool.h"

namespace dravik::test {

struct PartitioningLoop {
    static constexpr std::int64_t kMiB = 1 << 20;

    // Why the loop disk cannot be made here; nothing when it can.
    static std::optional<std::string> reason() { return LoopDisk::reason(); }

    // Builds the disk and the model over it into `page` (before page.make()).
    explicit PartitioningLoop(PartitioningPage& page, std::int64_t bytes = 256 * kMiB) : m_page(page) {
        disk = std::make_unique<LoopDisk>(
            tree.path("disk.img"), static_cast<std::uint64_t>(bytes),
            std::vector<LoopDisk::Partition>{{2048, 65536, "EF00", "vfat", "EFI"},
                                             {67584, 65536, "0700", "exfat", "Photos"}});
        LinuxDiskRoots roots;
        roots.media = tree.makeDir("media");
        roots.user = "person";
        media = roots.media + "/person";
        // By name and image: a number this test let go may be another's disk by now.
        const std::string own = disk->name();
        const std::string image = disk->image();
        tool = std::make_unique<LinuxDiskTool>(ProcessRunner::system(), roots, [own, image](const std::string& name) {
            std::ifstream backing("/sys/block/" + name + "/loop/backing_file");
            std::string file;
            return name == own && std::getline(backing, file) && file == image;
        });
        PartitioningFixture& f = page.f;
        f.makeOver(std::make_shared<DiskutilLayoutReader>(DiskUtility(*tool),
                                                          [](const std::string&, const PlistValue::Dictionary&) {
                                                              return DriveHealth::unreported();
                                                          }),
                   std::make_shared<DiskutilPartitionActions>(f.authorizer, f.tree.path("snapshots"), DiskUtility(*tool)));
    }

    ~PartitioningLoop() {
        m_page.close();  // no reading on the tool once it is gone
        if (const auto mounts = MountTable::current())
            for (auto mount = mounts->rbegin(); mount != mounts->rend(); ++mount)
                if (mount->mountPoint.rfind(tree.root(), 0) == 0) {
                    try {
                        runOrThrow({"umount", "-l", mount->mountPoint});
                    } catch (const std::runtime_error& error) {
                        ADD_FAILURE() << "left mounted: " << error.what();
                    }
                }
    }

    std::string partition(int number) const { return disk->partition(number); }

    TempTree tree;
    std::string media;
    std::unique_ptr<LoopDisk> disk;
    std::unique_ptr<LinuxDiskTool> tool;

private:
    PartitioningPage& m_page;
};

}  // namespace dravik::test
