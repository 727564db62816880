#include "containers/views/ContainerCleanupReviewBinding.h"

#include <QTimer>

#include "containers/ContainerStorageModel.h"
#include "containers/views/ContainerCleanupReview.h"
#include "design/views/SheetHost.h"

namespace dravik {

ContainerCleanupReviewBinding::ContainerCleanupReviewBinding(std::shared_ptr<ContainerStorageModel> model,
                                                             HostFinder host, QObject* parent)
    : QObject(parent), m_model(std::move(model)), m_host(std::move(host)) {
    m_observations.push_back(m_model->plan().observe([this](const auto&) { schedule(); }));
    m_observations.push_back(m_model->work().observe([this](const auto&) { schedule(); }));
    m_observations.push_back(m_model->startedOrbStack().observe([this](const auto&) { schedule(); }));
    sync();
}

ContainerCleanupReviewBinding::~ContainerCleanupReviewBinding() {
    m_observations.clear();
    if (m_shownIn && m_sheetID) m_shownIn->dismiss(*m_sheetID);
}

void ContainerCleanupReviewBinding::schedule() {
    if (m_scheduled) return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        sync();
    });
}

void ContainerCleanupReviewBinding::close() {
    if (m_shownIn && m_sheetID) m_shownIn->dismiss(*m_sheetID);
    m_sheet = nullptr;
    m_sheetID.reset();
    m_shownIn = nullptr;
}

void ContainerCleanupReviewBinding::sync() {
    const auto& plan = m_model->plan().value();
    const bool stopsOrbStack = m_model->startedOrbStack().value();
    const bool working = m_model->work().value().has_value();
    if (m_sheet && plan && m_sheet->plan().id() == plan->id()) {
        m_sheet->setModelState(stopsOrbStack, working);
        return;
    }
    if (m_sheet || m_sheetID) close();
    if (!plan) return;
    SheetHost* host = m_host ? m_host() : nullptr;
    if (!host) return;  // no window yet: the next change tries again

    auto* sheet = new ContainerCleanupReview(*plan, stopsOrbStack, working);
    const std::weak_ptr<ContainerStorageModel> weak = m_model;
    sheet->setConfirm([weak, plan = *plan] {
        if (auto model = weak.lock()) model->execute(plan);
    });
    // The sheet's own buttons must not delete it under their click.
    sheet->setDismiss([this] {
        QTimer::singleShot(0, this, [this] {
            close();
            m_model->closePlan();
        });
    });
    SheetHost::Sheet entry;
    entry.content = sheet;
    entry.size = sheet->sizeHint();
    entry.priority = SheetHost::Priority::page;
    entry.heading = sheet->heading();
    entry.escapeDismisses = [] { return true; };
    entry.dismissed = [this] {
        m_sheet = nullptr;
        m_sheetID.reset();
        m_shownIn = nullptr;
        m_model->closePlan();
    };
    m_sheet = sheet;
    m_shownIn = host;
    m_sheetID = host->present(std::move(entry));
    connect(sheet, &ContainerCleanupReview::preferredSizeChanged, this, [this] {
        if (m_shownIn && m_sheetID && m_sheet) m_shownIn->resizeSheet(*m_sheetID, m_sheet->sizeHint());
    });
}

}  // namespace dravik
