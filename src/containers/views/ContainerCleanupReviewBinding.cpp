#include "containers/views/ContainerCleanupReviewBinding.h"

#include "containers/ContainerStorageModel.h"
#include "containers/views/ContainerCleanupReview.h"

namespace dravik {

ContainerCleanupReviewBinding::ContainerCleanupReviewBinding(std::shared_ptr<ContainerStorageModel> model,
                                                             ModelSheet::HostFinder host, QObject* parent)
    : QObject(parent), m_model(std::move(model)) {
    ContainerStorageModel* const shown = m_model.get();  // the binding keeps the model
    ModelSheet::Binding binding;
    binding.shown = [shown]() -> std::optional<std::string> {
        const auto& plan = shown->activity().plan().value();
        if (!plan) return std::nullopt;
        return plan->id().string();
    };
    binding.make = [this, shown](std::function<void()> dismiss) {
        const ContainerCleanupPlan& plan = *shown->activity().plan().value();
        auto* sheet = new ContainerCleanupReview(plan, shown->analysis().startedOrbStack().value(),
                                                 shown->activity().work()->has_value());
        // A click, on the main thread: the sheet may outlive the model it confirms for.
        sheet->setConfirm([weak = std::weak_ptr<ContainerStorageModel>(m_model), plan] {
            if (auto model = weak.lock()) model->cleanupJob().execute(plan);
        });
        sheet->setDismiss(std::move(dismiss));
        connect(sheet, &ContainerCleanupReview::preferredSizeChanged, m_sheet, &ModelSheet::fit);
        return ModelSheet::Content{sheet, sheet->heading()};
    };
    binding.refresh = [shown](QWidget* sheet) {
        static_cast<ContainerCleanupReview*>(sheet)->setModelState(shown->analysis().startedOrbStack().value(),
                                                                  shown->activity().work()->has_value());
    };
    binding.closed = [shown] { shown->activity().closePlan(); };
    m_sheet = new ModelSheet(std::move(host), std::move(binding), this);
    m_observations.push_back(m_model->activity().plan().observe([this](const auto&) { m_sheet->schedule(); }));
    m_observations.push_back(m_model->activity().work().observe([this](const auto&) { m_sheet->schedule(); }));
    m_observations.push_back(m_model->analysis().startedOrbStack().observe([this](const auto&) { m_sheet->schedule(); }));
    m_sheet->sync();
}

ContainerCleanupReviewBinding::~ContainerCleanupReviewBinding() { m_observations.clear(); }

ContainerCleanupReview* ContainerCleanupReviewBinding::sheet() const {
    return static_cast<ContainerCleanupReview*>(m_sheet->content());
}

}  // namespace dravik
