#pragma once

#include <QWidget>

#include <memory>
#include <vector>

#include "core/Observable.h"
#include "design/views/NextTurnCall.h"
#include "diskmap/ExplorePage.h"
#include "diskmap/ExploreStorageArea.h"

class QScrollArea;
class QVBoxLayout;

namespace dravik {

class DiskAnalyzerView;
class ExploreLargestItems;
class ExplorePort;
class Workspace;
template <class Value>
class TXSegmentedControl;

// The Explore page: the header with the Map / List switch, the empty
// states of a disconnected or unscanned volume, the stopped-scan notice,
// and the storage map card or the largest items, on one scrolling page in
// the page frame, with the cleanup selection bar (handed in by the main
// window) as a bottom inset. It re-renders once per event-loop turn after
// the model or the map session changed.
//
// Threads: main thread only. The model and its session outlive the page.
class ExploreView : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `bottomInset` (may be nullptr).
    ExploreView(std::shared_ptr<ExplorePort> model, QWidget* bottomInset, DescribeStorageArea describeArea,
                Workspace& workspace, QWidget* parent = nullptr);
    ~ExploreView() override;

    ExplorePage& page() { return m_page; }
    const ExplorePagePresentation& presentation() const { return m_presentation; }
    // Presents the model again now (changes do it once per turn).
    void render();
    // As the switch does.
    void choose(ExplorePresentation presentation);

    DiskAnalyzerView* map() const { return m_map; }
    ExploreLargestItems* list() const { return m_list; }
    TXSegmentedControl<ExplorePresentation>* switchControl() const { return m_switch; }
    QWidget* secondRow() const { return m_row; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void flush();
    void rebuildHeader();
    void rebuildRow();

    std::shared_ptr<ExplorePort> m_model;
    ExplorePage m_page;
    DescribeStorageArea m_describeArea;
    Workspace& m_workspace;
    ExplorePagePresentation m_presentation;
    std::vector<Observation> m_observations;
    NextTurnCall m_flush{this, [this] { flush(); }};
    bool m_sessionPublished = false;
    bool m_appeared = false;
    int m_headerShape = -1;
    std::string m_rowShape;

    QScrollArea* m_scroll;
    QVBoxLayout* m_column;
    QWidget* m_header = nullptr;
    TXSegmentedControl<ExplorePresentation>* m_switch = nullptr;
    QWidget* m_row = nullptr;
    DiskAnalyzerView* m_map = nullptr;
    ExploreLargestItems* m_list = nullptr;
};

}  // namespace dravik
