#pragma once

#include <set>

#include "core/Observable.h"
#include "model/WorkingVolume.h"
#include "platform/Uuid.h"

namespace dravik {

// The candidates in the cleanup list, and the one writer of that list: the
// scan's results, the person's changes, picks on the map, a finished
// cleanup and results pruned of moved items each ask this part for their
// change. Every change tells the observers once, whether or not it changed
// anything.
//
// Threads: main thread only. The list lives in the volume's session, so a
// change of volume drops it with the rest of the session.
class SelectedCandidates {
public:
    explicit SelectedCandidates(WorkingVolume& volume) : m_volume(volume) {}
    SelectedCandidates(const SelectedCandidates&) = delete;
    SelectedCandidates& operator=(const SelectedCandidates&) = delete;

    const Observable<std::set<Uuid>>& ids() const { return m_volume.session().selectedCandidateIDs(); }

    void replace(std::set<Uuid> ids);
    void clear() { replace({}); }
    // Adds `ids` (selected) or takes them out; how many changed state.
    int change(const std::set<Uuid>& ids, bool selected);
    void remove(const Uuid& id) { change({id}, false); }
    // Takes the candidate out when it is in, else adds it; true when it is now in.
    bool toggle(const Uuid& id);
    // Keeps only those of the list that are among `remaining`.
    void keepOnly(const std::set<Uuid>& remaining);

private:
    Observable<std::set<Uuid>>& list() { return m_volume.session().m_selectedCandidateIDs; }

    WorkingVolume& m_volume;
};

}  // namespace dravik
