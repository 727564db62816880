#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/Observable.h"

namespace dravik {

class ContainerCleanupReview;
class ContainerStorageModel;
class SheetHost;

// Shows the container model's plan under review in a sheet while the model
// holds one: presented when a plan is set, closed when the model clears it
// (the run started, a new analysis, another engine), and the model's plan
// cleared when the person closes the sheet. A confirmation runs the plan.
//
// Threads: main thread only. The model outlives nothing here: the binding
// keeps it, and ends its observations when destroyed.
class ContainerCleanupReviewBinding : public QObject {
    Q_OBJECT
public:
    using HostFinder = std::function<SheetHost*()>;

    ContainerCleanupReviewBinding(std::shared_ptr<ContainerStorageModel> model, HostFinder host,
                                  QObject* parent = nullptr);
    ~ContainerCleanupReviewBinding() override;

    // Brings the sheet in line with the model now (a change does it on the
    // next turn of the event loop).
    void sync();
    ContainerCleanupReview* sheet() const { return m_sheet; }

private:
    void schedule();
    void close();

    std::shared_ptr<ContainerStorageModel> m_model;
    HostFinder m_host;
    QPointer<ContainerCleanupReview> m_sheet;
    std::optional<int> m_sheetID;
    QPointer<SheetHost> m_shownIn;
    bool m_scheduled = false;
    std::vector<Observation> m_observations;
};

}  // namespace dravik
