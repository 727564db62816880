#pragma once

#include <optional>
#include <string>

#include "cleanup/StorageVolume.h"
#include "model/CleanupActivity.h"

namespace dravik {

// A button of a Local data row: its title, whether it can be used, its tooltip.
struct LocalDataButton {
    std::string title;
    bool enabled = true;
    std::string tooltip;
};

// One of the four clears, each behind a confirmation.
enum class LocalDataClear { storageStory, runway, receipts, keepChoices };

// A confirmation as it was made: its texts and the disk it speaks of.
struct LocalDataConfirmation {
    LocalDataClear clear = LocalDataClear::receipts;
    std::string title;
    std::string message;
    std::string cancelTitle = "Cancel";
    std::string destructiveTitle;
    std::string volumeID;
    std::string volumeName;
};

// The Local data pane: the records kept for the selected disk and the
// app-wide saved choices, with what each button may do now.
struct LocalDataPanePresentation {
    struct Inputs {
        StorageVolume volume;
        std::optional<std::string> storyLoadError;
        std::size_t storyCheckpoints = 0;
        std::size_t dailyReadings = 0;
        bool readingsStartedOver = false;  // cleared since Dravik started
        std::size_t receipts = 0;
        CleanupActivity cleanupActivity = CleanupActivity::idle;
        bool mapsStoryWhenIdle = true;
        std::size_t keptChoices = 0;
    };

    std::string recordsTitle;
    std::string recordsSymbol = "externaldrive";
    std::string storyTitle = "Storage Story";
    std::string storyDetail;
    LocalDataButton storyClear;
    LocalDataButton openStory{"Open Story", true, {}};
    std::string mapTitle = "Map while idle";
    std::string mapDetail = "Keeps Storage Story current. Reads only changed folders.";
    bool mapsStoryWhenIdle = true;
    std::string runwayTitle = "Disk Runway";
    std::string runwayDetail;
    LocalDataButton runwayClear;
    std::string receiptsTitle = "Cleanup receipts";
    std::string receiptsDetail;
    LocalDataButton receiptsClear;
    LocalDataButton openReceipts{"Open receipts", true, {}};

    std::string appWideTitle = "App-wide local data";
    std::string appWideSymbol = "tray.full";
    std::string keepTitle = "Saved Keep choices";
    std::string keepDetail;
    LocalDataButton keepClear;

    static LocalDataPanePresentation present(const Inputs& inputs);
    // The dialog of one clear, with the texts and disk of now.
    static LocalDataConfirmation confirmation(LocalDataClear clear, const Inputs& inputs);
};

// "1 daily reading · totals only, no file names", "0 daily readings · …".
std::string runwayRecordsDetail(std::size_t dailyReadings);

}  // namespace dravik
