/*
 * Builds the update rows from a release, the last check and the feed's server. One `canCheck` flag
 * enables both the check button and the release's Update button.
 */
#include "screens/settings/UpdateRowsPresentation.h"

#include "core/SharedFormatters.h"

namespace dravik {

UpdateRowsPresentation UpdateRowsPresentation::present(const std::optional<AvailableRelease>& latest,
                                                       const std::optional<Date>& lastCheckedAt, bool canCheck,
                                                       bool checksAutomatically,
                                                       const std::optional<std::string>& server, Date now) {
    UpdateRowsPresentation p;
    // A known release wins over the date: even just after a check, the status says it is
    // available, not "Up to date".
    if (latest)
        p.status = "Dravik " + latest->version + " is available.";
    else if (!lastCheckedAt)
        p.status = "Not checked for updates yet";
    else
        p.status = "Up to date · checked " + relativeTessikDate(*lastCheckedAt, now);
    p.checkEnabled = canCheck;
    if (latest) {
        // The empty block brings its default texts; the lines below fill in what varies.
        p.release = ReleaseBlock{};
        p.release->release = *latest;
        p.release->updateEnabled = canCheck;
    }
    p.checksAutomatically = checksAutomatically;
    p.automaticDetail = server ? "Once a day, Dravik asks " + *server +
                                     " for the newest version. Nothing about your files is sent."
                               : "No update feed is set up, so Dravik doesn’t check for updates.";
    return p;
}

}  // namespace dravik
