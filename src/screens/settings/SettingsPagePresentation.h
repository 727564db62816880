#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "core/AppPreferences.h"
#include "design/TXColor.h"
#include "settings/SettingsPane.h"

namespace dravik {

// One of the About card's link buttons: enabled only when there is
// somewhere to go.
struct SettingsLinkPresentation {
    std::string title;
    bool enabled = false;
    std::optional<std::string> url;  // none: the action is the model's own (the privacy notice)
};

// The General pane: the App, Current disk and About Dravik cards.
struct GeneralPanePresentation {
    struct Choice {
        AppearancePreference value;
        std::string title;
    };
    // A card's title and symbol.
    struct Card {
        std::string title;
        std::string symbol;
    };

    Card app;
    std::string appearanceTitle;  // the colour theme's row
    std::string appearanceAccessibilityName;
    std::vector<Choice> appearanceChoices;  // System, Light, Dark
    std::size_t selectedAppearance = 0;

    std::string currentDiskTitle;
    std::string currentDiskSymbol;
    std::string refreshTitle;
    std::string volumeName;  // one line
    std::string currentVolumeDetail;
    std::string accessTitle;
    std::string accessDetail;
    std::string accessSymbol;
    TXColor accessColor = TXColor::secondary;

    Card about;
    std::string versionTitle;
    SettingsLinkPresentation privacy;
    SettingsLinkPresentation releaseNotes;
    SettingsLinkPresentation support;
};

struct SettingsPageInputs {
    StorageVolume volume;
    AppearancePreference appearance = AppearancePreference::system;
    SettingsPane pane = SettingsPane::general;
    // The update checker's running version, and the program's own two.
    std::optional<std::string> checkerVersion;
    std::optional<std::string> bundleShortVersion;
    std::optional<std::string> bundleBuildVersion;
    // The maker's pages; none when the build names no web site.
    std::optional<std::string> releaseNotesURL;
    std::optional<std::string> supportURL;
};

// The Settings page: its header, the pane picker and the General pane.
struct SettingsPagePresentation {
    struct PaneOption {
        SettingsPane pane;
        std::string title;
    };
    std::string title = "Settings";
    std::string pickerLabel = "Settings sections";
    std::vector<PaneOption> panes;  // General, Scanning, Agents, Local data
    SettingsPane selected = SettingsPane::general;
    GeneralPanePresentation general;

    static SettingsPagePresentation present(const SettingsPageInputs& inputs);
};

// "Disconnected", or "<free> available of <total>" in the shared byte format.
std::string currentVolumeDetail(const StorageVolume& volume);
std::string volumeAccessTitle(const StorageVolume& volume);
std::string volumeAccessDetail(const StorageVolume& volume);
// "Dravik · Development build" without a running version; the build number
// only when the program's own version is the checker's.
std::string appVersionDescription(const std::optional<std::string>& checkerVersion,
                                  const std::optional<std::string>& bundleShortVersion,
                                  const std::optional<std::string>& bundleBuildVersion);

}  // namespace dravik
