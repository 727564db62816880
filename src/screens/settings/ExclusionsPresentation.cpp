/*
 * Builds the exclusions sheet from the stored preferences and the sheet's own short-lived state,
 * and handles adding a typed file type. The presentation is computed whole on each call and keeps
 * nothing, so a change shows once it is built again. The two halves meet in ExclusionsState:
 * adding a file type rewrites the draft and the feedback, and the next presentation reads both.
 */
#include "screens/settings/ExclusionsPresentation.h"

#include <algorithm>

#include "core/ExclusionRules.h"
#include "core/ScanCategory.h"
#include "core/TextRules.h"

namespace dravik {

ExclusionsPresentation ExclusionsPresentation::present(const AppPreferences& prefs, bool selectedIsStartup,
                                                       const std::string& home, const ExclusionsState& state) {
    ExclusionsPresentation p;
    for (const auto& [pane, raw] : json::EnumTraits<ExclusionPane>::cases) p.panes.push_back({pane, std::string(raw)});
    p.pane = state.pane;
    // Counts all four lists whichever pane is open, because the clear-all button covers them
    // together: two folders and one category give 3, and the button is enabled even on an empty
    // file types pane.
    p.customExclusionCount = prefs.excludedPaths.size() + prefs.excludedCategories.size() +
                             prefs.excludedFileExtensions.size() + prefs.excludedApplicationIDs.size();
    p.clearAllEnabled = p.customExclusionCount > 0;
    if (state.confirming) p.confirmation = Confirmation{};

    // Only the chosen pane's fields are filled. The rest keep their defaults, so there is no add
    // title, feedback or enabled field button left over from another pane.
    switch (state.pane) {
        case ExclusionPane::folders:
            p.sectionTitle = "Excluded folders";
            p.sectionDetail = "These locations and their contents stay outside future cleanup scans.";
            if (prefs.excludedPaths.empty())
                p.emptyBox = {"No custom folders excluded",
                              "Add a folder when you want its contents left out of cleanup suggestions."};
            p.rows.reserve(prefs.excludedPaths.size());
            for (const std::string& path : prefs.excludedPaths) {
                // Shown as one line of valid text; removed by the path as stored.
                std::string label = oneLine(excludedFolderDisplay(path, home));
                // Built before the label is moved into the row, since a moved-from string can no
                // longer be relied on for its text.
                std::string remove = "Remove " + label;
                p.rows.push_back({path, std::move(label), "folder", std::move(remove)});
            }
            p.addTitle = "Add folder…";
            break;
        case ExclusionPane::categories:
            p.sectionTitle = "Included categories";
            p.sectionDetail = "Uncheck a category to exclude it from future cleanup scans.";
            // Goes through every category rather than the stored ones, so each gets a checkbox.
            // The preference holds exclusions while the box means inclusion, hence the negation: a
            // category in the set shows unchecked.
            for (const auto& [category, raw] : json::EnumTraits<ScanCategory>::cases)
                p.categories.push_back(
                    {category, std::string(displayTitle(category)), !prefs.excludedCategories.contains(category)});
            p.categoryNote = selectedIsStartup
                                 ? "Personal-folder and Trash review also need their switches enabled in Scanning."
                                 : "External-disk scans use Large personal files only. These category choices also "
                                   "apply when you switch back to the startup disk.";
            break;
        case ExclusionPane::fileTypes:
            p.sectionTitle = "Excluded file types";
            p.sectionDetail = "Use an extension such as dmg or zip, without a file name.";
            if (prefs.excludedFileExtensions.empty())
                p.emptyBox = {"No file types excluded", "You can keep a whole file type out of future cleanup scans."};
            p.chips.reserve(prefs.excludedFileExtensions.size());
            for (const std::string& extension : prefs.excludedFileExtensions) {
                // The cleaned text is for display only; the chip's key stays the extension as
                // stored, so that removal finds the same entry.
                const std::string shown = oneLine(extension);
                p.chips.push_back({extension, "." + shown, "xmark.circle.fill", "Remove ." + shown + " exclusion"});
            }
            // Checks only that something other than white space was typed. Whether it is a valid
            // extension is decided in addTypedExtension, which answers with feedback.
            p.fieldAddEnabled = !trimmedWhitespaceAndNewlines(state.draft).empty();
            p.feedback = state.feedback;
            break;
        case ExclusionPane::applications:
            p.sectionTitle = "Excluded application data";
            p.sectionDetail =
                "Select an installed app to leave its related data out of future application cleanup suggestions.";
            if (prefs.excludedApplicationIDs.empty())
                p.emptyBox = {"No applications excluded",
                              "Apps are identified by their bundle identifier so the choice survives a rename."};
            p.rows.reserve(prefs.excludedApplicationIDs.size());
            for (const std::string& identifier : prefs.excludedApplicationIDs) {
                std::string label = oneLine(identifier);
                std::string remove = "Remove " + label;
                p.rows.push_back({identifier, std::move(label), "app", std::move(remove)});
            }
            p.addTitle = "Add application…";
            break;
    }
    return p;
}

void addTypedExtension(ExclusionsState& state, const std::function<const std::vector<std::string>&()>& stored,
                       const std::function<void(const std::string& extension)>& add) {
    // The result is a string of its own, so it can still be used for the success text after the
    // draft has been emptied.
    const std::optional<std::string> extension = normalizedFileExtension(state.draft);
    if (!extension) {
        state.feedback = "Enter an extension such as dmg or zip, using letters and numbers only.";
        return;
    }
    // Asks for the stored list on each call instead of keeping a reference, because the same check
    // runs before and after the add and the second must see the new contents.
    const auto holds = [&] {
        const std::vector<std::string>& list = stored();
        return std::find(list.begin(), list.end(), *extension) != list.end();
    };
    if (holds()) {
        state.feedback = "." + *extension + " is already excluded.";
        return;
    }
    add(*extension);
    // The add reports no result, so success is read from the list. If the extension did not
    // arrive, the draft and the earlier feedback stay as they were.
    if (!holds()) return;
    state.draft.clear();
    state.feedback = "." + *extension + " will be excluded from the next cleanup scan.";
}

}  // namespace dravik
