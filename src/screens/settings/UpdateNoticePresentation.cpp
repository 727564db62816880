/*
 * Turns a known release into the text of the update banner, and the state of the rest of the app
 * into the flags that hold it back. The two functions share no state, so the caller joins their
 * answers.
 */
#include "screens/settings/UpdateNoticePresentation.h"

namespace dravik {

UpdateNoticePresentation UpdateNoticePresentation::present(const AvailableRelease& release, bool canCheck) {
    UpdateNoticePresentation p;
    p.title = "Dravik " + release.version + " is available";
    p.updateEnabled = canCheck;
    return p;
}

UpdateNoticeBusy updateNoticeBusy(bool showingOnboarding, CleanupActivity cleanupActivity, bool maintainWorking,
                                  CompressionPhase compression, std::optional<ContainerStorageModel::Work> containers) {
    // An empty `containers` compares unequal to `cleaning`, so it reads as not cleaning.
    return {
        .showingOnboarding = showingOnboarding,
        .cleanupActivityRunning = cleanupActivity != CleanupActivity::idle,
        .maintainWorking = maintainWorking,
        .compressingOrUncompressing =
            compression == CompressionPhase::compressing || compression == CompressionPhase::uncompressing,
        .containersCleaning = containers == ContainerStorageModel::Work::cleaning,
    };
}

}  // namespace dravik
