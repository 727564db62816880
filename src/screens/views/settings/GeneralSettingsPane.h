#pragma once

// The General pane of Settings: the App card (colour theme, open at login),
// the Current disk card and the About Dravik card (update rows and the
// three links). Lays out what GeneralPanePresentation decides; every
// control calls back into the page.
//
// Threads: main thread only.

#include <QWidget>

#include <functional>
#include <string>

#include "screens/settings/SettingsPagePresentation.h"
#include "screens/views/settings/SettingsServices.h"

class QComboBox;

namespace dravik {

class SettingsCard;
class SettingsRow;
class SymbolGlyph;
class TessikButton;
class TessikLinkButton;
class UpdateSettingsRows;

class GeneralSettingsPane : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(AppearancePreference)> setAppearance;
        std::function<void()> refreshDisks;
        std::function<void()> openPrivacyNotice;
        std::function<void(const std::string& url)> open;
    };

    GeneralSettingsPane(Actions actions, const SettingsServices& services, const GeneralPanePresentation& p,
                        QWidget* parent = nullptr);

    void present(const GeneralPanePresentation& p);

    QComboBox* appearancePicker() const { return m_appearance; }
    QWidget* openAtLoginRow() const { return m_login; }
    SettingsCard* currentDiskCard() const { return m_diskCard; }
    SettingsRow* volumeRow() const { return m_volumeRow; }
    TessikButton* refreshButton() const { return m_refresh; }
    SettingsRow* accessRow() const { return m_accessRow; }
    SymbolGlyph* accessSymbol() const { return m_accessSymbol; }
    UpdateSettingsRows* updateRows() const { return m_updates; }
    TessikLinkButton* privacyButton() const { return m_privacy; }
    TessikLinkButton* releaseNotesButton() const { return m_releaseNotes; }
    TessikLinkButton* supportButton() const { return m_support; }

private:
    Actions m_actions;
    GeneralPanePresentation m_shown;

    QComboBox* m_appearance;
    QWidget* m_login = nullptr;
    SettingsCard* m_diskCard;
    SettingsRow* m_volumeRow;
    TessikButton* m_refresh;
    SettingsRow* m_accessRow;
    SymbolGlyph* m_accessSymbol;
    UpdateSettingsRows* m_updates = nullptr;
    TessikLinkButton* m_privacy;
    TessikLinkButton* m_releaseNotes;
    TessikLinkButton* m_support;
};

}  // namespace dravik
