#pragma once

// The application: one process that holds the instance lock, builds the
// central model from live services, shows the main window (unless it was
// started in the background) and quits through the quit coordinator.
//
// Threads: everything here runs on the main thread. The model's and the
// services' background tasks reach it through the QtMainExecutor; at
// shutdown the model is released first and its tasks are given a bounded
// time to end while the event loop still runs, then the executor is
// detached and whatever still runs is stopped and joined, and the stores'
// queues run dry: no task that writes a stored file outlives shutdown().
// The work that reaches the drives through process-wide objects
// (drive-health reads, the partitioning model's reads and actions) is
// joined before main returns, since exit destroys those objects.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/DravikAppDelegate.h"
#include "app/LoginItem.h"
#include "app/MenuPresentation.h"
#include "app/ProcessServices.h"
#include "app/QtAppActivity.h"
#include "app/QtMainExecutor.h"
#include "app/QuitCoordinator.h"
#include "app/views/MainWindowController.h"
#include "model/TessikModel.h"
#include "platform/Notifications.h"
#include "settings/FeedUpdateEngine.h"
#include "settings/UpdateChecker.h"

class QObject;
class QSocketNotifier;

namespace dravik {

class AccessibilityAnnouncer;
class CompressionModel;
class ContainerStorageModel;
class MenuBarItem;
class ModelChangeRelay;
class PartitioningModel;
class StoppedRegistryStore;

class TessikNativeApp {
public:
    // Runs the application until it quits; the process's exit status. A
    // later start hands its request to the running one and returns 0.
    static int run(int argc, char** argv);

    // The live dependencies of the central model, the stores in `supportFolder`.
    static TessikModel::Dependencies modelDependencies(const std::string& supportFolder,
                                                       std::shared_ptr<MainExecutor> executor,
                                                       std::shared_ptr<Clock> clock,
                                                       std::shared_ptr<AccessibilityAnnouncing> announcer,
                                                       std::shared_ptr<UserDefaults> defaults,
                                                       std::shared_ptr<NotificationCenter> notificationCenter,
                                                       std::shared_ptr<ContainerStorageModel> containers,
                                                       std::shared_ptr<PartitioningModel> partitioning);

    // How long shutdown() keeps the event loop turning for the tasks to end
    // by themselves before it stops them.
    static constexpr std::chrono::milliseconds kShutdownWait = std::chrono::seconds(10);

    // Builds every service and the model; shows nothing yet. A quit the
    // application is asked for (QCoreApplication::quit(), the session's end)
    // goes through the quit coordinator like every other.
    TessikNativeApp(std::string supportFolder, std::vector<std::string> arguments, std::string executable,
                    std::chrono::milliseconds shutdownWait = kShutdownWait);
    ~TessikNativeApp();
    TessikNativeApp(const TessikNativeApp&) = delete;
    TessikNativeApp& operator=(const TessikNativeApp&) = delete;

    // The end of launch: the delegate decides, the menu wiring runs, and a
    // plain start shows the main window.
    void launch();
    // A later start's line can still be read while shutdown() turns the
    // loop for the last tasks: by then the window is gone, and it shows none.
    void showWindow() {
        if (m_windows) m_windows->show();
    }
    void requestQuit() { m_quit->requestQuit(); }
    // Quits when the quit signals' pipe (QuitSignals::install()) has a byte.
    void quitOnSignals(int pipe);
    // Releases the model and the services; returns once their tasks have
    // ended and their stores' writes are done.
    void shutdown();
    // After shutdown(): asks the drives' work to stop and joins its threads.
    void endDriveWork();
    DravikAppDelegate& delegate() { return *m_delegate; }
    // The one login item; the pages that show it get it from here.
    const std::shared_ptr<LoginItem>& loginItem() const { return m_loginItem; }

private:
    class Shell;
    void windowClosed();
    void performMenuAction(const MenuAction& action);
    std::vector<MenuPresentation> commandMenus() const;
    // Shows the main window for the window id "main" (the agent bridge's opener).
    std::function<void(std::string_view)> mainWindowOpener();

    std::string m_supportFolder;
    std::vector<std::string> m_arguments;
    std::chrono::milliseconds m_shutdownWait;

    std::shared_ptr<QtMainExecutor> m_executor;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<UserDefaults> m_defaults;
    AppActivity m_activity;
    std::unique_ptr<QtAppActivity> m_qtActivity;
    std::shared_ptr<NotificationCenter> m_notificationCenter;
    std::shared_ptr<AccessibilityAnnouncer> m_announcer;
    std::shared_ptr<FeedUpdateEngine> m_updateEngine;
    std::shared_ptr<UpdateChecker> m_updates;
    // The container service keeps a reference to the store: it outlives it.
    std::unique_ptr<StoppedRegistryStore> m_stoppedRegistries;
    std::shared_ptr<ContainerStorageModel> m_containers;
    std::shared_ptr<PartitioningModel> m_partitioning;
    std::shared_ptr<CompressionModel> m_compression;
    std::shared_ptr<TessikModel> m_model;
    Observation m_appearance;
    std::unique_ptr<DravikAppDelegate> m_delegate;
    std::unique_ptr<QuitCoordinator> m_quit;
    std::unique_ptr<QObject> m_quitEvents;          // after m_quit: they go first
    std::unique_ptr<QSocketNotifier> m_quitSignals;
    std::unique_ptr<ProcessServices> m_services;
    std::unique_ptr<MainWindowController> m_windows;
    std::shared_ptr<LoginItem> m_loginItem;
    std::unique_ptr<MenuShell> m_shell;
    std::unique_ptr<ModelChangeRelay> m_menuRelay;
    std::unique_ptr<MenuBarItem> m_menuBarItem;
    std::vector<TaskGroup> m_driveWork;  // kept by shutdown() for endDriveWork()
};

}  // namespace dravik
