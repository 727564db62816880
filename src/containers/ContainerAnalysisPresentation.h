#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "containers/ContainerDiskBreakdown.h"
#include "containers/ContainerDiskBreakdownBarPresentation.h"
#include "containers/ContainerEngine.h"
#include "containers/ContainerStorageSnapshot.h"
#include "platform/Uuid.h"

namespace dravik {

class ContainerStorageModel;

// The page's view state of an engine's analysis.
struct ContainerAnalysisState {
    bool showUnusedImages = false;  // the list of unused images is open
    bool showAllVolumes = false;    // every volume row shows, not the first five
    double contentWidth = 0;        // the page's content column, 0 until measured

    bool operator==(const ContainerAnalysisState&) const = default;
};

// What a control of the analysis does.
struct ContainerAnalysisAction {
    enum class Kind {
        unusedImages,     // tick: remove the unused images
        buildCache,       // tick: clear the build cache
        emptySpace,       // tick: return empty space
        volume,           // tick: delete the volume `name`
        repository,       // tick: delete repository `name` of registry container `registry`
        unusedImageList,  // open or close the list of unused images
        volumeList,       // show every volume or the first five again
    };
    Kind kind = Kind::unusedImages;
    std::string registry;
    std::string name;

    bool operator==(const ContainerAnalysisAction&) const = default;
};

// What a row is and says, which changes only with the analysis: shared
// between presentations so that re-presenting after a tick copies none of it.
struct ContainerAnalysisRowContent {
    std::string id;                   // stable across re-presentations of one analysis
    ContainerAnalysisAction action;   // the tick (checkbox rows)
    std::string title;
    std::string qualifier;            // empty: none
    std::optional<std::string> size;  // none: no size shown
    std::string help;                 // the row's tooltip
    std::string accessibilityLabel;   // the checkbox's, or the whole kept row's
    bool indented = false;            // 24 points in: a repository under its volume

    bool operator==(const ContainerAnalysisRowContent&) const = default;
};

// One line of the list of unused images.
struct ContainerAnalysisImageLine {
    std::string id;
    std::string name;  // the first name, or the first 19 characters of the id
    std::string size;
    bool operator==(const ContainerAnalysisImageLine&) const = default;
};

// A checkbox row (`clear`) or a row of what stays (`kept`).
struct ContainerAnalysisRow {
    enum class Shape { clear, kept };
    static constexpr const char* kShowList = "Show the list";
    static constexpr const char* kHideList = "Hide the list";

    Shape shape = Shape::clear;
    std::shared_ptr<const ContainerAnalysisRowContent> content;
    bool checked = false;
    bool enabled = true;
    // A list the row opens: whether it is open, and its toggle's label.
    std::optional<bool> listOpen;
    std::string listToggleLabel;
    std::vector<ContainerAnalysisImageLine> list;  // shown while open

    const std::string& id() const { return content->id; }
    const ContainerAnalysisAction& action() const { return content->action; }
    const std::string& title() const { return content->title; }
    const std::string& qualifier() const { return content->qualifier; }
    const std::optional<std::string>& size() const { return content->size; }
    const std::string& help() const { return content->help; }
    const std::string& accessibilityLabel() const { return content->accessibilityLabel; }
    bool indented() const { return content->indented; }
    bool operator==(const ContainerAnalysisRow& other) const;
};

// One section per part of the breakdown.
struct ContainerAnalysisSection {
    ContainerDiskBreakdown::Kind kind;
    // The header: dot, title and size, the part's help as its tooltip; one
    // element with the heading role.
    std::string title;
    std::string size;
    std::string help;
    std::string accessibilityLabel;
    std::vector<ContainerAnalysisRow> rows;
    std::optional<std::string> helpText;  // the part's help in words (System, Empty space, Other)
    // The Volumes section's "<count> more · <size>" or "Show fewer".
    std::optional<std::string> moreTitle;

