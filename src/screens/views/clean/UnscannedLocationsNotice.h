#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/ScanAccessAdvice.h"
#include "core/ScanSnapshot.h"
#include "screens/clean/AccessAdviceRefresher.h"
#include "screens/clean/CleanupStatusRowPresentation.h"

namespace dravik {

class CleanStatusPort;
class CleanupStatusRow;
class MainExecutor;
class TessikModel;

// How many locations a scan left unread, with the one piece of Full Disk
// Access advice that applies now. The advice is worked out off the main
// thread when the notice first shows, when the snapshot changes and when
// the application comes to the front; until the first answer the notice
// shows the caller's detail and no link. An answer for an earlier
// snapshot is dropped.
//
// Threads: main thread only; the refresher owns the off-thread work.
class UnscannedLocationsNotice : public QWidget {
    Q_OBJECT
public:
    struct Callbacks {
        std::function<void()> scanAgain;
        std::function<void()> review;
    };

    UnscannedLocationsNotice(std::shared_ptr<CleanStatusPort> status, std::shared_ptr<MainExecutor> executor,
                             const ScanSnapshot& snapshot, std::string detail, std::string scanAgainTitle,
                             Callbacks callbacks, AccessAdviceRefresher::Resolver resolver = AccessAdviceRefresher::liveResolver(),
                             QWidget* parent = nullptr);
    // Over the central model, through its status port.
    UnscannedLocationsNotice(std::shared_ptr<TessikModel> model, std::shared_ptr<MainExecutor> executor,
                             const ScanSnapshot& snapshot, std::string detail, std::string scanAgainTitle,
                             Callbacks callbacks, AccessAdviceRefresher::Resolver resolver = AccessAdviceRefresher::liveResolver(),
                             QWidget* parent = nullptr);
    ~UnscannedLocationsNotice() override;

    // A new snapshot (the page renders again): refreshes when its id changed.
    void setSnapshot(const ScanSnapshot& snapshot, std::string detail);
    void applicationBecameActive();

    const std::optional<ScanAccessAdvice>& advice() const { return m_advice; }
    const UnscannedNoticePresentation& presentation() const { return m_presentation; }
    CleanupStatusRow* row() const { return m_row; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void present();
    void act();

    std::shared_ptr<CleanStatusPort> m_status;
    ScanSnapshot m_snapshot;  // identity and issues; the findings are not needed
    std::string m_detail;
    std::string m_scanAgainTitle;
    Callbacks m_callbacks;
    std::optional<ScanAccessAdvice> m_advice;
    UnscannedNoticePresentation m_presentation;
    AccessAdviceRefresher m_refresher;
    CleanupStatusRow* m_row;
    bool m_shown = false;
};

}  // namespace dravik
