/*
 * Ties the review sheet to the cleanup plan held by a storage port. The constructor gives a
 * ModelSheet functions that read the port to identify, make, refresh and close the sheet. Notices
 * from the port schedule that ModelSheet, and a confirming press goes back to the port as
 * executeCleanup().
 */
#include "containers/views/ContainerCleanupReviewBinding.h"

#include "containers/ContainerStorageModelAdapter.h"
#include "containers/views/ContainerCleanupReview.h"

namespace dravik {

ContainerCleanupReviewBinding::ContainerCleanupReviewBinding(std::shared_ptr<ContainerStoragePort> port,
                                                             ModelSheet::HostFinder host, QObject* parent)
    : QObject(parent), m_port(std::move(port)) {
    ContainerStoragePort* const shown = m_port.get();  // the binding keeps the port
    ModelSheet::Binding binding;
    binding.shown = [shown]() -> std::optional<std::string> {
        const auto& plan = shown->cleanupPlan();
        if (!plan) return std::nullopt;
        return plan->id().string();
    };
    binding.make = [this, shown](std::function<void()> dismiss) {
        // Needs a plan at the port, so this may run only while shown yields an id.
        const ContainerCleanupPlan& plan = *shown->cleanupPlan();
        auto* sheet = new ContainerCleanupReview(plan, shown->startedOrbStack(), shown->working());
        // A click, on the main thread: the sheet may outlive the port it confirms for.
        sheet->setConfirm([weak = std::weak_ptr<ContainerStoragePort>(m_port), plan] {
            // The plan was copied into the callback, so what runs is the plan the sheet showed,
            // even if the port holds another by now.
            if (auto port = weak.lock()) port->executeCleanup(plan);
        });
        sheet->setDismiss(std::move(dismiss));
        // m_sheet is read when this function runs, so it must not run before the assignment below.
        connect(sheet, &ContainerCleanupReview::preferredSizeChanged, m_sheet, &ModelSheet::fit);
        return ModelSheet::Content{sheet, sheet->heading()};
    };
    binding.refresh = [shown](QWidget* sheet) {
        static_cast<ContainerCleanupReview*>(sheet)->setModelState(shown->startedOrbStack(), shown->working());
    };
    binding.closed = [shown] { shown->closeCleanupPlan(); };
    m_sheet = new ModelSheet(std::move(host), std::move(binding), this);
    // Registered after m_sheet is set, because the callback uses it.
    m_observations = m_port->observeCleanupReview([this] { m_sheet->schedule(); });
    // Covers a plan that was there before the observation began.
    m_sheet->sync();
}

ContainerCleanupReviewBinding::ContainerCleanupReviewBinding(std::shared_ptr<ContainerStorageModel> model,
                                                             ModelSheet::HostFinder host, QObject* parent)
    : ContainerCleanupReviewBinding(std::make_shared<ContainerStorageModelAdapter>(std::move(model)), std::move(host),
                                    parent) {}

// The callback holds this, so the observations go before the members do.
ContainerCleanupReviewBinding::~ContainerCleanupReviewBinding() { m_observations.clear(); }

ContainerCleanupReview* ContainerCleanupReviewBinding::sheet() const {
    // The cast holds because make creates no other type of sheet; null stays null.
    return static_cast<ContainerCleanupReview*>(m_sheet->content());
}

}  // namespace dravik
