#pragma once

// What the Partitioning page does besides drawing: when the disks are read
// again, which disk and partition it opens on, its one sheet slot (closed
// when the sheet's item is gone from a new reading) and its one alert of
// the model's failures. The page draws `present()` and hands every click
// here.
//
// When the page is shown, the disks are read and then the page moves to
// the disk and partition of the application's selected volume, unless the
// page went away meanwhile; a new selected volume moves it again; a volume
// mounted or unmounted, or a block device added, removed or changed (a
// blank disk has nothing to mount), reads the disks again. The disk tabs
// keep their order as disks come and go; when the chosen disk goes, the
// page says so and shows no other until the person picks one.
//
// Threads: main thread only. The models outlive the controller; callbacks
// the model runs after the controller went do nothing.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "partitioning/PartitioningModel.h"
#include "platform/BlockDeviceWatcher.h"
#include "platform/MountWatcher.h"
#include "screens/partitioning/PartitionCommand.h"
#include "screens/partitioning/PartitionSheet.h"
#include "screens/partitioning/PartitioningPagePresentation.h"
#include "screens/partitioning/SelectedVolumePort.h"

namespace dravik {

class PartitioningPageController {
public:
    struct Dependencies {
        std::shared_ptr<PartitioningModel> partitioning;    // required
        std::shared_ptr<SelectedVolumePort> selectedVolume;  // none: the page opens on the model's choice
        MountWatcherFactory watchMounts;                     // none: mounts are not watched
        BlockDeviceWatcherFactory watchBlockDevices;         // none: block devices are not watched
    };

    // `changed` runs (on the main thread) whenever what the page shows may
    // have changed: a publication of a model value the page shows (of the
    // conversion's phase only what the page shows of it, see PagePhase),
    // the sheet slot, the alert.
    PartitioningPageController(Dependencies dependencies, std::function<void()> changed);
    ~PartitioningPageController();
    PartitioningPageController(const PartitioningPageController&) = delete;
    PartitioningPageController& operator=(const PartitioningPageController&) = delete;

    // The page came on screen: read the disks, then open on the selected volume.
    void shown();

    PartitioningPagePresentation present() const;
    PartitioningModel& model() const { return *m_model; }
    const std::shared_ptr<PartitioningModel>& modelPointer() const { return m_model; }

    // A button or menu entry: its sheet opens, or its action runs.
    void perform(const PartitionCommand& command);
    void selectSegment(const std::string& id);
    void selectDisk(const std::string& id);

    // The sheet slot: at most one sheet on show.
    const std::optional<PartitionSheet>& sheet() const { return m_sheet; }
    void open(PartitionSheet sheet);
    void closeSheet();

    // The alert: the model's failure text when one waits and none is on
    // show; it is then on show until alertDismissed().
    std::optional<std::string> alertToPresent();
    // OK (or any other dismissal) of the alert on show: clears the model's
    // failure only when it is still the text shown, so a newer one shows next.
    void alertDismissed();
    bool alertIsShown() const { return m_alertShown.has_value(); }

private:
    void disksPublished(const std::vector<DiskLayout>& disks);
    void selectedVolumeChanged();
    void notify() const;

    std::shared_ptr<PartitioningModel> m_model;
    std::shared_ptr<SelectedVolumePort> m_selectedVolume;
    std::function<void()> m_changed;
    // Held by the callbacks the model runs later, weakly: gone with the page.
    std::shared_ptr<PartitioningPageController*> m_alive;
    std::optional<PartitionSheet> m_sheet;
    std::optional<std::string> m_alertShown;
    std::vector<DiskLayout> m_lastDisks;
    std::vector<std::string> m_diskOrder;  // the disk tabs' order: kept while listed, new ones at the end
    PagePhase m_lastPhase;
    std::optional<std::string> m_volumeID;
    std::vector<Observation> m_observations;
    std::unique_ptr<MountWatcher> m_mounts;
    std::unique_ptr<BlockDeviceWatcher> m_blockDevices;
};

}  // namespace dravik
