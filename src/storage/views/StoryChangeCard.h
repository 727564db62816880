#pragma once

#include <QWidget>

#include <functional>
#include <vector>

#include "storage/StoryMapActivity.h"
#include "storage/StoryPagePresentation.h"

namespace dravik {

class StaleMapNotice;
class StoryChangeRow;
class TessikLinkButton;

// The "What changed" card of the Story page, folder or storage-area
// variant, drawn from its presentation; made anew whenever the page
// changes. Actions go back to the page. Main thread.
class StoryChangeCard : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(StoryChangeScope)> setScope;
        std::function<void()> toggleShowMore;
        std::function<void()> updateMap;
        std::function<void(const std::vector<ScanCandidate>&)> addSafe;
        std::function<void()> openCleanup;
        std::function<void(StoryRowAction, const StoryChangeRowPresentation&)> perform;
    };

    StoryChangeCard(const StoryChangeCardPresentation& card, StoryMapActivity activity, Actions actions,
                    QWidget* parent = nullptr);

    const std::vector<StoryChangeRow*>& rows() const { return m_rows; }
    TessikLinkButton* showMoreButton() const { return m_showMore; }
    QWidget* safeToClearAction() const { return m_safeAction; }

private:
    std::vector<StoryChangeRow*> m_rows;
    TessikLinkButton* m_showMore = nullptr;
    QWidget* m_safeAction = nullptr;
};

}  // namespace dravik
