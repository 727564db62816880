#pragma once

// Turns the model's section into the page the main window shows: one page
// at a time, built afresh each time its section is chosen.

#include <QWidget>

#include <memory>

#include "core/AppSection.h"

namespace dravik {

class Clock;
class ContainerDisksPort;
class ContainerStorageModel;
class MainExecutor;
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
    // The Containers & VMs page's model; that page stays unbuilt without one.
    std::shared_ptr<ContainerStorageModel> containers;
};

// Builds the page of `section`, and no other, as a child of `parent`.
QWidget* makePage(AppSection section, const PageInputs& inputs, QWidget* parent);

}  // namespace dravik
