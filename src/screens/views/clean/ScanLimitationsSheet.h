#pragma once

#include <QWidget>

#include <functional>
#include <memory>

#include "core/ScanAccessAdvice.h"
#include "core/ScanSnapshot.h"
#include "screens/clean/AccessAdviceRefresher.h"
#include "screens/clean/ScanLimitationsPresentation.h"

class QHBoxLayout;

namespace dravik {

class DesignLabel;
class MainExecutor;
class SheetHost;
class CleanStatusPort;
class TessikButton;
class TessikModel;

// What a partial scan left out: the scan areas it covers, the first six
// locations it could not read, the categories that were off, and the Full
// Disk Access advice that applies now with the buttons that act on it.
// Starts at the grant-access advice and refreshes when first shown and
// each time the application comes to the front. "Open Full Disk Access…"
// keeps it open; "Scan again" and "Reopen Dravik" close it first.
//
// Threads: main thread only; the refresher owns the off-thread work.
class ScanLimitationsSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 620;

    ScanLimitationsSheet(std::shared_ptr<CleanStatusPort> status, std::shared_ptr<MainExecutor> executor,
                         const ScanSnapshot& snapshot,
                         AccessAdviceRefresher::Resolver resolver = AccessAdviceRefresher::liveResolver(),
                         QWidget* parent = nullptr);
    ~ScanLimitationsSheet() override;

    // Presents a sheet for the model's current snapshot in `host`; `closed`
    // runs once it is gone, however it closed.
    static ScanLimitationsSheet* present(SheetHost& host, std::shared_ptr<CleanStatusPort> status,
                                         std::shared_ptr<MainExecutor> executor,
                                         AccessAdviceRefresher::Resolver resolver = AccessAdviceRefresher::liveResolver(),
                                         std::function<void()> closed = {});
    // The same over the central model, through its status port.
    static ScanLimitationsSheet* present(SheetHost& host, std::shared_ptr<TessikModel> model,
                                         std::shared_ptr<MainExecutor> executor,
                                         AccessAdviceRefresher::Resolver resolver = AccessAdviceRefresher::liveResolver(),
                                         std::function<void()> closed = {});

    // How the sheet leaves the screen (its host's dismissal).
    void setDismiss(std::function<void()> dismiss) { m_dismiss = std::move(dismiss); }
    // How it takes another height when its advice changes (its host's resize).
    void setResize(std::function<void(QSize)> resize) { m_resize = std::move(resize); }
    // Its size at its one width, the wrapping texts whole.
    QSize preferredSize() const;
    void applicationBecameActive();

    ScanAccessAdvice advice() const { return m_advice; }
    const ScanLimitationsPresentation& presentation() const { return m_presentation; }
    QWidget* heading() const;
    // The buttons of the bottom row after "Done", left to right.
    std::vector<TessikButton*> adviceButtons() const { return m_buttons; }
    TessikButton* doneButton() const { return m_done; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void present();
    void act(ScanLimitationsPresentation::Action action, bool closes);
    void close();

    std::shared_ptr<CleanStatusPort> m_status;
    ScanSnapshot m_snapshot;
    ScanAccessAdvice m_advice = ScanAccessAdvice::grantAccess;
    ScanLimitationsPresentation m_presentation;
    AccessAdviceRefresher m_refresher;
    std::function<void()> m_dismiss;
    std::function<void(QSize)> m_resize;
    DesignLabel* m_title;
    DesignLabel* m_explanation;
    QHBoxLayout* m_buttonRow;
    TessikButton* m_done;
    std::vector<TessikButton*> m_buttons;
    bool m_shown = false;
};

}  // namespace dravik
