/*
 * Turns the state of a held file or of a protected-space measurement into the texts, symbols and
 * actions that the map's browser shows. Each function builds its result afresh from its arguments
 * and keeps no state, so a status change shows only after calling it again. Fields that do not
 * apply to a status keep their defaults, and the action or measuring flag tells which ones to
 * read.
 */
#include "diskmap/DiskMapHeldFilePresentation.h"

#include "core/SharedFormatters.h"

namespace dravik {

DiskMapHeldFilePromptPresentation presentHeldFilePrompt(const HeldFile& file, const DiskMapNode& node,
                                                        HeldFileStatus status) {
    using Action = DiskMapHeldFilePromptPresentation::Action;
    const std::string summary = file.holderSummary();
    // The size is the map node's, so the prompt promises the same number of bytes as the map holds
    // for it.
    const std::string size = SharedFormatters::shared().bytes(node.size);
    DiskMapHeldFilePromptPresentation p;
    switch (status) {
        // Both states share symbol, title and detail, so the prompt's text stays put when quitting
        // starts and only its action area changes.
        case HeldFileStatus::idle:
        case HeldFileStatus::quitting:
            p.symbol = "hourglass";
            p.title = "Still open in " + summary;
            p.detail = "You deleted this file. Quitting " + summary + " frees " + size + ".";
            if (status == HeldFileStatus::idle) {
                p.action = Action::quit;
                p.buttonTitle = "Quit " + summary;
                p.buttonHelp = "Asks " + summary + " to quit, as ⌘Q does, so it can save first";
            } else {
                p.action = Action::quitting;
                p.progressText = "Quitting…";
            }
            break;
        // The app is still running after a quit request, so the prompt now offers force;
        // `buttonHelp` stays empty here.
        case HeldFileStatus::stillOpen:
            p.symbol = "exclamationmark.triangle";
            p.title = summary + " won’t quit";
            p.detail = "Force quitting it frees " + size + ".";
            p.action = Action::forceQuit;
            p.buttonTitle = "Force Quit…";
            break;
        // No button is offered in this state: the text points to a restart instead.
        case HeldFileStatus::cantQuit:
            p.symbol = "exclamationmark.triangle";
            p.title = "Couldn’t quit " + summary;
            p.detail = "Restarting your computer frees " + size + ".";
            p.action = Action::nothing;
            break;
    }
    return p;
}

DiskMapAlertTexts forceQuitAlert(const HeldFile& file) {
    const std::string summary = file.holderSummary();
    return {"Force quit " + summary + "?", "Unsaved changes in " + summary + " will be lost.", "Cancel",
            "Force Quit"};
}

DiskMapMeasureButtonPresentation measureButton(const std::string& title, bool isPrimary,
                                               ProtectedSpaceStatus status) {
    DiskMapMeasureButtonPresentation p;
    // Returns before the title, help and `isPrimary` are set; while measuring, `isPrimary`
    // therefore keeps its default of true whatever the caller passed.
    if (status == ProtectedSpaceStatus::measuring) {
        p.isMeasuring = true;
        p.progressText = "Measuring…";
        return p;
    }
    // After a failure the caller's title gives way to the retry text, while the caller's
    // `isPrimary` still applies.
    p.title = status == ProtectedSpaceStatus::failed ? "Try Again…" : title;
    p.isPrimary = isPrimary;
    p.help = "Enter your admin password to see what fills this space. Dravik only reads folder sizes.";
    return p;
}

DiskMapMeasureAgainPresentation measureAgainButton(ProtectedSpaceStatus status) {
    DiskMapMeasureAgainPresentation p;
    // There is no default case, so a status added later would return an empty presentation until
    // it gets its own case. While measuring, only the flag and help are set, and the colour stays
    // at its default.
    switch (status) {
        case ProtectedSpaceStatus::measuring:
            p.isMeasuring = true;
            p.help = "Measuring…";
            break;
        case ProtectedSpaceStatus::idle:
            p.symbol = "arrow.clockwise";
            p.color = TXColor::secondary;
            p.help = "Measure again with your admin password";
            p.accessibilityLabel = "Measure again";
            break;
        case ProtectedSpaceStatus::failed:
            p.symbol = "exclamationmark.arrow.circlepath";
            p.color = TXColor::review;
            p.help = "Measuring didn’t finish. Try again.";
            p.accessibilityLabel = "Try measuring again";
            break;
    }
    return p;
}

}  // namespace dravik
