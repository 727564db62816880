#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/ScanCategory.h"
#include "core/ScanProgressState.h"
#include "design/TXColor.h"
#include "screens/makeroom/MakeRoomAction.h"

namespace dravik {

// The card shown while the read-only search runs.
struct MakeRoomSearchCard {
    enum class RowState { done, active, waiting, skipped };

    struct Row {
        ScanCategory category = ScanCategory::caches;
        RowState state = RowState::waiting;
        std::optional<std::string> symbol;  // none: a spinner (active)
        TXColor symbolColor = TXColor::tertiary;
        std::string title;
        bool titleSemibold = false;
        TXColor titleColor = TXColor::secondary;
        std::optional<std::string> activity;  // active only
        std::string status;                   // empty while active or waiting
        std::string accessibilityLabel;
    };

    std::string title;  // "Looking for room on <volume>…"
    std::string foundSummary;
    std::int64_t summaryKey = 0;  // what the summary's numeric transition follows
    std::string stopTitle = "Stop search";
    MakeRoomAction stopAction = MakeRoomAction::stopSearch;
    double progressValue = 0;  // 0...1
    std::string progressAccessibilityLabel = "Search progress";
    std::string progressAccessibilityValue;
    std::vector<Row> rows;  // seven, in category order
    std::string noteSymbol = "lock.shield";
    std::string note;
};

// The three numbered cards that explain the page.
struct MakeRoomHowItWorksStep {
    int number = 0;
    std::string title;
    std::string message;
};
struct MakeRoomHowItWorks {
    std::string accessibilityLabel = "How Make Room works";
    std::array<MakeRoomHowItWorksStep, 3> steps{{
        {1, "Pick a goal", "Choose how much extra space you want."},
        {2, "Get a gentle plan",
         "Safe items like caches and old logs come first. Dravik stops once your goal is covered."},
        {3, "You decide", "Check every item. Nothing goes to Trash until you approve it."},
    }};
};

namespace MakeRoomSearchCards {
std::string foundSummary(const std::optional<ScanProgressState>& progress);
MakeRoomSearchCard::RowState rowState(const std::optional<ScanProgressState>& progress, ScanCategory category);
std::string activity(ScanCategory category, bool isMakeRoomSearch);
}  // namespace MakeRoomSearchCards

MakeRoomSearchCard presentSearchCard(const std::string& volumeName, const std::optional<ScanProgressState>& progress,
                                     bool isMakeRoomSearch);

}  // namespace dravik
