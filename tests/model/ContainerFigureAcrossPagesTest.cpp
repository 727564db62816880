// The Overview and the Containers & VMs page show one figure for the same
// container storage: a real map of a home holding an engine's disk image, a
// VirtualBox machine's folder and a disk in a folder the person added, and
// the real container and virtual-machine services measuring them.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "FixtureModel.h"
#include "ProcessProbe.h"
#include "containers/ContainerStoragePagePresentation.h"
#include "containers/ContainerStorageModel.h"
#include "containers/ContainerStorageService.h"
#include "containers/FolderPicking.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/StoppedRegistryStore.h"
#include "containers/VirtualMachineStorageModel.h"
#include "containers/VirtualMachineStorageService.h"
#include "diskmap/DiskMapSession.h"
#include "platform/FileSystem.h"
#include "diskmap/DiskMapWorker.h"
#include "model/ContainerStorageDisks.h"
#include "model/StoragePagesModelAdapter.h"
#include "storage/OverviewPage.h"

namespace dravik {
namespace {

using test::FixtureHome;

// Measures one temporary home twice, through the real disk map behind the Overview and through the
// real container and virtual-machine services behind the Containers & VMs page, and expects both
// pages to show the same figure. The Overview takes the map's areas and moves the machine disks it
// learns of from the container model out of personal files, so the total must stay what the map
// found. A picker that answers at once stands in for the folder dialog. A second test checks which
// paths count as lying on the selected volume.
class AnsweringFolderPicker final : public FolderPicking {
public:
    explicit AnsweringFolderPicker(std::vector<std::string> folders) : m_folders(std::move(folders)) {}
    // Answers inside the call itself, so adding a folder goes on without waiting for a person. The
    // texts for the dialog are ignored.
    void pickFolders(const std::string&, const std::string&, Done done) override { done(m_folders); }

private:
    std::vector<std::string> m_folders;
};

std::vector<std::string> ownerNames(const OverviewPagePresentation& p) {
    std::vector<std::string> out;
    for (const auto& owner : p.detail.owners) out.push_back(owner.name);
    return out;
}

TEST(ContainerFigureAcrossPagesTest, TheOverviewShowsTheContainersPagesFigure) {
    test::FixtureModel fixture{test::FixtureModel::MapScans::real};
    FixtureHome& home = fixture.home;
    // The three disks ask for 3, 5 and 2 MiB, 10 MiB in all. The text file is ordinary personal
    // data and must stay out of the container figure.
    home.file("Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw", 3 * FixtureHome::kMiB, 1);
    home.file("VirtualBox VMs/Win/Win.vdi", 5 * FixtureHome::kMiB, 1);
    home.file("vms/dev.qcow2", 2 * FixtureHome::kMiB, 1);
    home.file("Documents/notes.txt", FixtureHome::kMiB, 1);
    StorageVolume volume = test::FixtureModel::startupVolume();
    // Points the startup volume at the temporary tree, which keeps the real map scan inside the
    // fixture.
    volume.mountPath = home.tree().root();
    // Derived from the mount path, so it has to follow the line that changes it.
    volume.id = DiskMapWorker::defaultVolumeIdentity(volume.mountPath);
    fixture.volumes = {volume};
    TessikModel& model = fixture.make();
    model.volume().refreshVolumes();

    LocalContainerCommandRunner runner;
    StoppedRegistryStore registries{nullptr};
    std::shared_ptr<Clock> clock = home.sharedClock();
    auto engines = std::make_shared<ContainerStorageService>(std::make_shared<LocalContainerCommandRunner>(),
                                                             home.home(), ContainerStorageService::Tools{},
                                                             ContainerStorageService::TrashMover{}, registries, *clock);
    auto machineService = std::make_shared<VirtualMachineStorageService>(
        runner, home.home(), *clock, VirtualMachineStorageService::TrashMover{},
        VirtualMachineStorageService::Executables{}, false, std::nullopt,
        VirtualMachineStorageService::System{{home.tree().path("var/lib/libvirt/images"), {}, {}}, false});
    auto machines = VirtualMachineStorageModel::create(
        {machineService, nullptr, fixture.executor,
         std::make_shared<AnsweringFolderPicker>(std::vector<std::string>{home.path("vms")}), clock});
    // Receives the machines' model, which is how one container figure can cover both engines and
    // virtual machines.
    auto containers = ContainerStorageModel::create(
        engines, nullptr, {fixture.executor, clock, &home.apps(), fixture.workspace.get(), machines, nullptr});

    // Runs the queued main-thread work on each try, then asks for the given condition and for both
    // models to be idle. The condition alone could hold while a task is still about to change the
    // figures.
    auto settle = [&](const std::function<bool()>& done) {
        return test::eventually([&] {
            fixture.executor->runPending();
            return done() && containers->tasks().runningCount() == 0 && machines->tasks().runningCount() == 0;
        });
    };

    OverviewPage overview(std::make_shared<StoragePagesModelAdapter>(model), std::make_shared<ContainerStorageDisks>(containers));
    overview.shown();
    // Not scanning is also true before a scan has begun, so the snapshot and the machines' scan
    // must exist too.
    ASSERT_TRUE(settle([&] {
        return !model.diskMapSession().isScanning().value() && model.diskMapSession().overviewSnapshot().value() &&
               machines->scan().value() && !overview.isRefreshingContainers();
    })) << "the map, the disk images or the machines were never measured";
    // The folder the person adds on the Containers & VMs page counts on the Overview too.
    machines->addFolder();
    ASSERT_TRUE(settle([&] { return !machines->working().value(); }));

    // Selected before presenting, because the detail read below is that of the selected area.
    overview.select(OverviewStorageKind::containers);
    const OverviewPagePresentation shown = overview.present(1'000, 800);
    ContainerStoragePageCache pageCache;
    const ContainerStoragePagePresentation page =
        present(ContainerStoragePageInputs::read(*containers, home.home()), {}, pageCache);

    const ContainerStorageFigure figure = ContainerStorageFigure::of(*containers);
    // Taken from the file system and not from the requested 10 MiB, as a file's allocated size can
    // differ from its length.
    const std::int64_t expected = statNoFollow(home.path("Library/Containers/com.docker.docker/Data/vms/0/data/Docker.raw"))
                                      ->allocatedSize +
                                  statNoFollow(home.path("VirtualBox VMs/Win/Win.vdi"))->allocatedSize +
                                  statNoFollow(home.path("vms/dev.qcow2"))->allocatedSize;
    EXPECT_EQ(figure.bytes, expected);

    EXPECT_EQ(overview.inventory().item(OverviewStorageKind::containers).bytes, figure.bytes);
    ASSERT_TRUE(page.subtitle);
    // Compared as text, so the two pages must agree on rounding and unit as well as on the bytes.
    EXPECT_EQ(*page.subtitle, shown.detail.amount + " on this computer");
    const auto names = ownerNames(shown);
    for (const char* owner : {"Docker Desktop", "VirtualBox", "Other virtual disks"})
        EXPECT_NE(std::find(names.begin(), names.end(), owner), names.end()) << owner;

    // Nothing counts twice: the machine and the added disk left personal
    // files, and the areas add up to what the map found.
    const OverviewStorageInventory& mapped = model.diskMapSession().overviewSnapshot().value()->inventory;
    const OverviewStorageInventory& inventory = overview.inventory();
    // Personal files shrink by the machine's disk and the added disk, about 5 + 2 = 7 MiB. The
    // engine's image is not in this sum, because the map had not counted it as personal files.
    EXPECT_EQ(mapped.item(OverviewStorageKind::personalFiles).bytes - inventory.item(OverviewStorageKind::personalFiles).bytes,
              statNoFollow(home.path("VirtualBox VMs/Win/Win.vdi"))->allocatedSize +
                  statNoFollow(home.path("vms/dev.qcow2"))->allocatedSize);
    const auto used = [](const OverviewStorageInventory& i) {
        std::int64_t sum = 0;
        for (const auto& item : i.items) sum += item.bytes;
        return sum;
    };
    // Bytes only change area, so a disk counted in two areas, or dropped from both, would break
    // this equality.
    EXPECT_EQ(used(inventory), used(mapped));

    // Ends the page's showing and drains the executor while the models and services are still
    // alive.
    overview.hidden();
    fixture.settle();
}

// A path lies on the selected volume unless a volume mounted deeper holds it.
TEST(ContainerFigureAcrossPagesTest, TheSelectedVolumeHoldsWhatNoDeeperVolumeDoes) {
    test::FixtureModel fixture;
    TessikModel& model = fixture.make();
    model.volume().refreshVolumes();
    fixture.settle();
    StoragePagesModelAdapter pages(model);
    ASSERT_EQ(pages.selectedVolume().mountPath, "/");
    EXPECT_TRUE(pages.selectedVolumeHolds("/var/lib/libvirt/images/a.qcow2"));
    // Shares its first letters with the mount point /media/data but is a folder beside it, so a
    // match has to end at a path separator.
    EXPECT_TRUE(pages.selectedVolumeHolds("/media/database/x.img"));
    EXPECT_FALSE(pages.selectedVolumeHolds("/media/data/vms/a.qcow2"));
    // The mount point itself already belongs to the deeper volume.
    EXPECT_FALSE(pages.selectedVolumeHolds("/media/data"));
}

}  // namespace
}  // namespace dravik
