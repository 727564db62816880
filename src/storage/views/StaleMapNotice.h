#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "core/Observable.h"
#include "platform/Date.h"
#include "storage/StoryControlsPresentation.h"
#include "storage/StoryMapActivity.h"

namespace dravik {

class InlineNotice;

// Says that the newest map is older than the selected point and what
// changed since, with "Update map" only when no map is being read and an
// update is possible. Follows the session's published values; the session
// outlives the notice. Main thread.
class StaleMapNotice : public QWidget {
    Q_OBJECT
public:
    StaleMapNotice(StoryMapActivity activity, Date mapDate, std::string change, bool canUpdate,
                   std::function<void()> update, QWidget* parent = nullptr);

    const StaleMapNoticePresentation& presentation() const { return m_presentation; }
    InlineNotice* notice() const { return m_notice; }

private:
    void present();

    StoryMapActivity m_activity;
    Date m_mapDate;
    std::string m_change;
    bool m_canUpdate;
    std::function<void()> m_update;
    StaleMapNoticePresentation m_presentation;
    InlineNotice* m_notice = nullptr;
    Observation m_scanning;
};

}  // namespace dravik
