#pragma once

#include <QWidget>

#include <functional>

#include "core/Observable.h"
#include "storage/StoryControlsPresentation.h"
#include "storage/StoryMapActivity.h"

namespace dravik {

class MappingProgressLabel;
class TessikButton;

// Starts a map read for the Story, or shows its progress while one runs
// (then no button, whatever `isDisabled` says). Follows the session's
// published values; the session outlives the control. Main thread.
class StoryMapUpdateControl : public QWidget {
    Q_OBJECT
public:
    StoryMapUpdateControl(StoryMapActivity activity, const QString& title, bool isDisabled,
                          std::function<void()> action, QWidget* parent = nullptr);

    const StoryMapUpdateControlPresentation& presentation() const { return m_presentation; }
    TessikButton* button() const { return m_button; }
    MappingProgressLabel* progress() const { return m_progress; }

private:
    void present();

    StoryMapActivity m_activity;
    QString m_title;
    bool m_isDisabled;
    StoryMapUpdateControlPresentation m_presentation;
    TessikButton* m_button = nullptr;
    MappingProgressLabel* m_progress = nullptr;
    Observation m_scanning;
    Observation m_mappingProgress;
};

}  // namespace dravik
