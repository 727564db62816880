#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cleanup/StorageVolume.h"
#include "cleanup/TrashEmptyingResult.h"
#include "core/CleanupRecord.h"
#include "design/TXColor.h"
#include "model/CleanupActivity.h"
#include "screens/cleanup/CleanupCompletionPresentation.h"
#include "screens/cleanup/EmptyTrashConfirmation.h"
#include "storage/DiskRunway.h"

namespace dravik {

// The model's values the completion card reads.
struct CompletionCardInputs {
    CleanupRecord record;
    std::optional<TrashEmptyingResult> trashResult;
    StorageVolume selectedVolume;
    DiskRunway runway;
    bool isScanning = false;
    bool maintainIsWorking = false;
    bool hasActivePlan = false;
    CleanupActivity activity = CleanupActivity::idle;
    // Whether the disk the cleanup ran on is connected now.
    bool recordVolumeConnected = false;
};

// The completion card: the outcome's words from the shared presentation,
// and what the card adds (icon, facts line, buttons and when they work).
struct CompletionCardPresentation {
    using Action = CleanupCompletionPresentation::Action;
    struct Button {
        Action action = Action::emptyTrash;
        std::string title;
        std::string symbol;
        std::string accessibilityLabel;
        bool enabled = true;
        bool operator==(const Button&) const = default;
    };

    CleanupCompletionPresentation outcome;
    std::string symbol;
    TXColor toneColor = TXColor::accentDeep;
    // The facts joined by " · "; empty without facts.
    std::string factsLine;
    // "<label> (<count>)"; empty without problems.
    std::string problemsTitle;
    std::vector<Button> secondary;
    // Off while any cleanup-type activity runs.
    bool actionsEnabled = true;
    std::string receiptTitle = "View receipt";
    std::string receiptAccessibilityLabel = "View cleanup receipt";
    std::string doneTitle = "Done";

    CompletionCardPresentation(const CompletionCardInputs& in);
    bool operator==(const CompletionCardPresentation&) const = default;

    // The confirmation before emptying the Trash.
    static constexpr const char* kConfirmTitle = EmptyTrashConfirmation::kTitle;
    static constexpr const char* kConfirmMessage = EmptyTrashConfirmation::kMessage;
    static constexpr const char* kConfirmButton = EmptyTrashConfirmation::kConfirmButton;
    static constexpr const char* kCancelButton = EmptyTrashConfirmation::kCancelButton;
};

}  // namespace dravik
