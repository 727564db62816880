#pragma once

// Connects the process-wide services to the central model whenever the main
// window or the menu-bar menu comes on screen, so that a start without a
// window works too. Every step is a plain assignment or safe to repeat.
//
// Threads: main thread only.

#include <functional>
#include <memory>

#include "app/AppPorts.h"
#include "app/DravikAppDelegate.h"
#include "maintain/MaintainClickTarget.h"
#include "maintain/MaintainNotificationClicks.h"
#include "platform/MainExecutor.h"

namespace dravik {

class ProcessServices {
public:
    struct Dependencies {
        DravikAppDelegate* delegate = nullptr;  // not owned; outlives the services
        MaintainNotificationClicks* clicks = nullptr;  // not owned; the process-wide handler
        std::shared_ptr<MainExecutor> mainExecutor;
        std::shared_ptr<AgentBridging> agentBridge;
        std::shared_ptr<DriveHealthMonitoring> driveHealth;
        std::shared_ptr<StoryMapStarting> storyMaps;
        // What a Maintain notification click asks of the model.
        std::function<std::shared_ptr<MaintainClickTarget>(const std::shared_ptr<TessikModel>&)> clickTarget;
        // Asks the application to quit (through the quit coordinator).
        std::function<void()> terminate;
    };

    // Throws std::invalid_argument when a dependency is missing.
    explicit ProcessServices(Dependencies dependencies);

    // The main window's wiring: the menu's steps, then the delegate's
    // windowAppeared() after the current pass of the event loop.
    void windowAppeared(const std::shared_ptr<TessikModel>& model);
    // The menu-bar menu's wiring, also run once at launch.
    void menuAppeared(const std::shared_ptr<TessikModel>& model);
    // The quit path's last word to the services, before the model goes.
    void willTerminate();

private:
    Dependencies m_deps;
    // Posted steps run only while the services exist.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<MaintainClickTarget> m_clickTarget;  // the clicks hold it weakly
    std::weak_ptr<TessikModel> m_clickTargetModel;
};

}  // namespace dravik
