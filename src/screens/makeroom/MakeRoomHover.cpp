/*
 * Keeps the hovered item and its meter preview in step as the pointer moves between rows. Row
 * events go through the two setters, which drop equal values.
 */
#include "screens/makeroom/MakeRoomHover.h"

namespace dravik {

void MakeRoomHover::setCandidateID(std::optional<Uuid> id) {
    if (id != m_candidateID.value()) m_candidateID.set(id);
}

void MakeRoomHover::setPreview(std::optional<MakeRoomMeterSegment> segment) {
    if (segment != m_preview.value()) m_preview.set(std::move(segment));
}

void MakeRoomHover::clear() {
    setCandidateID(std::nullopt);
    setPreview(std::nullopt);
}

void MakeRoomHover::enterRow(const ScanCandidate& candidate, bool isPlanned) {
    setCandidateID(candidate.id);
    // A planned row must drop the preview itself, since the previous row's may still be set if its
    // leave event comes later.
    if (isPlanned)
        setPreview(std::nullopt);
    else
        setPreview(MakeRoomMeterSegment{candidate.id, candidate.displayName, candidate.size,
                                        candidate.safety != SafetyLevel::safe});
}

void MakeRoomHover::leaveRow(const Uuid& candidateID) {
    if (m_candidateID.value() != candidateID) return;
    clear();
}

}  // namespace dravik
