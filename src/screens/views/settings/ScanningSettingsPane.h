#pragma once

// The Scanning pane of Settings: the scan button, the scope of the next
// cleanup scan (review switches, exclusions, remembered Keep choices) and
// what this system's folders let Dravik read. Lays out what
// ScanningPanePresentation decides; every control calls back into the page.
//
// Threads: main thread only.

#include <QWidget>

#include <functional>

#include "screens/settings/ScanningPanePresentation.h"

class QCheckBox;

namespace dravik {

class DesignLabel;
class SettingsRow;
class TessikButton;

namespace views {
class SettingsAccessButtons;
}

class ScanningSettingsPane : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> scan;
        std::function<void()> manageExclusions;
        std::function<void(bool)> setPersonalFolderReview;
        std::function<void(bool)> setTrashReview;
        std::function<void(bool)> setRememberKeepChoices;
        std::function<void()> openFilesAndFolders;
        std::function<void()> openFullDiskAccess;
    };

    ScanningSettingsPane(Actions actions, const ScanningPanePresentation& p, QWidget* parent = nullptr);

    void present(const ScanningPanePresentation& p);

    TessikButton* scanButton() const { return m_scan; }
    SettingsRow* personalRow() const { return m_personalRow; }
    QCheckBox* personalSwitch() const { return m_personal; }
    SettingsRow* trashRow() const { return m_trashRow; }
    QCheckBox* trashSwitch() const { return m_trash; }
    SettingsRow* exclusionsRow() const { return m_exclusionsRow; }
    TessikButton* manageButton() const { return m_manage; }
    SettingsRow* rememberRow() const { return m_rememberRow; }
    QCheckBox* rememberSwitch() const { return m_remember; }
    DesignLabel* permissionText() const { return m_permission; }
    TessikButton* filesAndFoldersButton() const { return m_filesAndFolders; }
    TessikButton* fullDiskAccessButton() const { return m_fullDiskAccess; }
    // Whether the two access buttons are stacked at the pane's width.
    bool accessButtonsStacked() const;

private:
    Actions m_actions;

    DesignLabel* m_intro;
    TessikButton* m_scan;
    SettingsRow* m_personalRow;
    QCheckBox* m_personal;
    SettingsRow* m_trashRow;
    QCheckBox* m_trash;
    SettingsRow* m_exclusionsRow;
    TessikButton* m_manage;
    SettingsRow* m_rememberRow;
    QCheckBox* m_remember;
    DesignLabel* m_permission;
    views::SettingsAccessButtons* m_accessButtons;
    TessikButton* m_filesAndFolders;
    TessikButton* m_fullDiskAccess;
};

}  // namespace dravik
