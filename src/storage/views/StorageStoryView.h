#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "design/views/NextTurnCall.h"
#include "storage/StoryPage.h"
#include "storage/StoryPagePresentation.h"

class QScrollArea;
class QVBoxLayout;

namespace dravik {

class DesignLabel;
class FileProbe;
class StoryChangeCard;
class StoryPort;
class StoryTimelineSection;
class TessikButton;
class Workspace;

// The Storage Story surface of the History page: the header with the
// surface picker, the scanning row, then the load-failure card, the Story
// (hero, timeline, what changed, footer), the scan progress or the empty
// state, in a scroll page with the cleanup list bar below. Everything it
// shows comes from the page's presentation, made again once per event-loop
// turn after the model, the map session or the page's own state changed.
// The timeline section is kept across renders, so a drag on the chart goes
// on while the page follows it.
//
// Threads: main thread only. The model, its map session, the workspace
// and the probe outlive the view.
class StorageStoryView : public QWidget {
    Q_OBJECT
public:
    // Widgets from higher areas: the cleanup list bar (`always` false) and
    // the category scan's progress card; each may be empty (nothing shown).
    struct Factories {
        std::function<QWidget*(QWidget* parent)> listBar;
        std::function<QWidget*(QWidget* parent)> scanProgress;
    };

    // `picker`: the header's trailing control, owned from here on; may be
    // nullptr. `rewoundTo`: the point to open at; none for now.
    StorageStoryView(std::shared_ptr<StoryPort> model, Workspace& workspace, Factories factories,
                     QWidget* picker = nullptr, std::optional<std::string> rewoundTo = std::nullopt,
                     QWidget* parent = nullptr, const FileProbe* probe = nullptr, std::string home = {});
    ~StorageStoryView() override;

    StoryPage& page() { return m_page; }
    const StoryPagePresentation& presentation() const { return m_presentation; }
    // Presents the page again now (a change does it on the next turn).
    void render();
    // The application came to the front.
    void applicationBecameActive();

    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* scanningRow() const { return m_scanningRow; }
    QWidget* messageCard() const { return m_message; }
    TessikButton* messageButton() const { return m_messageButton; }
    QWidget* scanProgress() const { return m_scanProgress; }
    QWidget* heroCard() const { return m_heroCard; }
    StoryTimelineSection* timeline() const { return m_timeline; }
    TessikButton* makeRoomButton() const { return m_makeRoom; }
    StoryChangeCard* changeCard() const { return m_changes; }
    QWidget* rewoundNotice() const { return m_rewound; }
    DesignLabel* footer() const { return m_footer; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void flush();
    // Puts `fresh` where `slot` was (or at `index` of `layout`), the old one deleted later.
    void replace(QWidget*& slot, QWidget* fresh, QVBoxLayout* layout, int index);
    QWidget* heroUpper(const StoryHeroPresentation& hero);
    QWidget* heroPrompt(const StoryHeroPresentation& hero);
    void renderContent(const StoryContentPresentation& content);

    std::shared_ptr<StoryPort> m_model;
    Factories m_factories;
    StoryPage m_page;
    StoryPagePresentation m_presentation;
    std::vector<Observation> m_observations;
    NextTurnCall m_flush{this, [this] { flush(); }};

    QScrollArea* m_scroll = nullptr;
    QWidget* m_scanningRow = nullptr;
    QVBoxLayout* m_body = nullptr;
    QWidget* m_message = nullptr;
    TessikButton* m_messageButton = nullptr;
    std::string m_messageTitle;
    QWidget* m_scanProgress = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_contentStack = nullptr;
    QWidget* m_heroCard = nullptr;
    QVBoxLayout* m_heroStack = nullptr;
    QWidget* m_heroUpper = nullptr;
    QWidget* m_timelineDivider = nullptr;
    StoryTimelineSection* m_timeline = nullptr;
    QWidget* m_heroPrompt = nullptr;
    TessikButton* m_makeRoom = nullptr;
    StoryChangeCard* m_changes = nullptr;
    bool m_showsAllChanges = false;
    QWidget* m_rewound = nullptr;
    QWidget* m_footerRow = nullptr;
    DesignLabel* m_footer = nullptr;
};

}  // namespace dravik
