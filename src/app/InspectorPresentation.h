#pragma once

// What the item inspector shows of one candidate and what its buttons do.
// The current list depends on the page showing: the Make Room plan on the
// Make Room page, the cleanup selection everywhere else. No Qt.

#include <optional>
#include <string>
#include <vector>

#include "core/AppSection.h"
#include "platform/Date.h"
#include "core/ScanCandidate.h"

namespace dravik {

class TessikModel;

enum class InspectorAction { togglePlan, keep, showInFinder, done };

struct InspectorButton {
    std::string title;
    std::string symbol;  // empty for none
    InspectorAction action = InspectorAction::done;
    bool enabled = true;
    bool operator==(const InspectorButton&) const = default;
};

struct InspectorSection {
    std::string title;
    std::string text;
    bool operator==(const InspectorSection&) const = default;
};

// The model values the inspector reads besides the candidate.
struct InspectorInputs {
    AppSection section = AppSection::clean;
    bool isInPlan = false;
    std::string volumeName;
    Date now;

    static InspectorInputs read(const TessikModel& model, const ScanCandidate& candidate, Date now);
};

struct InspectorPresentation {
    static constexpr const char* kCloseLabel = "Close item details";

    std::string caption;  // "<volume> · <category title>"
    std::string symbol;
    std::string title;
    SafetyLevel safety = SafetyLevel::safe;
    RecoveryMethod recovery = RecoveryMethod::trash;
    std::string size;
    std::vector<InspectorSection> sections;
    std::vector<CandidateEvidence> evidence;  // no "Evidence" block when empty
    std::string location;
    bool isInPlan = false;
    std::string listName;
    std::vector<InspectorButton> secondary;  // "Keep this", "Show in Files"
    std::optional<InspectorButton> plain;    // before the prominent button
    InspectorButton prominent;               // the default action
};

// The evidence rows as shown: "Size" dropped, a pick on the map as "Added" /
// "By you", the age rows as relative text when the candidate has a date.
std::vector<CandidateEvidence> displayedEvidence(const ScanCandidate& candidate, Date now);

InspectorPresentation presentInspector(const ScanCandidate& candidate, const InspectorInputs& inputs);

// Runs a button's action; true when the sheet closes after it.
bool performInspectorAction(InspectorAction action, const ScanCandidate& candidate, TessikModel& model);

}  // namespace dravik
