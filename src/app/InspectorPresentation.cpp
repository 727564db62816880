/*
 * Turns a scan candidate into what the inspector shows and carries out its buttons.
 * InspectorInputs::read takes what is needed from the model, presentInspector works from that copy
 * alone, and performInspectorAction goes back to the model. The section decides which list is
 * meant, the Make Room draft or the cleanup selection, and reading, wording and toggling must all
 * choose alike.
 */
#include "app/InspectorPresentation.h"

#include "core/LinuxWords.h"
#include "core/SharedFormatters.h"
#include "model/TessikModel.h"

namespace dravik {

InspectorInputs InspectorInputs::read(const TessikModel& model, const ScanCandidate& candidate, Date now) {
    InspectorInputs in;
    in.section = model.navigation().section().value();
    in.isInPlan = in.section == AppSection::makeRoom ? model.review().isInMakeRoomDraft(candidate)
                                                     : model.selection().selectedCandidateIDs()->contains(candidate.id);
    in.volumeName = model.volume().selectedVolume()->name;
    in.now = now;
    return in;
}

// Drops the size row, which presentInspector shows separately, and rewords some of the others.
// Dates are counted afresh from `now` when the candidate has a modification date; without one the
// stored text stays.
std::vector<CandidateEvidence> displayedEvidence(const ScanCandidate& candidate, Date now) {
    std::vector<CandidateEvidence> rows;
    for (const CandidateEvidence& row : candidate.evidence) {
        if (row.label == "Size") continue;
        if (row.label == "Picked" && row.value == "By you, on the storage map")
            rows.push_back({"Added", "By you"});
        else if ((row.label == "Last changed" || row.label == "Age") && candidate.modifiedAt)
            rows.push_back({row.label, relativeTessikDate(*candidate.modifiedAt, now)});
        else
            rows.push_back(row);
    }
    return rows;
}

InspectorPresentation presentInspector(const ScanCandidate& candidate, const InspectorInputs& in) {
    InspectorPresentation p;
    p.caption = in.volumeName + " · " + std::string(displayTitle(candidate.category));
    p.symbol = std::string(displaySymbol(candidate.category));
    p.title = candidate.displayName;
    p.safety = candidate.safety;
    p.recovery = candidate.recovery;
    p.size = SharedFormatters::shared().bytes(candidate.size);
    p.sections = {{"Why Dravik found it", candidate.reason}, {"What changes", candidate.impact}};
    p.evidence = displayedEvidence(candidate, in.now);
    p.location = candidate.redactedPath;
    p.isInPlan = in.isInPlan;
    // Ends the button titles, giving "Add to plan" in Make Room and "Add to cleanup" elsewhere.
    p.listName = in.section == AppSection::makeRoom ? "plan" : "cleanup";
    p.secondary = {{"Keep this", "", InspectorAction::keep, candidate.safety != SafetyLevel::protected_},
                   {std::string(LinuxWords::showInFileManager), "", InspectorAction::showInFinder, true}};
    // Tested before the plan, so a candidate that can't be selected gets only "Done", even if it
    // is in a list.
    if (!candidate.isSelectable()) {
        p.prominent = {"Done", "", InspectorAction::done, true};
    } else if (in.isInPlan) {
        p.plain = InspectorButton{"Remove from " + p.listName, "", InspectorAction::togglePlan, true};
        p.prominent = {"Done", "", InspectorAction::done, true};
    } else {
        p.prominent = {"Add to " + p.listName, "plus", InspectorAction::togglePlan, true};
    }
    return p;
}

// Reads the section anew, so the action applies to the one open now, not the one open when the
// inspector was presented.
bool performInspectorAction(InspectorAction action, const ScanCandidate& candidate, TessikModel& model) {
    const AppSection section = model.navigation().section().value();
    switch (action) {
        case InspectorAction::togglePlan:
            if (section == AppSection::makeRoom)
                model.review().toggleMakeRoomCandidate(candidate);
            else if (section == AppSection::clean)
                model.selection().toggleSelection(candidate);
            else
                model.selection().setInCleanup({candidate}, !model.selection().selectedCandidateIDs()->contains(candidate.id));
            return true;
        case InspectorAction::keep:
            // Repeats the rule that disables the button, so a protected candidate changes nothing
            // even if the action arrives.
            if (candidate.safety == SafetyLevel::protected_) return false;
            // The draft is separate from the selection, so in Make Room the candidate has to leave
            // it as well.
            if (section == AppSection::makeRoom) model.review().makeRoomDraft().omitCandidate(candidate);
            model.selection().keep(candidate);
            return true;
        case InspectorAction::showInFinder: model.workspaceActions().reveal(candidate); return false;
        case InspectorAction::done: return true;
    }
    return true;
}

}  // namespace dravik
