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

namespace dravik {

class Clock;
class CompressionModel;
class ContainerDisksPort;
class ContainerStorageModel;
class MainExecutor;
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
    // The application's update checker and the name of its server (none:
    // no update feed is set up); no update rows without a checker.
    std::shared_ptr<UpdateChecker> updates;
    std::optional<std::string> updateServer;
    // Settings' "Open at login" row; none without a login item.
    OpenAtLoginRowFactory openAtLoginRow;
    // A new Agents pane each time Settings shows it; an empty pane when none.
    std::function<QWidget*(QWidget* parent)> agentSettings;
    // The Compress page's model and the container model; none in tests.
    std::shared_ptr<CompressionModel> compression;
    std::shared_ptr<ContainerStorageModel> containers;
};

// Builds the page of `section`, and no other, as a child of `parent`.
QWidget* makePage(AppSection section, const PageInputs& inputs, QWidget* parent);

}  // namespace dravik
