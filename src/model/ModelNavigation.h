#pragma once

#include <optional>
#include <string>

#include "core/AppSection.h"
#include "core/Observable.h"
#include "settings/SettingsPane.h"
#include "storage/HistorySurface.h"

namespace dravik {

// What the main window shows around the work: the page, the Settings pane,
// the welcome, the History page's surface, the folder Explore is to bring
// into view, and the model's two message slots. A newer message replaces
// the older in its slot; nothing queues.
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
    void setNotice(std::optional<std::string> text) { m_notice.set(std::move(text)); }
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
    Observable<std::optional<std::string>> m_errorMessage;
};

}  // namespace dravik
