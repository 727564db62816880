#pragma once

// Turns the model's section into the page the main window shows: one page
// at a time, built afresh each time its section is chosen.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/views/login/OpenAtLoginFactories.h"
#include "core/AppSection.h"
#include "platform/BlockDeviceWatcher.h"
#include "platform/MountWatcher.h"

namespace dravik {

class Clock;
class CompressionModel;
class ContainerDisksPort;
class ContainerStorageModel;
class MainExecutor;
class PartitioningModel;
class SpeedTestModel;
class SheetHost;
class AlertPresenting;
class TessikModel;
class UpdateChecker;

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
    // The Compress page's model; the page is not built when none is given.
    std::shared_ptr<CompressionModel> compression;
    // The disks as partitioning reads them; the Drive Health page is not built without it.
    std::shared_ptr<PartitioningModel> partitioning;
    // Builds the watcher of mounts and unmounts; none watched when empty.
    MountWatcherFactory watchMounts;
    // The "Turn on Open at login in Settings" link; none when empty.
    OpenAtLoginLinkFactory openAtLoginLink;
    // The speed-test model (the root view gives the central model's when it
    // is given none); the Speed Test page is not built without it.
    std::shared_ptr<SpeedTestModel> speedTest;
    // Builds the watcher of block devices; none when empty.
    BlockDeviceWatcherFactory watchBlockDevices;
    // The application's update checker and the name of its server (none:
    // no update feed is set up); no update rows without a checker.
    std::shared_ptr<UpdateChecker> updates;
    std::optional<std::string> updateServer;
    // Settings' "Open at login" row; none without a login item.
    OpenAtLoginRowFactory openAtLoginRow;
    // A new Agents pane each time Settings shows it; an empty pane when none.
    std::function<QWidget*(QWidget* parent)> agentSettings;
    // The Containers & VMs page's model; that page stays unbuilt without one.
    std::shared_ptr<ContainerStorageModel> containers;
    // The window's sheet layer and alerts; a page finds its window's own when none.
    SheetHost* sheetHost = nullptr;
    std::shared_ptr<AlertPresenting> alerts = nullptr;
};

// Builds the page of `section`, and no other, as a child of `parent`.
QWidget* makePage(AppSection section, const PageInputs& inputs, QWidget* parent);

}  // namespace dravik
