#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "containers/ContainerAnalysisPresentation.h"
#include "containers/ContainerStorageFigure.h"
#include "containers/PastCleanupsPresentation.h"
#include "containers/VirtualMachineRowPresentation.h"
#include "containers/VirtualStorageGrouping.h"
#include "core/Observable.h"
#include "design/Rgba.h"
#include "design/TXColor.h"

namespace dravik {

class ContainerStorageModel;
class Workspace;

// The page's own state: the tile the person chose last and the analysis's
// view state. It lives as long as the page.
struct ContainerStoragePageState {
    std::optional<std::string> selectedGroupID;
    ContainerAnalysisState analysis;
};

// What the page keeps between presentations to present faster; never a
// value the person sees.
struct ContainerStoragePageCache {
    std::shared_ptr<const ContainerAnalysisIndex> analysis;
};

// What a control of the page does.
struct ContainerPageAction {
    enum class Kind {
        chooseTile,       // target: the tile's id
        addFolder,
        checkAgain,
        analyze,          // "Analyze storage", "Try again", "Analyze again"
        stopOrbStack,
        startOrbStack,    // asks first (the page's dialog)
        openEngine,
        showLeftover,     // target: the disk image to show in Files
        reviewLeftover,
        reviewCleanup,    // the selection bar's button, "Review again"
        restoreRegistry,  // target: the registry container's id
        dismissOutcome,   // "Done" on "Moved to Trash"
    };
    Kind kind = Kind::analyze;
    std::string target;

    bool operator==(const ContainerPageAction&) const = default;
};

// The models the page reads; both outlive the inputs.
struct ContainerStoragePageInputs {
    const ContainerStorageModel* containers = nullptr;
    std::string home;  // the person's home folder, standardized

    static ContainerStoragePageInputs read(const ContainerStorageModel& model, std::string home) {
        return {&model, std::move(home)};
    }
};

// A notice of the page or its pane.
struct ContainerPageNotice {
    std::string id;
    std::string symbol;
    std::string title;
    std::string message;
    TXColor tint = TXColor::review;
    bool selectable = false;
    std::optional<std::string> actionTitle;
    std::optional<ContainerPageAction> action;
    bool operator==(const ContainerPageNotice&) const = default;
};

struct ContainerPageButton {
    std::string title;
    ContainerPageAction action;
    bool primary = false;  // else the page's default look
    bool enabled = true;
    bool operator==(const ContainerPageButton&) const = default;
};

// One tile of the grid.
struct ContainerGroupTilePresentation {
    static constexpr double kCornerRadius = 14;
    static constexpr double kMinimumWidth = 190;  // the fit's 202 less the spacing

    std::string id;
    std::string symbol;
    Rgba color;
    std::string name;
    std::string size;  // "—" below 1 byte
    TXColor sizeColor = TXColor::text;
    std::optional<std::string> sizeHelp;  // "Not measured" below 1 byte
    std::string status;
    TXColor dotTint = TXColor::tertiary;
    std::string accessibilityLabel;
    bool selected = false;
    bool operator==(const ContainerGroupTilePresentation&) const = default;
};

struct ContainerAddTilePresentation {
    std::string symbol = "plus";
    std::string title = "Add folder";
    std::string help = "Measure virtual machines or disks stored somewhere else, including external drives";
    std::string accessibilityLabel = "Add a folder to measure";
    bool enabled = true;
    bool operator==(const ContainerAddTilePresentation&) const = default;
};

// The grid's shape: as many columns as fit, the cells spread evenly over the rows.
struct ContainerGridShape {
    static constexpr double kSpacing = 12;
    static constexpr double kCell = 202;  // a cell and its spacing
    int fit = 1;
    int rows = 1;
    int columns = 1;
    static ContainerGridShape of(double contentWidth, int cells);
    bool operator==(const ContainerGridShape&) const = default;
};

// The shown tile's detail pane.
struct ContainerDetailPanePresentation {
    enum class Body { nothing, progress, analysis };
    static constexpr const char* kKeepOpen =
        "Keep Dravik open until the cleanup finishes and any engine it stopped is running again.";

