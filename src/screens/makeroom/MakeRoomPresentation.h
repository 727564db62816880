#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/ScanSnapshot.h"
#include "design/TXColor.h"
#include "screens/makeroom/MakeRoomAction.h"
#include "screens/makeroom/MakeRoomGoalMeter.h"
#include "screens/makeroom/MakeRoomItemRow.h"
#include "screens/makeroom/MakeRoomPlan.h"
#include "screens/makeroom/MakeRoomSearchCard.h"
#include "screens/makeroom/MakeRoomStatusPanel.h"

namespace dravik {

// A spring the widgets animate a change with.
struct MakeRoomSpring {
    double response = 0.35;
    double dampingFraction = 0.85;
    bool operator==(const MakeRoomSpring&) const = default;
};

struct MakeRoomButton {
    std::string title;
    std::optional<std::string> symbol;
    std::string help;
    bool enabled = true;
    MakeRoomAction action = MakeRoomAction::searchForRoom;
};

struct MakeRoomHeader {
    std::string title = "Make Room";
    std::string subtitle = "Pick a goal. Dravik plans the rest.";
    std::optional<MakeRoomButton> searchAgain;  // secondary style
};

struct MakeRoomReconnect {
    std::string symbol = "externaldrive.badge.exclamationmark";
    std::string title;
    std::string message = "Dravik kept your last results, but it won’t plan or clean while this disk is away.";
};

struct MakeRoomPickerInputs {
    std::int64_t goal = 5;
    std::string input;
    bool isFocused = false;
    bool enabled = true;
};

// The goal runway label: the first form that fits on one line wins.
struct MakeRoomRunwayLabel {
    std::string symbol = "hourglass";
    std::vector<std::string> forms;  // longest first
    std::string help;
    std::string accessibilityLabel;
};

struct MakeRoomFirstSearch {
    MakeRoomButton button;  // primary, large
    std::string note = "Read-only. Nothing moves until you approve.";
};

struct MakeRoomProgressBlock {
    MakeRoomMeterPresentation meter;
    std::optional<std::string> pendingLine;
    std::optional<std::string> coveredLine;
    std::optional<MakeRoomStatusPanel> nextStep;
};

struct MakeRoomGoalCard {
    std::string title = "How much space do you need?";
    std::string freeLine;
    MakeRoomPickerInputs picker;
    bool controlsEnabled = true;
    std::optional<MakeRoomButton> setGoal;  // primary, while a typed goal is pending
    std::optional<MakeRoomRunwayLabel> runway;
    // The stage area: at most one of these.
    std::optional<MakeRoomFirstSearch> firstSearch;
    std::optional<MakeRoomStatusPanel> panel;
    std::optional<MakeRoomProgressBlock> progress;
};

struct MakeRoomIncompleteNotice {
    enum class Kind { unscannedLocations, stoppedEarly };
    Kind kind = Kind::unscannedLocations;
    std::string detail = "This plan may be missing items.";
    std::string scanAgainTitle = "Search again";
    MakeRoomAction scanAgain = MakeRoomAction::searchForRoom;
    // The unscanned-locations notice opens the limitations sheet.
    std::optional<MakeRoomAction> review;
    // The stopped-early status row.
    std::string symbol;
    std::string title;
    TXColor tint = TXColor::review;
    bool enabled = true;
};

// A group of rows in a section; its rows are presented on demand.
struct MakeRoomRowGroup {
    std::optional<std::string> heading;  // "<title> · <count>", with two or more groups
    std::span<const ScanCandidate* const> items;
    bool isPlanned = false;
};

struct MakeRoomSection {
    std::string title;
    std::string subtitle;  // empty: none
    std::optional<MakeRoomButton> reset;  // link style
    std::vector<MakeRoomRowGroup> groups;
    std::optional<std::string> emptyText;
    std::optional<MakeRoomButton> showMore;  // link style
    std::optional<std::string> note;
    std::string noteSymbol = "hand.raised";
};

struct MakeRoomSummaryBar {
    std::string title;
    std::int64_t titleKey = 0;  // what the title's numeric transition follows
    std::string detail;
    MakeRoomButton review;
    std::string shortcut = "Ctrl+Return";
};

// One presentation of the page per refresh. Row groups point into `plan`.
struct MakeRoomPresentation {
    MakeRoomStage stage = MakeRoomStage::neverSearched;
    MakeRoomHeader header;
    std::optional<MakeRoomReconnect> reconnect;
    std::optional<MakeRoomIncompleteNotice> incompleteNotice;
    std::optional<MakeRoomGoalCard> goalCard;
    std::vector<MakeRoomSection> sections;
    std::optional<MakeRoomHowItWorks> howItWorks;
    std::optional<MakeRoomSearchCard> searchCard;
    std::optional<MakeRoomSummaryBar> summaryBar;
    bool showsScanLimitations = false;

    // How the widgets animate what changed since the last presentation; none
    // under reduce motion.
    std::optional<MakeRoomSpring> change;
    std::optional<MakeRoomSpring> meterChange;  // the segments changed
    bool startsGlint = false;

    std::shared_ptr<const MakeRoomPlan> plan;
    Date now;

    // A row of a group, presented when the widget shows it.
    MakeRoomItemRowPresentation row(const MakeRoomRowGroup& group, std::size_t index) const;
    bool rowsEnabled = true;
};

}  // namespace dravik
