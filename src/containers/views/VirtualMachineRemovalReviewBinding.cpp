#include "containers/views/VirtualMachineRemovalReviewBinding.h"

#include "containers/VirtualMachineStorageModel.h"
#include "containers/views/VirtualMachineRemovalReview.h"

namespace dravik {

VirtualMachineRemovalReviewBinding::VirtualMachineRemovalReviewBinding(
    std::shared_ptr<VirtualMachineStorageModel> model, std::string home, ModelSheet::HostFinder host, QObject* parent)
    : QObject(parent), m_model(std::move(model)) {
    VirtualMachineStorageModel* const shown = m_model.get();  // the binding keeps the model
    ModelSheet::Binding binding;
    binding.shown = [shown]() -> std::optional<std::string> {
        const auto& plan = shown->plan().value();
        if (!plan) return std::nullopt;
        return plan->id.string();
    };
    binding.make = [this, shown, home](std::function<void()> dismiss) {
        auto* sheet = new VirtualMachineRemovalReview(*shown->plan().value(), home);
        // A click, on the main thread: the sheet may outlive the model it confirms for.
        sheet->setConfirm([weak = std::weak_ptr<VirtualMachineStorageModel>(m_model), plan = sheet->plan()] {
            if (auto model = weak.lock()) model->remove(plan);
        });
        sheet->setDismiss(std::move(dismiss));
        return ModelSheet::Content{sheet, sheet->heading()};
    };
    binding.closed = [shown] { shown->setPlan(std::nullopt); };
    m_sheet = new ModelSheet(std::move(host), std::move(binding), this);
    m_observation = m_model->updates().observe([this](const auto&) { m_sheet->schedule(); });
    m_sheet->sync();
}

VirtualMachineRemovalReviewBinding::~VirtualMachineRemovalReviewBinding() { m_observation.end(); }

VirtualMachineRemovalReview* VirtualMachineRemovalReviewBinding::sheet() const {
    return static_cast<VirtualMachineRemovalReview*>(m_sheet->content());
}

}  // namespace dravik
