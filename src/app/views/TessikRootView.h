#pragma once

// The main window's content: the canvas backdrop, the sidebar beside the
// page of the selected section (under the update notice slot), a strip
// along the top that drags the window, and everything presented over the
// pages, from the model's state alone: the welcome, review and item
// inspector sheets, the error alert, the notice toast and the overlay of a
// running cleanup. It keeps the stored last page, and the volume list, in
// step with the window: the list is read again when the window becomes
// active and when a volume is mounted, unmounted or renamed.
//
// Threads: main thread only. Model changes reach it through one queued
// signal per event-loop turn, so the sidebar and the page re-render once
// per model step, after the step.

#include <QWidget>

#include <memory>

#include "core/AppSection.h"
#include "core/Observable.h"
#include "app/RootPresentation.h"
#include "app/views/PageDestination.h"
#include "platform/MountWatcher.h"

namespace dravik {

class AccessibilityAnnouncing;
class AlertPresenting;
class AtmosphericCanvas;
class CleanupSheetAgentSource;
class CandidateInspector;
class CleanupActivityOverlay;
class ModelChangeRelay;
class NoticeToast;
class NoticeToastController;
class WelcomeView;
class Workspace;
class SheetHost;
class TessikModel;
class ShellModelAdapter;
class TessikSidebar;
class TitleBarStrip;
class UpdateNoticeSlot;

class TessikRootView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSidebarPadding = 8;
    static constexpr int kDetailTopPadding = 48;
    static constexpr int kTitleStripHeight = 48;
    static constexpr int kTitleStripInset = 100;

    struct Dependencies {
        // The central model; the window's own views reach it through their
        // ports over it, the pages through theirs.
        std::shared_ptr<TessikModel> model;
        // The model's own main thread and clock, for the pages.
        std::shared_ptr<MainExecutor> mainExecutor;
        std::shared_ptr<Clock> clock;
        // Builds the watcher of mounts and renames; none when empty.
        MountWatcherFactory watchMounts;
        // Speaks new notices; announces over this view when null.
        std::shared_ptr<AccessibilityAnnouncing> announcer;
        // Shows the error alert; message boxes over this view's window when null.
        std::shared_ptr<AlertPresenting> alerts;
        // Brings the file manager forward on the Trash; the system's when null.
        std::shared_ptr<Workspace> workspace;
        // The agent's side of the review sheet; no agent proposals when null.
        std::shared_ptr<CleanupSheetAgentSource> agentProposals;
        // The container engines' disks the Overview reads; none known when null.
        std::shared_ptr<ContainerDisksPort> containerDisks;
        // The Compress page's model; the page is not built when null.
        std::shared_ptr<CompressionModel> compression;
        // The disks as partitioning reads them, for the pages that list disks.
        std::shared_ptr<PartitioningModel> partitioning;
        // The "Turn on Open at login in Settings" link; none when empty.
        OpenAtLoginLinkFactory openAtLoginLink;
        // The speed-test model; the central model's when null.
        std::shared_ptr<SpeedTestModel> speedTest;
        // Builds the watcher of block devices; none when empty.
        BlockDeviceWatcherFactory watchBlockDevices;
        // The update checker (the notice above the pages and Settings' rows)
        // and its server's name; no notice and no rows when null.
        std::shared_ptr<UpdateChecker> updates;
        std::optional<std::string> updateServer;
        // Settings' "Open at login" row and Agents pane; left out when empty.
        OpenAtLoginRowFactory openAtLoginRow;
        std::function<QWidget*(QWidget* parent)> agentSettings;
        // The Containers & VMs page's model, whose work (with compression's) also keeps the
        // update notice away; that page stays unbuilt and nothing counts as busy when null.
        std::shared_ptr<ContainerStorageModel> containers;
    };

    explicit TessikRootView(Dependencies dependencies, QWidget* parent = nullptr);
    ~TessikRootView() override;

    // The window became the active one: read the volumes now, then the
    // notification authorization on a later turn.
    void sceneBecameActive();

    TessikSidebar* sidebar() const { return m_sidebar; }
    QWidget* page() const { return m_page; }
    UpdateNoticeSlot* updateNotice() const { return m_updateNotice; }
    AppSection pageSection() const { return m_pageSection; }
    SheetHost* sheetHost() const { return m_sheets; }
    // What is presented over the pages; null while it is not.
    WelcomeView* welcome() const;
    CandidateInspector* inspector() const;
    QWidget* reviewSheet() const;
    NoticeToast* toast() const { return m_toast; }
    const NoticeToastController& toastController() const { return *m_toastController; }
    CleanupActivityOverlay* activityOverlay() const { return m_overlay; }
    QWidget* titleStrip() const;
    // How many times the window re-rendered after a model change.
    int renderCount() const { return m_renders; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A window shown again shows the disk's free space as it is now.
    void showEvent(QShowEvent* event) override;

private:
    void refreshFromModel();
    void present();
    void presentSheets(const RootPresentation& p);
    void presentAlert(const RootPresentation& p);
    void activityButtonPressed();
    void showPage(AppSection section);
    void sectionChanged(AppSection section);
    void stackLayers();

    // A sheet on show or waiting in the host.
    struct PresentedSheet {
        int id = 0;
        QWidget* content = nullptr;
        Uuid key;  // the plan or the candidate it was made for
    };

    std::shared_ptr<ShellModelAdapter> m_shell;
    PageInputs m_pageInputs;
    AtmosphericCanvas* m_backdrop;
    QWidget* m_columns;
    TessikSidebar* m_sidebar;
    QWidget* m_detail;
    UpdateNoticeSlot* m_updateNotice;
    QWidget* m_page = nullptr;
    AppSection m_pageSection = AppSection::overview;
    TitleBarStrip* m_strip;
    SheetHost* m_sheets;
    NoticeToast* m_toast;
    CleanupActivityOverlay* m_overlay;
    std::shared_ptr<AccessibilityAnnouncing> m_announcer;
    std::shared_ptr<AlertPresenting> m_alerts;
    std::shared_ptr<Workspace> m_workspace;
    std::shared_ptr<CleanupSheetAgentSource> m_agentProposals;
    std::unique_ptr<NoticeToastController> m_toastController;
    std::optional<PresentedSheet> m_welcomeSheet;
    std::optional<PresentedSheet> m_reviewSheet;
    std::optional<PresentedSheet> m_inspectorSheet;
    bool m_alertShown = false;
    ModelChangeRelay* m_relay;
    Observation m_sectionObservation;
    std::unique_ptr<MountWatcher> m_mountWatcher;
    int m_renders = 0;
};

// The drag area of the title-bar strip: a press moves the window with the
// system, a double click toggles the maximised state.
class TitleBarStrip : public QWidget {
    Q_OBJECT
public:
    explicit TitleBarStrip(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

}  // namespace dravik
