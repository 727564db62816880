#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/AppSection.h"
#include "core/Observable.h"
#include "settings/SettingsPane.h"
#include "storage/HistorySurface.h"

namespace dravik {

// What the main window shows around the work: the page, the Settings pane,
// the welcome, the History page's surface, the folder Explore is to bring
// into view, and the model's two message slots. A newer message replaces
// the older in its slot, with one exception: a notice that work was cut
// off stays until the window has shown it its full time, and the newest
// routine notice meanwhile waits behind it (one, not a queue).
//
// Threads: main thread only.
class ModelNavigation {
public:
    ModelNavigation(AppSection section, bool showOnboarding)
        : m_section(section), m_showOnboarding(showOnboarding) {}
    ModelNavigation(const ModelNavigation&) = delete;
    ModelNavigation& operator=(const ModelNavigation&) = delete;

    const Observable<AppSection>& section() const { return m_section; }
    void setSection(AppSection section) { m_section.set(section); }
    const Observable<SettingsPane>& settingsPane() const { return m_settingsPane; }
    void setSettingsPane(SettingsPane pane) { m_settingsPane.set(pane); }
    const Observable<bool>& showOnboarding() const { return m_showOnboarding; }
    void setShowOnboarding(bool shown) { m_showOnboarding.set(shown); }
    const Observable<HistorySurface>& historySurface() const { return m_historySurface; }
    void setHistorySurface(HistorySurface surface) { m_historySurface.set(surface); }
    // Set by the Overview page; the Explore page clears it once it focused
    // the map on that path.
    const Observable<std::optional<std::string>>& exploreFocusPath() const { return m_exploreFocusPath; }
    void setExploreFocusPath(std::optional<std::string> path) { m_exploreFocusPath.set(std::move(path)); }

    // The information slot; a screen may post its own text (the scan's stop button does).
    const Observable<std::optional<std::string>>& notice() const { return m_notice; }
    // A routine text, or none: shown at once, unless a lasting notice is on
    // show; then it waits behind it, replacing any text waiting there.
    void setNotice(std::optional<std::string> text) {
        if (m_noticeLasts)
            m_waitingNotice = std::move(text);
        else
            m_notice.set(std::move(text));
    }
    // A notice that work was cut off: it replaces whatever shows and stays
    // until noticeShown().
    void setLastingNotice(std::string text) {
        m_noticeLasts = true;
        m_waitingNotice.reset();
        m_notice.set(std::move(text));
    }
    // The window has shown the notice its time, or closed: it goes, and the
    // text that waited behind a lasting notice shows in its place.
    void noticeShown() {
        m_noticeLasts = false;
        m_notice.set(std::exchange(m_waitingNotice, std::nullopt));
    }
    // The failure slot; cleared once the person answered its alert.
    const Observable<std::optional<std::string>>& errorMessage() const { return m_errorMessage; }
    void setErrorMessage(std::optional<std::string> text) { m_errorMessage.set(std::move(text)); }
    void clearErrorMessage() { m_errorMessage.set(std::nullopt); }

private:
    Observable<AppSection> m_section;
    Observable<SettingsPane> m_settingsPane{SettingsPane::general};
    Observable<bool> m_showOnboarding;
    Observable<HistorySurface> m_historySurface{HistorySurface::storageStory};
    Observable<std::optional<std::string>> m_exploreFocusPath;
    Observable<std::optional<std::string>> m_notice;
    bool m_noticeLasts = false;                 // the notice shown is a lasting one
    std::optional<std::string> m_waitingNotice;  // the routine text behind it
    Observable<std::optional<std::string>> m_errorMessage;
};

}  // namespace dravik
