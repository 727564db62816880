/*
 * Carries out a clear the person has confirmed, by calling the matching operation of the settings
 * port.
 */
#include "screens/settings/LocalDataClearing.h"

#include "screens/settings/SettingsPort.h"

namespace dravik {

void confirmLocalDataClear(const LocalDataConfirmation& c, SettingsPort& port) {
    // The clears below take no disk argument, so the check must come first. It compares ids, and
    // the name serves only the notice.
    if (c.clear != LocalDataClear::keepChoices && port.selectedVolume().id != c.volumeID) {
        port.setNotice(c.volumeName + " is no longer the selected disk, so nothing was cleared.");
        return;
    }
    switch (c.clear) {
        case LocalDataClear::storageStory: port.clearStorageStory(); break;
        case LocalDataClear::runway: port.clearCapacityHistory(); break;
        case LocalDataClear::receipts: port.clearCleanupHistory(); break;
        case LocalDataClear::keepChoices: port.clearKeepChoices(); break;
    }
}

}  // namespace dravik
