#pragma once

#include <memory>
#include <optional>
#include <string>

#include "diskmap/ExplorePresentation.h"

namespace dravik {

class ExplorePort;

// What the Explore page shows, decided from the model.
struct ExplorePagePresentation {
    enum class Content { reconnect, scan, results };

    std::string title = "Explore";
    std::string subtitle = "See this volume, then drill into its folders";
    bool showsSwitch = false;
    std::string switchLabel = "Explore view";
    Content content = Content::scan;
    // The empty state of `reconnect` and `scan`.
    std::string emptySymbol;
    std::string emptyTitle;
    std::string emptyMessage;
    std::optional<std::string> emptyActionTitle;
    // Above the results: the last scan was stopped.
    bool showsStoppedNotice = false;
    std::string noticeSymbol = "pause.circle";
    std::string noticeTitle = "This scan was stopped";
    std::string noticeMessage =
        "The full disk capacity is shown. Folder detail includes only completed, readable locations.";
    std::string noticeActionTitle = "Scan again";
    ExplorePresentation presentation = ExplorePresentation::map;
};

// The Explore page without its widgets: the map / list switch, what the
// page shows, the scan action, and carrying out the model's requests to
// show a path on the map. Built afresh with the page, so it opens on the map.
//
// Threads: main thread only. The model outlives the page.
class ExplorePage {
public:
    explicit ExplorePage(std::shared_ptr<ExplorePort> model);

    ExplorePresentation presentation() const { return m_presentation; }
    void setPresentation(ExplorePresentation presentation) { m_presentation = presentation; }
    ExplorePagePresentation present() const;

    // Behind "Scan …" and "Scan again": checks the volume, then scans.
    void scan();

    // The page came on screen.
    void appeared();
    // The model published: a new selected volume drops a pending request;
    // a new request is carried out when the map holds it.
    void modelChanged();
    // The map session published a presentation (any value).
    void sessionPresentationChanged() { applyExploreFocusIfAvailable(); }

    // Shows the requested path on the map once the map holds it.
    void applyExploreFocusIfAvailable();

private:
    std::shared_ptr<ExplorePort> m_model;
    ExplorePresentation m_presentation = ExplorePresentation::map;
    std::string m_volumeID;
    std::optional<std::string> m_focusPath;
};

}  // namespace dravik
