#include "model/TessikStoragePages.h"

#include <algorithm>

namespace dravik {

void TessikStoragePages::makeRoom(std::int64_t goalBytes) {
    m_model.setRequestedMakeRoomTargetBytes(std::clamp(goalBytes, kSmallestGoal, kLargestGoal));
    m_model.setSection(AppSection::makeRoom);
}

}  // namespace dravik
