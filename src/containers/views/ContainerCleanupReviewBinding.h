#pragma once

#include <QObject>

#include <memory>
#include <vector>

#include "containers/views/ModelSheet.h"
#include "core/Observable.h"

namespace dravik {

class ContainerCleanupReview;
class ContainerStorageModel;
class ContainerStoragePort;

// Shows the container model's plan under review while the model holds one:
// presented when a plan is set, closed when the model clears it (the run
// started, a new analysis, another engine), and the plan cleared when the
// person closes the sheet. A confirmation runs the plan.
//
// Threads: main thread only. Keeps the port; its observations end with it.
class ContainerCleanupReviewBinding : public QObject {
    Q_OBJECT
public:
    ContainerCleanupReviewBinding(std::shared_ptr<ContainerStoragePort> port, ModelSheet::HostFinder host,
                                  QObject* parent = nullptr);
    // Over the model, through the page's port.
    ContainerCleanupReviewBinding(std::shared_ptr<ContainerStorageModel> model, ModelSheet::HostFinder host,
                                  QObject* parent = nullptr);
    ~ContainerCleanupReviewBinding() override;

    // Brings the sheet in line with the model now (a change does it on the
    // next turn of the event loop).
    void sync() { m_sheet->sync(); }
    ContainerCleanupReview* sheet() const;

private:
    std::shared_ptr<ContainerStoragePort> m_port;
    ModelSheet* m_sheet;
    std::vector<Observation> m_observations;
};

}  // namespace dravik
