#pragma once

#include <optional>

#include "core/Observable.h"
#include "core/ScanCandidate.h"
#include "platform/Uuid.h"
#include "screens/makeroom/MakeRoomMeterSegment.h"

namespace dravik {

// The hover state the plan rows and the goal meter share: the item under the
// pointer and the segment the meter previews for an item not yet planned.
// A set tells the field's observers only when the value really changes, so
// rows that repeat the same hover cause no redraw.
//
// Threads: main thread only.
class MakeRoomHover {
public:
    MakeRoomHover() = default;
    MakeRoomHover(const MakeRoomHover&) = delete;
    MakeRoomHover& operator=(const MakeRoomHover&) = delete;

    const Observable<std::optional<Uuid>>& candidateID() const { return m_candidateID; }
    const Observable<std::optional<MakeRoomMeterSegment>>& preview() const { return m_preview; }

    void setCandidateID(std::optional<Uuid> id);
    void setPreview(std::optional<MakeRoomMeterSegment> segment);
    void clear();

    // The pointer entered a plan row: it names the row, and previews the
    // item on the meter unless it is planned already.
    void enterRow(const ScanCandidate& candidate, bool isPlanned);
    // The pointer left a plan row: clears only while the hover still names
    // that row (another row or the meter may have taken it already).
    void leaveRow(const Uuid& candidateID);
    // Whether the row of `candidateID` is drawn highlighted.
    bool highlights(const Uuid& candidateID) const { return m_candidateID.value() == candidateID; }

private:
    Observable<std::optional<Uuid>> m_candidateID;
    Observable<std::optional<MakeRoomMeterSegment>> m_preview;
};

}  // namespace dravik
