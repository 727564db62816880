/*
 * Joins the model, the port and the page's state for the widgets: observe() reports changes,
 * present() reads the values afresh and perform() acts on them. perform() can also change m_state,
 * which publishes nothing.
 */
#include "compression/CompressPageController.h"

#include "compression/CompressPort.h"
#include "compression/CompressionModel.h"
#include "core/ObserveEach.h"

namespace dravik {

CompressPageController::CompressPageController(std::shared_ptr<CompressionModel> model, std::shared_ptr<CompressPort> port)
    : m_model(std::move(model)), m_port(std::move(port)) {}

std::vector<Observation> CompressPageController::observe(const std::function<void()>& changed) const {
    const CompressionModel& m = *m_model;
    std::vector<Observation> out;
    // Lists the observable values CompressPageInputs::read() takes from the model; one read there
    // but not listed here would leave the page showing an old value.
    out.push_back(observeEach(changed, m.estimate(), m.phase(), m.running(), m.review(), m.latestResult(), m.error(),
                              m.compressedFolders(), m.keptCopies(), m.fullDiskAccess()));
    out.push_back(m_port->observeChanges(changed));
    return out;
}

CompressPagePresentation CompressPageController::present() const {
    return dravik::present(CompressPageInputs::read(*m_model, *m_port, m_state));
}

void CompressPageController::perform(const CompressPageAction& action, Workspace& workspace) {
    dravik::perform(action, *m_model, *m_port, workspace, m_state);
}

void CompressPageController::shown() { m_model->refreshAccessForSavedEstimate(); }

}  // namespace dravik
