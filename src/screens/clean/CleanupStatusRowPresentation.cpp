/*
 * Builds the notice about unscanned locations in two steps: defaults from the snapshot and the
 * caller's detail, then overrides chosen by the advice. Without advice it returns after the first
 * step, which leaves the action at none. The result only names an action, so carrying it out is
 * left to whoever receives it.
 */
#include "screens/clean/CleanupStatusRowPresentation.h"

#include "screens/clean/ScanSnapshotLimits.h"

namespace dravik {

UnscannedNoticePresentation presentUnscannedNotice(const ScanSnapshot& snapshot,
                                                   const std::optional<ScanAccessAdvice>& advice,
                                                   const std::string& detail, const std::string& scanAgainTitle) {
    UnscannedNoticePresentation p;
    p.symbol = "exclamationmark.shield";
    p.title = unscannedLocationsTitle(snapshot);
    p.detail = detail;
    p.tint = TXColor::review;
    if (!advice) return p;
    switch (advice->value) {
        // The caller's detail is kept in this case; the other cases replace it.
        case ScanAccessAdvice::grantAccess:
            p.actionTitle = "Review access…";
            p.action = UnscannedNoticeAction::review;
            break;
        case ScanAccessAdvice::reopen:
            p.detail = "Access settings changed. Reopen Dravik to use them.";
            p.actionTitle = "Reopen Dravik";
            p.action = UnscannedNoticeAction::relaunch;
            break;
        case ScanAccessAdvice::scanAgain:
            p.detail = "Dravik can read them now.";
            p.actionTitle = scanAgainTitle;
            p.action = UnscannedNoticeAction::scanAgain;
            break;
        case ScanAccessAdvice::staysPrivate:
            // The lock and the secondary colour replace the warning look set above, because the
            // person has nothing to grant here.
            p.symbol = "lock.shield";
            p.detail = "The system keeps them to itself, even from Dravik.";
            p.tint = TXColor::secondary;
            p.actionTitle = "Details…";
            p.action = UnscannedNoticeAction::review;
            break;
    }
    return p;
}

}  // namespace dravik
