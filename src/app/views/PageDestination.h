#pragma once

// Turns the model's section into the page the main window shows: one page
// at a time, built afresh each time its section is chosen.

#include <QWidget>

#include <memory>

#include "core/AppSection.h"
#include "platform/BlockDeviceWatcher.h"
#include "platform/MountWatcher.h"

namespace dravik {

class Clock;
class ContainerDisksPort;
class MainExecutor;
class PartitioningModel;
class SheetHost;
class AlertPresenting;
class TessikModel;

// What every page is built with. Pages that place widgets from a higher
// area get them here as factories when they land.
struct PageInputs {
    std::shared_ptr<TessikModel> model;
    // The model's own main thread and clock.
    std::shared_ptr<MainExecutor> mainExecutor;
    std::shared_ptr<Clock> clock;
    // The container engines' disks the Overview reads; none known when
    // none is given.
    std::shared_ptr<ContainerDisksPort> containerDisks;
    // The application's partitioning model.
    std::shared_ptr<PartitioningModel> partitioning = nullptr;
    // Build the watchers of mounts and of block devices; none when empty.
    MountWatcherFactory watchMounts = nullptr;
    BlockDeviceWatcherFactory watchBlockDevices = nullptr;
    // The window's sheet layer and alerts; a page finds its window's own when none.
    SheetHost* sheetHost = nullptr;
    std::shared_ptr<AlertPresenting> alerts = nullptr;
};

// Builds the page of `section`, and no other, as a child of `parent`.
QWidget* makePage(AppSection section, const PageInputs& inputs, QWidget* parent);

}  // namespace dravik
