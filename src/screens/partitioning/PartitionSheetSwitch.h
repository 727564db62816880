#pragma once

// Which sheet a PartitionSheet shows, with its texts and starting values,
// and what its confirmation does: it closes the sheet first, then hands
// the model exactly one action, with the item the PartitionSheet carried
// (the model finds it again itself). Cancel only closes.
//
// Threads: main thread only. A limits answer that arrives after the
// switch is gone is dropped.

#include <functional>
#include <memory>
#include <variant>

#include "partitioning/PartitionAction.h"
#include "partitioning/SizeLimits.h"
#include "screens/partitioning/PartitionSheet.h"
#include "screens/partitioning/PartitionSheets.h"

namespace dravik {

class PartitioningModel;

// What the sheets ask of the partitioning model.
class PartitionSheetPort {
public:
    virtual ~PartitionSheetPort() = default;
    virtual void perform(const PartitionAction& action) = 0;
    // `done` gets the limits or why there are none, on the main thread.
    virtual void resizeLimits(const DiskSegment& segment,
                              std::function<void(std::variant<SizeLimits, GrowError>)> done) = 0;
    // What the disk tool here can make; by default everything.
    virtual DiskToolSupport support() const { return DiskToolSupport::everything(); }
    // What the page calls `disk`; by default its name.
    virtual std::string diskLabel(const DiskLayout& disk) const { return disk.name; }
};

// The port over the application's model; the model outlives it.
class PartitioningModelSheetPort : public PartitionSheetPort {
public:
    explicit PartitioningModelSheetPort(std::shared_ptr<PartitioningModel> model) : m_model(std::move(model)) {}
    void perform(const PartitionAction& action) override;
    void resizeLimits(const DiskSegment& segment,
                      std::function<void(std::variant<SizeLimits, GrowError>)> done) override;
    DiskToolSupport support() const override;
    std::string diskLabel(const DiskLayout& disk) const override;

protected:
    std::shared_ptr<PartitioningModel> m_model;
};

using PartitionSheetState = std::variant<FormatSheet, AddPartitionSheet, RenameSheet, ConfirmSheet, ResizeSheet,
                                         AddVolumeSheet, VolumeNameSheet, PassphraseSheet>;

// The sheet of `sheet` with its starting values: only formats `support`
// can make are offered, and a disk goes by `diskLabel` (empty: its name).
PartitionSheetState startingState(const PartitionSheet& sheet, DiskToolSupport support = DiskToolSupport::everything(),
                                  const std::string& diskLabel = {});
// The action a confirmation hands on; nothing while the sheet's button is disabled.
std::optional<PartitionAction> confirmedAction(const PartitionSheet& sheet, const PartitionSheetState& state);

class PartitionSheetSwitch {
public:
    // `changed` runs when the state changed without the person (a limits answer).
    PartitionSheetSwitch(PartitionSheet sheet, std::shared_ptr<PartitionSheetPort> port, std::function<void()> close,
                         std::function<void()> changed = {});
    ~PartitionSheetSwitch();
    PartitionSheetSwitch(const PartitionSheetSwitch&) = delete;
    PartitionSheetSwitch& operator=(const PartitionSheetSwitch&) = delete;

    const PartitionSheet& sheet() const { return m_sheet; }
    PartitionSheetState& state() { return m_state; }
    const PartitionSheetState& state() const { return m_state; }

    // The sheet came on screen: the resize sheet asks for its limits, once.
    void shown();
    void cancel();
    // Closes, then performs; nothing while the action is disabled.
    void confirm();

private:
    PartitionSheet m_sheet;
    PartitionSheetState m_state;
    std::shared_ptr<PartitionSheetPort> m_port;
    std::function<void()> m_close;
    std::function<void()> m_changed;
    std::shared_ptr<PartitionSheetSwitch*> m_alive;
    bool m_asked = false;
};

}  // namespace dravik
