#pragma once

#include <QObject>

#include <memory>
#include <string>
#include <vector>

#include "containers/ContainerStoragePort.h"
#include "containers/views/ModelSheet.h"
#include "core/Observable.h"

namespace dravik {

class VirtualMachineRemovalReview;
class VirtualMachineStorageModel;

// Shows the machine model's removal under review while the model holds one:
// closed when the model lets go of it (an analysis, the removal's start),
// and the review dropped (`setPlan(nullopt)`) when the person closes it.
// A confirmation starts the removal. Every new sheet starts unacknowledged.
//
// Threads: main thread only. Keeps the port; its observation ends with it.
class VirtualMachineRemovalReviewBinding : public QObject {
    Q_OBJECT
public:
    // `home`: the person's home folder, standardized, for the paths shown.
    VirtualMachineRemovalReviewBinding(std::shared_ptr<ContainerStoragePort::Machines> machines, std::string home,
                                       ModelSheet::HostFinder host, QObject* parent = nullptr);
    // Over the machine model, through the page's port.
    VirtualMachineRemovalReviewBinding(std::shared_ptr<VirtualMachineStorageModel> model, std::string home,
                                       ModelSheet::HostFinder host, QObject* parent = nullptr);
    ~VirtualMachineRemovalReviewBinding() override;

    void sync() { m_sheet->sync(); }
    VirtualMachineRemovalReview* sheet() const;

private:
    std::shared_ptr<ContainerStoragePort::Machines> m_machines;
    ModelSheet* m_sheet;
    Observation m_observation;
};

}  // namespace dravik
