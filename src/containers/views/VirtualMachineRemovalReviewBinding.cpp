/*
 * Keeps a sheet in step with the plan held by the machine port. The plan's id tells ModelSheet
 * what to show, and each observed change schedules another look. Confirming calls remove() on the
 * port, and closing calls closePlan().
 */
#include "containers/views/VirtualMachineRemovalReviewBinding.h"

#include "containers/ContainerStorageModelAdapter.h"
#include "containers/views/VirtualMachineRemovalReview.h"

namespace dravik {

VirtualMachineRemovalReviewBinding::VirtualMachineRemovalReviewBinding(
    std::shared_ptr<ContainerStoragePort::Machines> machines, std::string home, ModelSheet::HostFinder host,
    QObject* parent)
    : QObject(parent), m_machines(std::move(machines)) {
    ContainerStoragePort::Machines* const shown = m_machines.get();  // the binding keeps the port
    ModelSheet::Binding binding;
    binding.shown = [shown]() -> std::optional<std::string> {
        const auto& plan = shown->plan();
        if (!plan) return std::nullopt;
        return plan->id.string();
    };
    binding.make = [this, shown, home](std::function<void()> dismiss) {
        // Reads the plan without a check, so a sheet may be made only while the port holds one.
        auto* sheet = new VirtualMachineRemovalReview(*shown->plan(), home);
        // A click, on the main thread: the sheet may outlive the port it confirms for.
        sheet->setConfirm([weak = std::weak_ptr<ContainerStoragePort::Machines>(m_machines), plan = sheet->plan()] {
            if (auto machines = weak.lock()) machines->remove(plan);
        });
        sheet->setDismiss(std::move(dismiss));
        return ModelSheet::Content{sheet, sheet->heading()};
    };
    binding.closed = [shown] { shown->closePlan(); };
    m_sheet = new ModelSheet(std::move(host), std::move(binding), this);
    // Registered after m_sheet is set, because the callback uses it. The sync below picks up a
    // plan that was already there.
    m_observation = m_machines->observeChanges([this] { m_sheet->schedule(); });
    m_sheet->sync();
}

VirtualMachineRemovalReviewBinding::VirtualMachineRemovalReviewBinding(
    std::shared_ptr<VirtualMachineStorageModel> model, std::string home, ModelSheet::HostFinder host, QObject* parent)
    : VirtualMachineRemovalReviewBinding(std::make_shared<ContainerStorageModelAdapter::Machines>(std::move(model)),
                                         std::move(home), std::move(host), parent) {}

// Ended first, as the callback uses m_sheet, which goes later with the child objects.
VirtualMachineRemovalReviewBinding::~VirtualMachineRemovalReviewBinding() { m_observation.end(); }

VirtualMachineRemovalReview* VirtualMachineRemovalReviewBinding::sheet() const {
    return static_cast<VirtualMachineRemovalReview*>(m_sheet->content());
}

}  // namespace dravik
