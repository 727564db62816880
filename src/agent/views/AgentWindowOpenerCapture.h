#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string_view>

namespace dravik {

class AgentBridge;

// Sits on the main window's root view and, each time the root is shown,
// hands the bridge the action that opens the main window again, so a review
// an agent opens can bring the window back after the person closed it.
// Invisible: it draws nothing and takes no room.
//
// Threads: main thread only.
class AgentWindowOpenerCapture final : public QObject {
    Q_OBJECT
public:
    AgentWindowOpenerCapture(std::weak_ptr<AgentBridge> bridge, std::function<void(std::string_view)> opener,
                             QObject* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::weak_ptr<AgentBridge> m_bridge;
    std::function<void(std::string_view)> m_opener;
};

}  // namespace dravik
