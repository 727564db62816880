/*
 * Turns the counts and states of the local records into the rows of the Local data pane, and makes
 * the text of the dialog behind each clear button. Both work from the same Inputs, but a dialog
 * also keeps the id and name of its disk, which confirmLocalDataClear compares with the selection
 * later.
 */
#include "screens/settings/LocalDataPanePresentation.h"

namespace dravik {
namespace {

// Adds a plain "s" for any count but one, so 0 gives "0 receipts" and 1 gives "1 receipt"; a noun
// with another plural needs its own wording, as in runwayRecordsDetail.
std::string counted(std::size_t n, const char* noun) {
    return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

}  // namespace

std::string runwayRecordsDetail(std::size_t n) {
    return (n == 1 ? std::string("1 daily reading") : std::to_string(n) + " daily readings") +
           " · totals only, no file names";
}

LocalDataPanePresentation LocalDataPanePresentation::present(const Inputs& in) {
    LocalDataPanePresentation p;
    p.recordsTitle = "Records for " + in.volume.name;

    const bool unreadable = in.storyLoadError.has_value();
    p.storyDetail = unreadable ? "Couldn’t be read. Reset to start a new baseline." : counted(in.storyCheckpoints, "checkpoint");
    // A load error enables the button even with no checkpoints counted, since resetting is then
    // what the row offers. Without an error, zero checkpoints leave nothing to clear and disable
    // it.
    p.storyClear = {unreadable ? "Reset…" : "Clear…", unreadable || in.storyCheckpoints > 0,
                    unreadable ? "Reset the unreadable Story" : "Clear past checkpoints"};
    p.mapsStoryWhenIdle = in.mapsStoryWhenIdle;

    // Clearing is followed by the day's reading at once: the row says the
    // count began again rather than seem to have kept one.
    p.runwayDetail = (in.readingsStartedOver ? "Started over after clearing · " : "") + runwayRecordsDetail(in.dailyReadings);
    // Depends on the count alone, so after a clear the button is usable again as soon as one new
    // reading exists.
    p.runwayClear = {"Clear…", in.dailyReadings > 0, "Forget the daily free-space readings for this disk"};

    p.receiptsDetail = counted(in.receipts, "receipt");
    // Receipts can be cleared only while no cleanup activity is under way, however many there are.
    p.receiptsClear = {"Clear…", in.receipts > 0 && in.cleanupActivity == CleanupActivity::idle,
                       "Clear cleanup receipts"};

    p.keepDetail = counted(in.keptChoices, "choice");
    p.keepClear = {"Forget choices…", in.keptChoices > 0, {}};
    return p;
}

LocalDataConfirmation LocalDataPanePresentation::confirmation(LocalDataClear clear, const Inputs& in) {
    LocalDataConfirmation c;
    c.clear = clear;
    // Copied now, so that the dialog goes on naming the same disk if the selection changes while
    // it is open.
    c.volumeID = in.volume.id;
    c.volumeName = in.volume.name;
    const std::string& name = in.volume.name;
    switch (clear) {
        case LocalDataClear::receipts:
            c.title = "Clear cleanup receipts?";
            c.message = "This removes receipts and their recovery links from Dravik for " + name +
                        ". Files already in Trash stay there and remain accessible in Files.";
            c.destructiveTitle = "Clear receipts";
            break;
        case LocalDataClear::storageStory:
            c.title = "Clear past Storage Story checkpoints?";
            // Tests the same load error as the row does, so a "Reset…" button leads to the text
            // about replacing the unreadable file.
            c.message = in.storyLoadError
                            ? "This replaces the unreadable local Story file with a new baseline when a current scan is "
                              "available. Cleanup receipts and files are unchanged."
                            : "This removes older storage checkpoints for " + name +
                                  ". The current cleanup scan is kept as a new baseline when available. Cleanup "
                                  "receipts and files are unchanged.";
            c.destructiveTitle = "Clear checkpoints";
            break;
        case LocalDataClear::runway:
            c.title = "Clear Disk Runway readings?";
            c.message = "Disk Runway forgets the daily free space it noted for " + name +
                        " and starts learning again. Storage Story checkpoints are kept and still count toward the "
                        "forecast.";
            c.destructiveTitle = "Clear readings";
            break;
        // The text names no disk because these choices are app-wide; the volume id is still filled
        // in, but confirmLocalDataClear does not compare it for this case.
        case LocalDataClear::keepChoices:
            c.title = "Forget saved Keep choices?";
            c.message = "These items can appear in future cleanup scans again. Custom exclusions and protected "
                        "locations remain in place. Nothing is added to cleanup or removed now.";
            c.destructiveTitle = "Forget choices";
            break;
    }
    return c;
}

}  // namespace dravik
