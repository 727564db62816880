#pragma once

// What the Compress page holds of its two models: what it watches, the
// presentation it draws and the actions its controls run, with the page's
// own state. The page's widgets hold this and neither model.
//
// Threads: main thread only. Both models outlive it.

#include <functional>
#include <memory>

#include "compression/CompressPageAction.h"
#include "compression/CompressPagePresentation.h"
#include "core/Observable.h"

namespace dravik {

class CompressionModel;
class CompressPort;
class Workspace;

class CompressPageController {
public:
    CompressPageController(std::shared_ptr<CompressionModel> model, std::shared_ptr<CompressPort> port);

    // `changed` runs after each publication of anything the page shows.
    [[nodiscard]] std::vector<Observation> observe(const std::function<void()>& changed) const;
    CompressPagePresentation present() const;
    // Carries out a control's action (see perform()).
    void perform(const CompressPageAction& action, Workspace& workspace);
    // The page came on screen: the access of a saved estimate is checked again.
    void shown();

    const CompressPageState& state() const { return m_state; }

private:
    std::shared_ptr<CompressionModel> m_model;
    std::shared_ptr<CompressPort> m_port;
    CompressPageState m_state;
};

}  // namespace dravik
