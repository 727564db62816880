#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/AppPreferences.h"
#include "core/json/EnumTraits.h"

namespace dravik {

// The four kinds of exclusion, in the picker's order; a raw value is also the title.
enum class ExclusionPane { folders, categories, fileTypes, applications };

namespace json {
template <>
struct EnumTraits<ExclusionPane> {
    static constexpr std::array cases{
        std::pair{ExclusionPane::folders, std::string_view("Folders")},
        std::pair{ExclusionPane::categories, std::string_view("Categories")},
        std::pair{ExclusionPane::fileTypes, std::string_view("File types")},
        std::pair{ExclusionPane::applications, std::string_view("Applications")},
    };
};
}  // namespace json

// What the sheet holds while it is open, and only then.
struct ExclusionsState {
    ExclusionPane pane = ExclusionPane::folders;
    std::string draft;                    // the file type typed
    std::optional<std::string> feedback;  // the line under the field
    bool confirming = false;              // the clear-all confirmation shows

    bool operator==(const ExclusionsState&) const = default;
};

// The exclusions sheet: the lists of the chosen pane, what the person may
// do now, and the clear-all confirmation.
struct ExclusionsPresentation {
    // One stored entry: `key` is what removing it passes back, unchanged.
    struct Row {
        std::string key;
        std::string label;  // one line of text; the view may wrap it in two
        std::string symbol;
        std::string removeLabel;

        bool operator==(const Row&) const = default;
    };
    struct Category {
        ScanCategory category;
        std::string label;
        bool on = true;  // included in scans
    };
    struct Confirmation {
        std::string title = "Clear custom exclusions?";
        std::string message =
            "This clears custom folders, categories, file types, and applications for future cleanup scans. "
            "Mandatory protected locations and saved Keep choices remain unchanged.";
        std::string cancelTitle = "Cancel";
        std::string destructiveTitle = "Clear exclusions";
    };
    struct PaneOption {
        ExclusionPane pane;
        std::string title;
    };

    std::string title = "Exclusions";
    std::string subtitle = "Applies to future cleanup scans on every disk.";
    std::string doneTitle = "Done";
    std::vector<PaneOption> panes;
    std::string pickerLabel = "Exclusion types";
    ExclusionPane pane = ExclusionPane::folders;

    std::string sectionTitle;
    std::string sectionDetail;
    // The box shown in place of an empty list; none while the list has entries.
    std::optional<std::pair<std::string, std::string>> emptyBox;
    std::vector<Row> rows;   // folders and applications, in stored order
    std::vector<Row> chips;  // file types, in stored order
    std::vector<Category> categories;
    std::string categoryNote;
    std::optional<std::string> addTitle;  // "Add folder…", "Add application…"
    std::string fieldPrompt = "Extension, for example dmg";
    std::string fieldAddTitle = "Add";
    bool fieldAddEnabled = false;
    std::optional<std::string> feedback;

    std::string footer =
        "Built-in protection and saved Keep choices remain separate. Explore continues to show disk usage.";
    std::string clearAllTitle = "Clear all custom exclusions…";
    std::size_t customExclusionCount = 0;
    bool clearAllEnabled = false;
    std::optional<Confirmation> confirmation;

    // `home`: the person's home folder, for the folders' display form.
    static ExclusionsPresentation present(const AppPreferences& preferences, bool selectedIsStartup,
                                          const std::string& home, const ExclusionsState& state);
};

// Adds the typed file type: refuses an invalid or already excluded one with
// feedback (the field keeps its text); otherwise calls `add` with the
// normalised extension and, when `stored()` then holds it, empties the field
// with the success feedback.
void addTypedExtension(ExclusionsState& state, const std::function<const std::vector<std::string>&()>& stored,
                       const std::function<void(const std::string& extension)>& add);

}  // namespace dravik
