#pragma once

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "storage/OverviewPagePresentation.h"

class QScrollArea;
class QVBoxLayout;

namespace dravik {

class OverviewStorageOwnerRow;
class StorageChangeTag;
class TessikButton;

// The detail of the selected area: its header with size and share, its
// description, its change or the note that the map is being updated, the
// box of its owners, and under a divider the next-step bar. Built afresh
// from each presentation; the page keeps the state.
class OverviewDetailPanel : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> openStory;
        std::function<void(const std::string& ownerID)> toggleOwner;
        std::function<void(const OverviewStorageOwner&, const OverviewStorageOwnerDetail&)> openOwner;
        std::function<void(OverviewNextStep::Action)> nextStep;
    };
    OverviewDetailPanel(Actions actions, QWidget* parent = nullptr);
    void setDetail(const OverviewDetail& detail);
    const OverviewDetail& detail() const { return m_detail; }

    const std::vector<OverviewStorageOwnerRow*>& ownerRows() const { return m_ownerRows; }
    QWidget* ownerBox() const { return m_ownerBox; }
    StorageChangeTag* changeTag() const { return m_changeTag; }
    TessikButton* nextStepButton() const { return m_nextStep; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    Actions m_actions;
    OverviewDetail m_detail;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_ownerBox = nullptr;
    QWidget* m_content = nullptr;
    TessikButton* m_nextStep = nullptr;
    StorageChangeTag* m_changeTag = nullptr;
    std::vector<OverviewStorageOwnerRow*> m_ownerRows;
};

}  // namespace dravik
