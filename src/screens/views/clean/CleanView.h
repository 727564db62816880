#pragma once

#include <QWidget>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "screens/clean/CleanModelPort.h"
#include "screens/clean/CleanPagePresentation.h"
#include "screens/clean/CleanRefreshController.h"
#include "screens/views/clean/CleanupGroup.h"

class QScrollArea;
class QVBoxLayout;

namespace dravik {

class CleanupListBarInset;
class CleanupSection;
class Clock;
class MainExecutor;
class ModelChangeRelay;
class PageColumnLayout;
class PastCleanupsLink;
class TessikModel;

// The Clean page: scan, select, review, on one scrolling page in the page
// frame, with the selection bar as a bottom inset that takes room only
// while it shows. Everything it shows is presented afresh from the model
// once per event-loop turn after the model changed; the page keeps only
// which groups are open, which starts empty each time the page is built.
//
// Threads: main thread only. The refresh alarm it holds is dropped with it.
class CleanView : public QWidget {
    Q_OBJECT
public:
    // `executor` and `clock` are the model's own; `opensEveryGroup` shows
    // every group open and keeps it so (the main window passes false).
    CleanView(std::shared_ptr<TessikModel> model, std::shared_ptr<MainExecutor> executor,
              std::shared_ptr<Clock> clock, bool opensEveryGroup = false, QWidget* parent = nullptr);
    ~CleanView() override;

    const CleanPagePresentation& presentation() const { return m_presentation; }
    const std::set<std::string>& expandedGroups() const { return m_expanded; }
    void setGroupExpanded(const std::string& key, bool expanded);
    std::vector<CleanupSection*> sections() const { return m_sections; }
    CleanupListBarInset* barInset() const { return m_barInset; }
    QScrollArea* scrollArea() const { return m_scroll; }
    const CleanRefreshController& refreshController() const { return m_refresh; }

    // Presents the model again now (the relay does it once per turn).
    void render();
    // The application came to the front again.
    void applicationBecameActive();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void updateInPlace();
    QWidget* buildBody();
    QWidget* buildReview();
    void act(CleanAction action);
    CleanupGroup::RowContext rowContext() const;

    std::shared_ptr<TessikModel> m_model;
    std::unique_ptr<CleanModelPort> m_port;
    std::unique_ptr<ModelChangeRelay> m_relay;
    CleanRefreshController m_refresh;
    bool m_opensEveryGroup;
    std::string m_home;
    std::set<std::string> m_expanded;

    CleanPageInputs m_inputs;
    CleanPagePresentation m_presentation;
    std::string m_shape;

    QScrollArea* m_scroll;
    PageColumnLayout* m_frame;
    QWidget* m_column = nullptr;
    std::vector<CleanupSection*> m_sections;
    PastCleanupsLink* m_pastCleanups = nullptr;
    CleanupListBarInset* m_barInset;
};

}  // namespace dravik
