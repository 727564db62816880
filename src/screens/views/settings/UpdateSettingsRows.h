#pragma once

// The update rows of the About card: the version with its status and
// "Check for Updates…", the newest release known (also after its notice was
// closed) with "Update" and "What’s new", a divider, and the automatic-check
// switch. Reads only the update checker and calls its operations; keeps no
// state of its own.
//
// Threads: main thread only, like the checker.

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "screens/settings/UpdateRowsPresentation.h"

class QCheckBox;

namespace dravik {

class Clock;
class DesignLabel;
class SettingsRow;
class TessikButton;
class TessikLinkButton;
class UpdateChecker;

class UpdateSettingsRows : public QWidget {
    Q_OBJECT
public:
    // `server`: the update server's name; none when no feed is set up.
    // `clock`: the time the last check is told from; the system's when null.
    UpdateSettingsRows(std::shared_ptr<UpdateChecker> updates, const QString& versionTitle,
                       std::optional<std::string> server, std::shared_ptr<Clock> clock, QWidget* parent = nullptr);
    ~UpdateSettingsRows() override;

    void setVersionTitle(const QString& title);
    const UpdateRowsPresentation& presentation() const { return m_presentation; }

    SettingsRow* versionRow() const { return m_versionRow; }
    TessikButton* checkButton() const { return m_check; }
    QWidget* releaseBlock() const { return m_release; }
    TessikButton* updateButton() const { return m_update; }
    TessikLinkButton* whatsNewButton() const { return m_whatsNew; }
    SettingsRow* automaticRow() const { return m_automaticRow; }
    QCheckBox* automaticSwitch() const { return m_automatic; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void present();

    std::shared_ptr<UpdateChecker> m_updates;
    std::optional<std::string> m_server;
    std::shared_ptr<Clock> m_clock;
    UpdateRowsPresentation m_presentation;
    std::vector<Observation> m_observations;

    SettingsRow* m_versionRow;
    TessikButton* m_check;
    QWidget* m_release;
    DesignLabel* m_releaseText;
    TessikButton* m_update;
    TessikLinkButton* m_whatsNew;
    SettingsRow* m_automaticRow;
    QCheckBox* m_automatic;
};

}  // namespace dravik
