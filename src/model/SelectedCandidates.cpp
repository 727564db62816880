/*
 * Edits the set of selected ids in the volume's session, taking what changed from the results of
 * the set operations themselves.
 */
#include "model/SelectedCandidates.h"

#include <utility>

namespace dravik {

void SelectedCandidates::replace(std::set<Uuid> ids) { list().set(std::move(ids)); }

int SelectedCandidates::change(const std::set<Uuid>& ids, bool selected) {
    // Ids already in the wanted state count zero: adding {a, b} to {b} returns 1.
    int changed = 0;
    list().modify([&](std::set<Uuid>& current) {
        for (const Uuid& id : ids) {
            if (selected)
                changed += current.insert(id).second ? 1 : 0;
            else
                changed += static_cast<int>(current.erase(id));
        }
    });
    return changed;
}

bool SelectedCandidates::toggle(const Uuid& id) {
    bool nowSelected = false;
    list().modify([&](std::set<Uuid>& current) {
        // erase returns 0 for an absent id, which is then the one to add.
        nowSelected = current.erase(id) == 0;
        if (nowSelected) current.insert(id);
    });
    return nowSelected;
}

void SelectedCandidates::keepOnly(const std::set<Uuid>& remaining) {
    std::set<Uuid> kept;
    for (const Uuid& id : ids().value())
        if (remaining.contains(id)) kept.insert(id);
    replace(std::move(kept));
}

}  // namespace dravik
