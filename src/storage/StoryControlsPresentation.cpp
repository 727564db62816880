/*
 * Turns plain flags and strings into the values that the Story page's small controls draw, keeping
 * no state between calls.
 */
#include "storage/StoryControlsPresentation.h"

#include "core/DateStyles.h"

namespace dravik {

StoryMapUpdateControlPresentation storyMapUpdateControl(bool isScanning, const std::string& title, bool isDisabled) {
    StoryMapUpdateControlPresentation p;
    p.showsProgress = isScanning;
    p.buttonTitle = title;
    p.buttonEnabled = !isDisabled;
    return p;
}

StaleMapNoticePresentation staleMapNotice(bool isScanning, Date mapDate, const std::string& change, bool canUpdate) {
    StaleMapNoticePresentation p;
    p.title = "Your last map is from " + DateStyles::abbreviatedDate(mapDate);
    p.message = change + (isScanning ? ". Folders show here when the update finishes."
                                     : ". Update the map to see which folders.");
    // During a scan the action stays absent even when canUpdate is true, because the message then
    // tells the person to wait.
    if (!isScanning && canUpdate) p.actionTitle = "Update map";
    return p;
}

double storyStepButtonOpacity(bool isDisabled) { return isDisabled ? 0.35 : 1; }

}  // namespace dravik
