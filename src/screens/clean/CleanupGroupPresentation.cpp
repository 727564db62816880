/*
 * Builds what one group of candidates shows in the Clean list: its names, size, count, detail line
 * and checkbox. presentCleanupGroup walks the candidates once to gather sums and subsets, then
 * derives the texts and the checkbox from them. The small functions before it supply single
 * pieces, such as the look of a checkbox state.
 */
#include "screens/clean/CleanupGroupPresentation.h"

#include "core/Saturating.h"
#include "core/SharedFormatters.h"

namespace dravik {

namespace {
std::string itemCount(std::size_t n) { return std::to_string(n) + (n == 1 ? " item" : " items"); }
}  // namespace

CleanupCheckboxLook cleanupCheckboxLook(CleanupCheckboxState state) {
    switch (state) {
    case CleanupCheckboxState::off: return {"square", TXColor::secondary};
    case CleanupCheckboxState::mixed: return {"minus.square.fill", TXColor::accentDeep};
    case CleanupCheckboxState::on: return {"checkmark.square.fill", TXColor::accentDeep};
    }
    // Reached only by a value outside the enum, which is drawn as unchecked.
    return {"square", TXColor::secondary};
}

// The section is part of the key because the same intent can occur in both sections, and each
// group must expand on its own.
std::string expansionKey(CleanupSectionKind kind, ReviewIntent intent) {
    return std::string(CleanupSections::rawValue(kind)) + "-" + std::string(ReviewIntents::title(intent));
}

std::string cleanupGroupHint(bool expanded) {
    return expanded ? "Hides the items in this group" : "Shows the items in this group";
}

// Shows "selected of total" only for a real part: 3 of 10 gives two runs, while 0 or 10 of 10
// gives the total alone, muted when nothing is selected.
std::vector<TextRun> readySize(std::int64_t selected, std::int64_t total) {
    SharedFormatters& f = SharedFormatters::shared();
    if (selected > 0 && selected < total)
        return {{f.bytes(selected), TXColor::text}, {" of " + f.bytes(total), TXColor::secondary}};
    return {{f.bytes(total), selected != 0 ? TXColor::text : TXColor::secondary}};
}

CleanupGroupPresentation presentCleanupGroup(CleanupSectionKind kind, ReviewIntent intent, CandidateRefs candidates,
                                             const std::set<Uuid>& selectedIDs,
                                             const std::function<bool(const ScanCandidate&)>& isWithheld) {
    CleanupGroupPresentation p;
    p.kind = kind;
    p.intent = intent;
    p.title = std::string(ReviewIntents::title(intent));
    p.symbol = std::string(ReviewIntents::symbol(intent));
    p.tooltip = std::string(ReviewIntents::tooltip(intent));
    p.expansionKey = expansionKey(kind, intent);

    std::int64_t total = 0, selectedSize = 0, unselectableSize = 0;
    std::size_t selectedCount = 0, unselectableCount = 0, eligibleSelected = 0;
    // A group of one never counts as sharing a reason. For two or more, the first reason that
    // differs from the front candidate's settles it, and rows show their location only when all
    // reasons match.
    bool sameReason = candidates.size() >= 2;
    for (const ScanCandidate* c : candidates) {
        const bool selected = !selectedIDs.empty() && selectedIDs.contains(c->id);
        if (selected) {
            ++selectedCount;
            selectedSize = saturatingAdd(selectedSize, c->size);
        }
        if (c->isSelectable()) {
            p.cleanable.push_back(c);
            total = saturatingAdd(total, c->size);
            // Items already in the trash and withheld items still count in the cleanable size, but
            // the checkbox must not add them. An empty isWithheld withholds nothing; it is tested
            // first because calling an empty std::function throws.
            if (c->category != ScanCategory::trash && !(isWithheld && isWithheld(*c))) {
                p.eligible.push_back(c);
                if (selected) ++eligibleSelected;
            }
        } else {
            ++unselectableCount;
            unselectableSize = saturatingAdd(unselectableSize, c->size);
        }
        if (sameReason && c->reason != candidates.front()->reason) sameReason = false;
    }
    p.rowsShowLocation = sameReason;

    SharedFormatters& f = SharedFormatters::shared();
    std::vector<std::string> parts;
    if (!p.cleanable.empty()) parts.push_back(itemCount(p.cleanable.size()));
    if (unselectableCount > 0)
        parts.push_back(std::to_string(unselectableCount) + " to review in Files · " + f.bytes(unselectableSize));
    // The separator goes only between parts, so either part can stand alone, as in "3 items" or "2
    // to review in Files" with its size.
    for (std::size_t i = 0; i < parts.size(); ++i) p.detail += (i ? " · " : "") + parts[i];

    // With nothing eligible there is no checkbox. This also keeps the equality below from holding
    // as 0 == 0.
    if (!p.eligible.empty()) {
        const bool allSelected = !selectedIDs.empty() && eligibleSelected == p.eligible.size();
        CleanupGroupCheckbox box;
        // Off looks at every selected candidate, on only at the eligible ones. With 3 eligible and
        // 2 of them selected the box is mixed and a click selects; with all 3 selected a click
        // removes. A selected item that is not eligible is enough to make the box mixed.
        box.state = selectedCount == 0 ? CleanupCheckboxState::off
                    : allSelected      ? CleanupCheckboxState::on
                                       : CleanupCheckboxState::mixed;
        box.look = cleanupCheckboxLook(box.state);
        box.clickSelects = !allSelected;
        box.accessibilityLabel = allSelected ? "Remove " + p.title + " from cleanup" : "Add " + p.title + " to cleanup";
        box.tooltip = allSelected ? "Remove everything in this group from cleanup"
                                  : "Add everything in this group to cleanup";
        p.checkbox = std::move(box);
    }

    if (kind == CleanupSectionKind::ready) {
        p.total = readySize(selectedSize, total);
    } else {
        // Outside the ready section the total ignores the selection, which the count reports
        // instead. A group with nothing cleanable shows no total.
        if (!p.cleanable.empty()) p.total = {{f.bytes(total), TXColor::text}};
        p.count = selectedCount > 0
                      ? std::vector<TextRun>{{std::to_string(selectedCount) + " in cleanup", TXColor::accentDeep}}
                      : std::vector<TextRun>{{"Review", TXColor::secondary}};
    }
    // Moved last because the loop reads it. The cleanable and eligible lists point at the
    // candidates themselves, so the move does not disturb them.
    p.candidates = std::move(candidates);
    return p;
}

}  // namespace dravik
