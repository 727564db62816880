#pragma once

// The Agents pane of Settings: the access switch, one row per agent client
// with its state and its Connect or Disconnect button, what agents can do,
// and the server command for other MCP clients. It lays out what
// AgentSettingsPresentation decides and turns clicks into the pane's calls.
//
// Threads: main thread only. The pane's checks and changes run on tasks of
// their own and reach the view through the main executor.

#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "agent/AgentMailbox.h"
#include "agent/AgentSettingsPane.h"
#include "core/Observable.h"

class QAbstractButton;
class QCheckBox;
class QProgressBar;

namespace dravik {

class DesignLabel;
class SymbolGlyph;
class TessikButton;
class TessikLinkButton;

class AgentSettingsView : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<MainExecutor> mainExecutor;
        std::shared_ptr<Clock> clock;
        // The program to register; empty: the running executable (or the
        // fixed fall-back when that cannot be read).
        std::string executablePath;
        // The person's home folder; empty: Paths::home().
        std::string homeFolder;
        // The mailbox whose switch the pane shows; nothing: the standard one.
        std::optional<AgentMailbox> mailbox;
        // The agent bridge's mailbox check; empty: the shared bridge's drain().
        std::function<void()> drainBridge;
        // The shell for the clients' commands; nothing: the login shell.
        std::optional<AgentShell> shell;
    };

    explicit AgentSettingsView(Dependencies dependencies, QWidget* parent = nullptr);
    ~AgentSettingsView() override;

    AgentSettingsPane& pane() const { return *m_pane; }
    // The widgets of one client's row, for tests.
    QAbstractButton* actionButton(AgentClient client) const;
    QCheckBox* accessSwitch() const { return m_switch; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct ClientWidgets {
        DesignLabel* status = nullptr;
        SymbolGlyph* statusSymbol = nullptr;
        QProgressBar* progress = nullptr;
        TessikLinkButton* disconnect = nullptr;
        TessikButton* connect = nullptr;
    };
    QWidget* buildAgentsCard();
    QWidget* buildCapabilitiesCard();
    QWidget* buildOtherAgentsCard();
    QWidget* buildClientRow(AgentClient client);
    void apply();

    std::shared_ptr<AgentSettingsPane> m_pane;
    QCheckBox* m_switch = nullptr;
    DesignLabel* m_allowDetail = nullptr;
    DesignLabel* m_feedback = nullptr;
    TessikButton* m_copy = nullptr;
    std::map<AgentClient, ClientWidgets> m_clients;
    Observation m_observation;
};

}  // namespace dravik
