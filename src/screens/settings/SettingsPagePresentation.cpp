/*
 * Turns plain inputs into the finished texts, symbols and colours of the Settings page, without
 * touching the model. The free functions word the disk and version lines, and present calls them
 * while filling in the cards. Throughout, a disconnected disk is tested first, so its other fields
 * cannot affect what is shown.
 */
#include "screens/settings/SettingsPagePresentation.h"

#include "core/SharedFormatters.h"
#include "core/TextRules.h"
#include "core/json/EnumTraits.h"

namespace dravik {

std::string currentVolumeDetail(const StorageVolume& volume) {
    if (!volume.isConnected) return "Disconnected";
    SharedFormatters& formatters = SharedFormatters::shared();
    return formatters.bytes(volume.available) + " available of " + formatters.bytes(volume.total);
}

std::string volumeAccessTitle(const StorageVolume& volume) {
    if (!volume.isConnected) return "Reconnect this disk to continue";
    return volume.isWritable ? "Writable disk" : "Read-only disk";
}

std::string volumeAccessDetail(const StorageVolume& volume) {
    if (!volume.isConnected) return "Then refresh disks. Records are kept.";
    return volume.isWritable ? "Cleanup always waits for your approval" : "Dravik can look but not remove or restore";
}

// With checker "2.1", short version "2.1" and build "340" the result is "Dravik 2.1 (340)". With
// short version "2.0", or none, it is "Dravik 2.1", since an empty optional never equals a filled
// one.
std::string appVersionDescription(const std::optional<std::string>& checkerVersion,
                                  const std::optional<std::string>& bundleShortVersion,
                                  const std::optional<std::string>& bundleBuildVersion) {
    if (!checkerVersion) return "Dravik · Development build";
    std::string out = "Dravik " + *checkerVersion;
    if (bundleShortVersion == checkerVersion && bundleBuildVersion) out += " (" + *bundleBuildVersion + ")";
    return out;
}

SettingsPagePresentation SettingsPagePresentation::present(const SettingsPageInputs& in) {
    SettingsPagePresentation p;
    // Pane titles are the enum's raw names unchanged, in table order, so renaming a raw value also
    // renames the picker entry.
    for (const auto& [pane, raw] : json::EnumTraits<SettingsPane>::cases) p.panes.push_back({pane, std::string(raw)});
    p.selected = in.pane;

    GeneralPanePresentation& g = p.general;
    g.app = {"App", "macwindow"};
    g.appearanceTitle = "Color theme";
    g.appearanceAccessibilityName = "Appearance";
    for (const auto& [value, raw] : json::EnumTraits<AppearancePreference>::cases) {
        // Taken before the push, so the size is the index the choice is about to get: a match on
        // the third case finds two entries and stores 2. Without a match it stays 0.
        if (value == in.appearance) g.selectedAppearance = g.appearanceChoices.size();
        g.appearanceChoices.push_back({value, capitalizedFirst(raw)});
    }

    const StorageVolume& v = in.volume;
    g.currentDiskTitle = "Current disk";
    g.refreshTitle = "Refresh disks";
    if (!v.isConnected)
        g.currentDiskSymbol = "externaldrive.badge.xmark";
    else
        g.currentDiskSymbol = v.isStartup || v.isInternal ? "internaldrive" : "externaldrive";
    g.volumeName = oneLine(v.name);
    g.currentVolumeDetail = currentVolumeDetail(v);
    g.accessTitle = volumeAccessTitle(v);
    g.accessDetail = volumeAccessDetail(v);
    if (!v.isConnected)
        g.accessSymbol = "externaldrive.badge.xmark";
    else
        g.accessSymbol = v.isWritable ? "checkmark.circle" : "lock";
    // Needs both flags, so a disconnected disk still marked writable keeps the secondary colour,
    // in step with its title.
    g.accessColor = v.isConnected && v.isWritable ? TXColor::accentDeep : TXColor::secondary;

    g.about = {"About Dravik", "info.circle"};
    g.versionTitle = appVersionDescription(in.checkerVersion, in.bundleShortVersion, in.bundleBuildVersion);
    g.privacy = {"View privacy notice", true, std::nullopt};
    // A missing URL leaves the button present but disabled.
    g.releaseNotes = {"Release notes", in.releaseNotesURL.has_value(), in.releaseNotesURL};
    g.support = {"Get support", in.supportURL.has_value(), in.supportURL};
    return p;
}

}  // namespace dravik
