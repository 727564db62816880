#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "design/TXType.h"

namespace dravik {

class AlertPresenting;
class Clock;
class OpenPanel;
class SheetHost;
class UpdateChecker;
class Workspace;

// What the Settings page shows beside the model: the update checker and
// the widgets of other areas, handed in as factories by the composition
// root, and the program's own facts. Everything may be left out; what it
// feeds is then missing or disabled.
struct SettingsServices {
    std::shared_ptr<UpdateChecker> updates;  // none: no update rows
    // The update server's name; none: no update feed is set up.
    std::optional<std::string> updateServer;
    // The "Open at login" row, in the given title and detail fonts; none: no row.
    std::function<QWidget*(QWidget* parent, const FontSpec& titleFont, const FontSpec& detailFont)> openAtLoginRow;
    // A new Agents pane each time the pane shows; none: the pane is empty.
    std::function<QWidget*(QWidget* parent)> agentSettings;
    // Opens the maker's pages; the system's when null.
    std::shared_ptr<Workspace> workspace;
    // What the last update check is told from; the system's when null.
    std::shared_ptr<Clock> clock;
    // The program's own version and build, and the maker's pages (none when the
    // build names no web site).
    std::optional<std::string> bundleShortVersion;
    std::optional<std::string> bundleBuildVersion;
    std::optional<std::string> releaseNotesURL;
    std::optional<std::string> supportURL;
    // The confirmations, the exclusions sheet and its pickers; the window's
    // alerts, the window's sheet layer and the system's dialog when left out.
    std::shared_ptr<AlertPresenting> alerts;
    SheetHost* sheetHost = nullptr;
    std::shared_ptr<OpenPanel> openPanel;
};

}  // namespace dravik
