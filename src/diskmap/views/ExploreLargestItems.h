#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

#include "diskmap/ExploreLargestItemsPresentation.h"
#include "diskmap/ExploreMinimumSize.h"

class QLineEdit;
class QListView;

namespace dravik {

class DesignLabel;
class ExplorePort;
class LargestItemsListModel;
class Workspace;
template <class Value>
class TXSegmentedControl;

// The List view of the Explore page: a search field, the minimum size and
// the count above a card of the map's largest items; each row adds its
// item to the cleanup, shows it in the file manager or on the map, also
// from its context menu. Built afresh each time the page switches to the
// list, so the search starts empty at "500 MB+".
//
// Threads: main thread only. The model and the session outlive it.
class ExploreLargestItems : public QWidget {
    Q_OBJECT
public:
    ExploreLargestItems(std::shared_ptr<ExplorePort> model, std::function<void(const std::string&)> showOnMap,
                        DescribeStorageArea describeArea, Workspace& workspace, QWidget* parent = nullptr);
    ~ExploreLargestItems() override;

    // Presents the model and the session again now.
    void render();

    const LargestItemsPresentation& presentation() const { return m_presentation; }
    QLineEdit* searchField() const { return m_search; }
    QListView* list() const { return m_list; }
    TXSegmentedControl<ExploreMinimumSize>* minimumControl() const { return m_minimumControl; }
    const LargestItemsCache& cache() const { return m_cache; }

    // The row's actions, as its buttons and menu run them.
    void revealRow(int row);
    void showRowOnMap(int row);
    void actOnRow(int row);

private:
    void rebuildBody();

    std::shared_ptr<ExplorePort> m_model;
    std::function<void(const std::string&)> m_showOnMap;
    DescribeStorageArea m_describeArea;
    Workspace& m_workspace;
    std::string m_home;
    std::string m_query;
    ExploreMinimumSize m_minimum = ExploreMinimumSize::fiveHundredMB;
    LargestItemsCache m_cache;
    // Keeps the map the rows point into alive until the next rendering.
    std::shared_ptr<const DiskMapNode> m_root;
    LargestItemsPresentation m_presentation;
    std::string m_shape;

    QWidget* m_toolbar = nullptr;
    QLineEdit* m_search = nullptr;
    TXSegmentedControl<ExploreMinimumSize>* m_minimumControl = nullptr;
    DesignLabel* m_count = nullptr;
    QWidget* m_body = nullptr;
    QListView* m_list = nullptr;
    LargestItemsListModel* m_listModel = nullptr;
};

}  // namespace dravik
