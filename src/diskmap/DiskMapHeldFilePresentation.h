#pragma once

#include <optional>
#include <string>

#include "design/TXColor.h"
#include "devtools/HeldFile.h"
#include "devtools/HeldFileStatus.h"
#include "devtools/ProtectedSpaceStatus.h"
#include "diskmap/DiskMapBrowserColumnPresentation.h"
#include "diskmap/DiskMapNode.h"

namespace dravik {

// The prompt a browser column shows for a file an app still holds open.
struct DiskMapHeldFilePromptPresentation {
    // What the action area holds.
    enum class Action { quit, quitting, forceQuit, nothing };

    std::string symbol;
    std::string title;
    std::string detail;
    Action action = Action::nothing;
    std::string buttonTitle;  // quit, forceQuit
    std::string buttonHelp;   // quit
    std::string progressText;  // quitting
};

DiskMapHeldFilePromptPresentation presentHeldFilePrompt(const HeldFile& file, const DiskMapNode& node,
                                                        HeldFileStatus status);
// The Force Quit confirmation; its destructive button quits by force.
DiskMapAlertTexts forceQuitAlert(const HeldFile& file);

// The measure button of the protected-space panel.
struct DiskMapMeasureButtonPresentation {
    bool isMeasuring = false;  // a small progress indicator and `progressText`, no button
    std::string progressText;
    std::string title;
    bool isPrimary = true;  // else secondary at the small control size
    std::string help;
};

DiskMapMeasureButtonPresentation measureButton(const std::string& title, bool isPrimary,
                                               ProtectedSpaceStatus status);

// The small measure-again button of a measured residual column's header.
struct DiskMapMeasureAgainPresentation {
    bool isMeasuring = false;  // a small progress indicator with `help`
    std::string symbol;
    TXColor color = TXColor::secondary;
    std::string help;
    std::string accessibilityLabel;
};

DiskMapMeasureAgainPresentation measureAgainButton(ProtectedSpaceStatus status);

}  // namespace dravik
