#pragma once

#include <QWidget>

#include <functional>

#include "storage/StoryTimelineSectionPresentation.h"

namespace dravik {

class DesignLabel;
class StoryStepButton;
class TessikLinkButton;

// The bar under the Story timeline: "Earlier point" and "Later point", the
// shown point's moment and figures (read as one element), and either the
// drag hint at now or the change since then with "Back to now".
class StoryScrubBar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> earlier;
        std::function<void()> later;
        std::function<void()> backToNow;
    };

    explicit StoryScrubBar(const StoryScrubBarPresentation& presentation, Actions actions, QWidget* parent = nullptr);
    void setPresentation(const StoryScrubBarPresentation& presentation);

    StoryStepButton* earlierButton() const { return m_earlier; }
    StoryStepButton* laterButton() const { return m_later; }
    TessikLinkButton* backToNowButton() const { return m_backToNow; }
    QWidget* summary() const { return m_summary; }
    DesignLabel* trailingText() const { return m_trailing; }

private:
    Actions m_actions;
    StoryStepButton* m_earlier = nullptr;
    StoryStepButton* m_later = nullptr;
    QWidget* m_summary = nullptr;
    DesignLabel* m_moment = nullptr;
    DesignLabel* m_detail = nullptr;
    DesignLabel* m_trailing = nullptr;
    TessikLinkButton* m_backToNow = nullptr;
};

}  // namespace dravik