    bool operator==(const ContainerAnalysisSection&) const = default;
};

// What an engine's analysis shows, from its snapshot, the disk size and
// the model's ticks.
struct ContainerAnalysisPresentation {
    static constexpr const char* kNothing = "No images, volumes or build cache.";
    static constexpr const char* kIssueSymbol = "exclamationmark.circle";
    // Two columns once the content column less the gap between them holds this.
    static constexpr double kTwoColumnContent = 680;
    static constexpr double kSpacing = 28;
    static constexpr double kColumnSpacing = 40;
    static constexpr double kSectionSpacing = 24;
    static constexpr double kIndent = 24;

    std::optional<ContainerDiskBreakdownBarPresentation> bar;
    std::optional<std::string> emptyText;
    std::vector<std::vector<ContainerAnalysisSection>> columns;  // one, or Volumes and the rest
    std::vector<std::string> issues;

    const ContainerAnalysisSection* section(ContainerDiskBreakdown::Kind kind) const;
    const ContainerAnalysisRow* row(const std::string& id) const;
    bool operator==(const ContainerAnalysisPresentation&) const = default;
};

// What the analysis reads of the container model.
struct ContainerAnalysisModelValues {
    bool statusShows = false;  // work with a status text runs: no tick can change
    ContainerEngine engine;    // the selected engine
    std::optional<ContainerDiskBreakdown::Part> returnablePart;
    bool includeUnusedImages = false;
    bool includeBuildCache = false;
    bool returnEmptySpace = false;
    std::set<std::string> selectedVolumes;
    std::map<std::string, std::set<std::string>> selectedRepositories;

    static ContainerAnalysisModelValues read(const ContainerStorageModel& model);
};

// What one analysis needs on every presentation, worked out once: the
// volume and repository rows' texts, which volumes show and where each
// repository goes. Built per analysis (by snapshot id), never per redraw.
class ContainerAnalysisIndex {
public:
    explicit ContainerAnalysisIndex(const ContainerStorageSnapshot& snapshot);

    // The index of `snapshot`: `cache` when it is that analysis's, else a
    // new one, kept in `cache`.
    static const ContainerAnalysisIndex& of(const ContainerStorageSnapshot& snapshot,
                                            std::shared_ptr<const ContainerAnalysisIndex>& cache);

    const Uuid& snapshotID() const { return m_snapshotID; }

    struct VolumeEntry {
        std::string name;
        std::int64_t bytes = 0;
        std::shared_ptr<const ContainerAnalysisRowContent> content;
        std::vector<std::size_t> repositories;  // into `repositories`, in order
    };
    struct RepositoryEntry {
        std::string registry;  // the registry container's id
        std::string name;
        std::shared_ptr<const ContainerAnalysisRowContent> content;
    };
    const std::vector<VolumeEntry>& visibleVolumes() const { return m_visible; }
    // Positions in visibleVolumes(): the first five and every registry volume after them.
    const std::vector<std::size_t>& firstRows() const { return m_firstRows; }
    std::size_t foldedCount() const { return m_foldedCount; }
    std::int64_t foldedBytes() const { return m_foldedBytes; }
    const std::vector<RepositoryEntry>& repositories() const { return m_repositories; }
    // Repositories whose registry volume shows no row, in order.
    const std::vector<std::size_t>& repositoriesElsewhere() const { return m_elsewhere; }

private:
    Uuid m_snapshotID;
    std::vector<VolumeEntry> m_visible;
    std::vector<std::size_t> m_firstRows;
    std::size_t m_foldedCount = 0;
    std::int64_t m_foldedBytes = 0;
    std::vector<RepositoryEntry> m_repositories;
    std::vector<std::size_t> m_elsewhere;
};

// The analysis of `snapshot` on a disk image of `diskBytes`. `index` is
// reused while it belongs to the snapshot, else rebuilt into it.
ContainerAnalysisPresentation present(const ContainerStorageSnapshot& snapshot, std::optional<std::int64_t> diskBytes,
                                      const ContainerAnalysisModelValues& values, const ContainerAnalysisState& state,
                                      std::shared_ptr<const ContainerAnalysisIndex>& index);

// Carries out a control of the analysis: a tick (`on` says which way; none
// while the model shows a status) on the model, a list toggle on `state`.
void perform(const ContainerAnalysisAction& action, bool on, ContainerStorageModel& model,
             ContainerAnalysisState& state);

}  // namespace dravik
