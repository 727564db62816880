#pragma once

#include <memory>
#include <utility>

#include "agent/AgentBridge.h"
#include "app/AppPorts.h"

namespace dravik {

// The shell's port onto the application's one agent bridge.
//
// Threads: main thread only.
class ApplicationAgentBridge final : public AgentBridging {
public:
    explicit ApplicationAgentBridge(std::shared_ptr<AgentBridge> bridge) : m_bridge(std::move(bridge)) {}

    void attach(const std::shared_ptr<TessikModel>& model) override { m_bridge->attach(model); }
    void applicationWillTerminate() override { m_bridge->withdrawPresence(); }

    const std::shared_ptr<AgentBridge>& bridge() const { return m_bridge; }

private:
    std::shared_ptr<AgentBridge> m_bridge;
};

}  // namespace dravik