    std::string groupID;
    bool enginePane = false;  // the selected engine's tile: header, notices and body
    bool showsHeader = false;
    std::optional<std::string> message;
    std::vector<ContainerPageButton> buttons;
    std::vector<ContainerPageNotice> notices;
    Body body = Body::nothing;
    std::optional<std::string> progress;      // the status text, beside a spinner
    std::optional<std::string> cleaningLine;  // during a cleanup
    bool dimmed = false;  // the analysis under the progress card: 0.35, disabled, hidden from accessibility
    std::optional<ContainerAnalysisPresentation> analysis;
    std::vector<VirtualMachineStorage> machines;  // in the tile's order
    std::optional<VirtualMachineListPresentation> machineList;
    bool operator==(const ContainerDetailPanePresentation&) const = default;
};

struct ContainerSelectionBarPresentation {
    std::string text;
    std::string buttonTitle = "Review container cleanup";
    bool buttonEnabled = true;
    bool operator==(const ContainerSelectionBarPresentation&) const = default;
};

// The Containers & VMs page.
struct ContainerStoragePagePresentation {
    static constexpr const char* kTitle = "Containers & VMs";
    static constexpr double kSpacing = 20;

    std::optional<std::string> subtitle;
    std::optional<std::string> spinnerHelp;  // a spinner while set
    bool checkAgainEnabled = true;
    std::string checkAgainHelp;
    std::string checkAgainLabel = "Check containers and virtual machines again";
    bool operationRunning = false;
    std::vector<VirtualStorageGroup> groups;
    std::optional<std::string> shownGroupID;
    std::vector<ContainerGroupTilePresentation> tiles;
    ContainerAddTilePresentation addTile;
    ContainerGridShape grid;
    std::optional<ContainerPageNotice> movedToTrash;
    std::vector<std::string> scanNotes;
    std::optional<ContainerDetailPanePresentation> pane;
    std::optional<ContainerSelectionBarPresentation> selectionBar;
    std::optional<PastCleanupsPresentation> pastCleanups;

    const VirtualStorageGroup* shownGroup() const;
    bool operator==(const ContainerStoragePagePresentation&) const = default;
};

// The dialog before OrbStack is started for an analysis.
struct OrbStackStartConfirmation {
    static constexpr const char* kTitle = "Start OrbStack for analysis?";
    static constexpr const char* kMessage =
        "Containers configured to start automatically may resume. Dravik will stop OrbStack after cleanup; you can "
        "also stop it here after analysis.";
    static constexpr const char* kConfirm = "Start OrbStack";
    static constexpr const char* kCancel = "Cancel";
};

// Tells `changed` of every publication of the values the page reads, of
// both models.
std::vector<Observation> observeContainerPage(const ContainerStorageModel& model, const std::function<void()>& changed);

ContainerStoragePagePresentation present(const ContainerStoragePageInputs& inputs,
                                         const ContainerStoragePageState& state, ContainerStoragePageCache& cache);

// The tile shown, of the page's tiles (ContainerStorageFigure's) in the order shown.
const VirtualStorageGroup* shownGroup(const std::vector<VirtualStorageGroup>& groups,
                                      const std::optional<std::string>& selectedGroupID,
                                      const ContainerEngine& selectedEngine);

// The hint shown while `engine` is stopped.
std::string stoppedMessage(const ContainerEngine& engine);
// What the person can do while `engine` runs but its socket is closed to Dravik.
std::string noAccessMessage(const ContainerEngine& engine);
// An engine's symbol and colour: the four known engines by name, any other
// by a hue its name picks.
std::string engineSymbol(const ContainerEngine& engine);
Rgba engineColor(const ContainerEngine& engine);
Rgba providerColor(std::optional<VirtualMachineProvider> provider);

// What the page must do itself after an action.
enum class ContainerPageEffect { none, confirmOrbStackStart, checkAgain };

// Carries out a control of the page on the models (and the workspace for
// "Show in Files"); what needs the page is returned.
ContainerPageEffect perform(const ContainerPageAction& action, ContainerStorageModel& model,
                            ContainerStoragePageState& state, Workspace& workspace);

}  // namespace dravik
