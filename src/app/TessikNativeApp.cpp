#include "app/TessikNativeApp.h"

#include <QApplication>
#include <QMenuBar>
#include <QCoreApplication>
#include <QEvent>
#include <QSocketNotifier>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <system_error>
#include <thread>

#include "agent/AgentBridge.h"
#include "agent/views/AgentSettingsView.h"
#include "agent/views/AgentWindowOpenerCapture.h"
#include "agent/views/QtMainWindowPresenter.h"
#include "app/AgentCleanupSheetSource.h"
#include "app/ApplicationAgentBridge.h"
#include "app/ApplicationsMove.h"
#include "app/ContainerQuitWork.h"
#include "app/AppearanceFollowing.h"
#include "app/InstanceServer.h"
#include "app/ModelCleanupQuitting.h"
#include "app/ModelStoryMaps.h"
#include "app/Relauncher.h"
#include "app/PartitioningShellPorts.h"
#include "app/views/AboutWindow.h"
#include "app/views/MenuBarItem.h"
#include "app/views/MenuWidgets.h"
#include "app/views/QtUpdatePrompter.h"
#include "app/views/login/OpenAtLoginFactories.h"
#include "app/views/TessikRootView.h"
#include "cleanup/FinderTrashService.h"
#include "cleanup/StorageVolumeCatalog.h"
#include "containers/ContainerStorageModel.h"
#include "containers/views/QtFolderPicker.h"
#include "containers/ContainerStorageService.h"
#include "containers/StoppedRegistryStore.h"
#include "design/views/AccessibilityAnnouncer.h"
#include "design/views/DesignContext.h"
#include "design/views/FocusRings.h"
#include "design/views/PortalAccessibilitySettings.h"
#include "design/views/PortalAppearanceSource.h"
#include "devtools/DeveloperToolScanner.h"
#include "devtools/HeldFileFinder.h"
#include "devtools/ProtectedSpaceMeasurer.h"
#include "maintain/MaintainNotificationClicks.h"
#include "maintain/MaintainNotificationService.h"
#include "model/CompressionModelStatus.h"
#include "model/ContainerDiskChangeReporting.h"
#include "model/ContainerStorageDisks.h"
#include "model/MaintainEngine.h"
#include "model/ModelClickTarget.h"
#include "model/PartitioningModelStatus.h"
#include "model/views/ModelChangeRelay.h"
#include "platform/AppRegistry.h"
#include "platform/Bundle.h"
#include "platform/InstanceLock.h"
#include "platform/LoginItemService.h"
#include "platform/Paths.h"
#include "platform/QuitSignals.h"
#include "platform/SystemInfo.h"
#include "platform/SystemLog.h"
#include "platform/BlockDeviceWatcher.h"
#include "platform/MountWatcher.h"
#include "health/SpeedTestModel.h"
#include "platform/WorkerPool.h"
#include "platform/Workspace.h"
#include "platform/linux/SdBusNotificationCenter.h"
#include "storage/StorageRulesInstallation.h"
#include "storage/StorageStoryStore.h"

namespace dravik {
namespace {

constexpr const char* kUpdaterSuite = "updater";

// The shell's start of the model's drive-health monitor.
class MonitorStart final : public DriveHealthMonitoring {
public:
    explicit MonitorStart(std::shared_ptr<DriveHealthMonitor> monitor) : m_monitor(std::move(monitor)) {}
    void start() override { m_monitor->start(); }

private:
    std::shared_ptr<DriveHealthMonitor> m_monitor;
};
constexpr const char* kProposalIdentifier = "tessik.maintain.proposal";
constexpr const char* kReminderIdentifier = "tessik.maintain.reminder";
// How long a later start tries to reach the running one, which may still
// be starting (it holds the lock before it listens).
constexpr auto kHandOverLimit = std::chrono::seconds(5);

std::shared_ptr<Clock> systemClock() { return std::shared_ptr<Clock>(std::shared_ptr<void>(), &Clock::system()); }

// A quit the application is asked for from outside, as the desktop's
// session manager asks at the end of the session: it goes the way of every
// other quit instead of leaving the event loop at once.
class QuitEvents final : public QObject {
public:
    explicit QuitEvents(std::function<void()> quit) : m_quit(std::move(quit)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The receiver first: events other threads post to other objects are not ours to read.
        if (watched != QCoreApplication::instance() || event->type() != QEvent::Quit) return false;
        m_quit();
        return true;
    }

private:
    std::function<void()> m_quit;
};

// A later start: tell the running application and end.
int handOver(int argc, char** argv, const std::string& socketPath, bool show) {
    QCoreApplication core(argc, argv);
    const auto until = std::chrono::steady_clock::now() + kHandOverLimit;
    do {
        if (InstanceServer::send(socketPath, show, 500)) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < until);
    std::cerr << "Dravik is already running but did not answer; try again in a moment.\n";
    return 1;
}

}  // namespace

// What the menus ask of the application around the model.
class TessikNativeApp::Shell final : public MenuShell {
public:
    explicit Shell(TessikNativeApp& app) : m_app(app) {}
    void showMainWindow() override { m_app.m_windows->show(); }
    void terminate() override { m_app.m_quit->requestQuit(); }
    void setRelaunchAfterQuit(bool relaunch) override { m_app.m_delegate->setRelaunchAfterQuit(relaunch); }
    void checkForUpdates() override { m_app.m_updates->checkNow(); }
    void showAbout() override {
        auto* about = new AboutWindow(QString::fromStdString(aboutText(m_app.m_updates->currentVersion())),
                                      m_app.m_windows->window());
        about->setAttribute(Qt::WA_DeleteOnClose);
        about->open();
    }
    void open(const std::string& url) override { Workspace::system().open(url); }

private:
    TessikNativeApp& m_app;
};

TessikModel::Dependencies TessikNativeApp::modelDependencies(const std::string& supportFolder,
                                                             std::shared_ptr<MainExecutor> executor,
                                                             std::shared_ptr<Clock> clock,
                                                             std::shared_ptr<AccessibilityAnnouncing> announcer,
                                                             std::shared_ptr<UserDefaults> defaults,
                                                             std::shared_ptr<NotificationCenter> notificationCenter,
                                                             std::shared_ptr<ContainerStorageModel> containers,
                                                             std::shared_ptr<PartitioningModel> partitioning) {
    DiskMapSession::Dependencies s;
    s.defaults = defaults;
    s.mainExecutor = executor;
    s.clock = clock;
    s.heldFileFinder = HeldFileFinder::live();
    // Where no protected folder exists the map offers no measuring.
    if (auto measurer = ProtectedSpaceMeasurer::liveIfAvailable()) s.protectedSpaceMeasurer = std::move(*measurer);
    installStorageRules(s);
    s.reusableSnapshots = [environment = s.scanEnvironment](const std::string& mountPath,
                                                            std::optional<Date> notBefore) {
        return DiskMapSession::reusableScannerSnapshots(mountPath, notBefore, environment);
    };

    TessikModel::Dependencies d;
    d.homeURL = Paths::home();
    d.preferencesStore = std::make_shared<PreferencesStore>();
    d.snapshotStore = std::make_shared<SnapshotStore>(supportFolder);
    d.historyStore = std::make_shared<HistoryStore>(supportFolder);
    d.capacityHistoryStore = std::make_shared<CapacityHistoryStore>(supportFolder, StorageHistory::kCapacityRetention);
    d.storageStoryStore = std::make_shared<StorageStoryStore>(std::nullopt, 10'000, 1'000);
    d.diskMapSession = DiskMapSession::create(std::move(s));
    d.volumeProvider = [] { return StorageVolumeCatalog::mountedVolumes(); };
    d.maintainNotifications = std::make_shared<MaintainNotificationService>(
        kProposalIdentifier, kReminderIdentifier, notificationCenter, executor);
    d.trashService = std::make_shared<FinderTrashService>();
    CompressionModel::Dependencies compression;
    compression.roots = CompressionRoots::standard(d.homeURL);
    compression.defaults = defaults;
    compression.executor = executor;
    compression.clock = clock;
    d.compression = std::make_shared<CompressionModelStatus>(CompressionModel::create(std::move(compression)));
    // The container model reports its own and its machines' disk changes.
    auto containerChanges = std::make_shared<ContainerDiskChangeReporting>(std::move(containers));
    d.containerStorage = containerChanges;
    d.virtualMachines = containerChanges;
    d.speedTest = SpeedTestModel::create(
        defaults, {.executor = executor,
                   .watchMounts = [executor](MountWatcher::Changed changed) -> std::unique_ptr<MountWatcher> {
                       try {
                           return MountWatcher::system(executor, std::move(changed));
                       } catch (const std::system_error& error) {
                           // Leftover test files are then looked for at start-up and after each test only.
                           SystemLog::system().log("speed test", std::string("mounts are not watched: ") + error.what());
                           return nullptr;
                       }
                   },
                   .volumes = nullptr});
    d.partitioning = std::make_shared<PartitioningModelStatus>(std::move(partitioning));
    d.driveHealth = TessikModel::standardDriveHealthMonitor(supportFolder, std::move(notificationCenter), executor, clock);
    d.loadInitialState = true;
    d.mainExecutor = std::move(executor);
    d.clock = std::move(clock);
    d.announcer = std::move(announcer);
    d.makeServices = TessikModel::standardServices(
        ScanServices{&Clock::system(), &AppRegistry::system(), &WorkerPool::shared(), &DeveloperToolScanner::shared()});
    return d;
}

TessikNativeApp::TessikNativeApp(std::string supportFolder, std::vector<std::string> arguments, std::string executable,
                                 std::chrono::milliseconds shutdownWait)
    : m_supportFolder(std::move(supportFolder)),
      m_arguments(std::move(arguments)),
      m_shutdownWait(shutdownWait),
      m_executor(std::make_shared<QtMainExecutor>()),
      m_clock(systemClock()),
      m_defaults(UserDefaults::openSuite(UserDefaults::kStandardSuite)) {
    m_qtActivity = std::make_unique<QtAppActivity>(m_activity);
    m_notificationCenter = std::make_shared<SdBusNotificationCenter>(Clock::system(), m_executor, m_activity);
    m_announcer = std::make_shared<AccessibilityAnnouncer>(nullptr);

    m_windows = std::make_unique<MainWindowController>(MainWindowController::Callbacks{
        .appeared =
            [this] {
                m_announcer->setHost(m_windows->window());
                m_services->windowAppeared(m_model);
            },
        .closed = [this] { windowClosed(); },
        .selectSection = [this](AppSection section) { m_model->navigation().setSection(section); },
        .makeContent = [this](MainWindow& window) -> QWidget* {
            auto* menus = new CommandMenus(
                window.menuBar(), [this] { return commandMenus(); },
                [this](const MenuAction& action) { performMenuAction(action); }, &window);
            QObject::connect(new ModelChangeRelay(*m_model, menus), &ModelChangeRelay::changed, menus,
                             &CommandMenus::refresh);
            auto* root = new TessikRootView(
                {.model = m_model,
                 .mainExecutor = m_executor,
                 .clock = m_clock,
                 .watchMounts = [executor = m_executor](
                                    MountWatcher::Changed changed) -> std::unique_ptr<MountWatcher> {
                     try {
                         return MountWatcher::system(executor, std::move(changed));
                     } catch (const std::system_error& error) {
                         // The window still works; the list is read again when it becomes active.
                         SystemLog::system().log("volumes", std::string("mounts are not watched: ") + error.what());
                         return nullptr;
                     }
                 },
                 .announcer = m_announcer,
                 .alerts = nullptr,
                 .workspace = nullptr,
                 .agentProposals = std::make_shared<AgentCleanupSheetSource>(AgentBridge::shared(m_executor)),
                 .containerDisks = std::make_shared<ContainerStorageDisks>(m_containers),
                 .compression = m_compression,
                 .partitioning = m_partitioning,
                 .openAtLoginLink = openAtLoginLinkFactory(m_loginItem),
                 .speedTest = m_model->speedTestModel(),
                 // Where the kernel's events can't be listened to, new blank disks show on the next mount change.
                 .watchBlockDevices = [executor = m_executor](BlockDeviceWatcher::Changed changed) {
                     return BlockDeviceWatcher::system(executor, std::move(changed));
                 },
                 .updates = m_updates,
                 .updateServer = FeedUpdateEngine::serverName(FeedUpdateEngine::configuredFeedAddress()),
                 .openAtLoginRow = openAtLoginRowFactory(m_loginItem),
                 .agentSettings =
                     [executor = m_executor, clock = m_clock](QWidget* parent) -> QWidget* {
                         AgentSettingsView::Dependencies d;
                         d.mainExecutor = executor;
                         d.clock = clock;
                         return new AgentSettingsView(std::move(d), parent);
                     },
                 .containers = m_containers},
                &window);
            QObject::connect(&window, &MainWindow::activated, root, &TessikRootView::sceneBecameActive);
            root->installEventFilter(new AgentWindowOpenerCapture(AgentBridge::shared(m_executor), mainWindowOpener(), root));
            return root;
        },
    });

    const auto openURL = [](const std::string& url) { return Workspace::system().open(url); };
    m_updateEngine = FeedUpdateEngine::create({
        .mainExecutor = m_executor,
        .clock = m_clock,
        .settings = UserDefaults::openSuite(kUpdaterSuite),
        .prompter = std::make_shared<QtUpdatePrompter>([this]() -> QWidget* { return m_windows->window(); }),
        .openURL = openURL,
        .http = nullptr,
        .currentVersion = Bundle::mainShortVersion(),
        .feedAddress = FeedUpdateEngine::configuredFeedAddress(),
        .limits = {},
    });
    m_updates = UpdateChecker::create({
        .engine = m_updateEngine,
        .currentVersion = Bundle::mainShortVersion(),
        .defaults = m_defaults,
        .openURL = [openURL](const std::string& url) { openURL(url); },
        .bringToFront = [this] { m_windows->show(); },
    });

    m_stoppedRegistries = std::make_unique<StoppedRegistryStore>(m_defaults.get());
    // The machines' model asks for extra folders with Qt's own dialog over the main window.
    auto machines = VirtualMachineStorageModel::create(
        {.service = nullptr,
         .defaults = m_defaults,
         .executor = m_executor,
         .folderPicker = std::make_shared<QtFolderPicker>([this]() -> QWidget* { return m_windows->window(); }),
         .clock = m_clock});
    m_containers = ContainerStorageModel::create(
        ContainerStorageService::makeDefault(*m_stoppedRegistries), m_defaults,
        {.executor = m_executor, .clock = m_clock, .virtualMachines = std::move(machines), .announcer = m_announcer});
    m_partitioning = PartitioningModel::standard(
        m_notificationCenter,
        std::make_shared<WindowPartitioningAlerts>([this]() -> QWidget* { return m_windows->window(); }), m_executor,
        m_clock);
    auto dependencies = modelDependencies(m_supportFolder, m_executor, m_clock, m_announcer, m_defaults,
                                          m_notificationCenter, m_containers, m_partitioning);
    // The Compress page shows the compression model the central model reads.
    m_compression = std::static_pointer_cast<CompressionModelStatus>(dependencies.compression)->model();
    m_model = TessikModel::create(std::move(dependencies));
    MaintainEngine::install(m_model);
    m_appearance = followAppearance(*m_model, DesignContext::shared(), m_executor);

    Relauncher relauncher(std::move(executable),
                          [](const std::string& program) { return std::make_unique<ProgramLauncher>(program); });
    m_delegate = std::make_unique<DravikAppDelegate>(DravikAppDelegate::Dependencies{
        .mainExecutor = m_executor,
        .clock = m_clock,
        .partitioning = std::make_shared<PartitioningQuitConfirmation>(m_partitioning),
        .containers = std::make_shared<ContainerQuitWork>(m_containers),
        .cleanup = std::make_shared<ModelCleanupQuitting>(m_executor, m_clock),
        // Linux has no application bundles: the offer stops at its first step.
        .offerMove =
            [defaults = m_defaults] {
                ApplicationsMove({.defaults = defaults, .bundle = ApplicationsMove::noBundle()}).offerIfNeeded();
            },
        .startUpdater = [updates = m_updates] { updates->start(); },
        .installNotificationDelegate =
            [center = m_notificationCenter] { center->setDelegate(&MaintainNotificationClicks::shared()); },
        .relaunch = [relauncher = std::make_shared<Relauncher>(std::move(relauncher))] { relauncher->relaunch(); },
    });
    m_quit = std::make_unique<QuitCoordinator>(*m_delegate, [] { QCoreApplication::exit(0); });
    m_quitEvents = std::make_unique<QuitEvents>([this] { m_quit->requestQuit(); });
    QCoreApplication::instance()->installEventFilter(m_quitEvents.get());
    m_services = std::make_unique<ProcessServices>(ProcessServices::Dependencies{
        .delegate = m_delegate.get(),
        .clicks = &MaintainNotificationClicks::shared(),
        .mainExecutor = m_executor,
        .agentBridge = std::make_shared<ApplicationAgentBridge>(AgentBridge::shared(m_executor)),
        .driveHealth = std::make_shared<MonitorStart>(m_model->driveHealthMonitor()),
        .storyMaps = std::make_shared<ModelStoryMaps>(),
        .clickTarget = [](const std::shared_ptr<TessikModel>& model) { return std::make_shared<ModelClickTarget>(model); },
        .terminate = [this] { m_quit->requestQuit(); },
    });
    // The bridge brings the main window forward for agents' reviews and for
    // notification clicks. Unlike a view-bound action, the controller can
    // always build the window, so the opener is there before the window was
    // ever shown (a start at login); the root view hands over the same one.
    const std::shared_ptr<AgentBridge> bridge = AgentBridge::shared(m_executor);
    bridge->setMainWindowPresenter(std::make_shared<QtMainWindowPresenter>());
    bridge->openWindow = mainWindowOpener();
    MaintainNotificationClicks::shared().setShowWindow([weak = std::weak_ptr(bridge)] {
        if (const auto bridge = weak.lock()) bridge->showMainWindow();
    });

    m_loginItem = std::make_shared<LoginItem>(LoginItemService::system(Workspace::system()));
    m_shell = std::make_unique<Shell>(*this);
    m_menuBarItem = std::make_unique<MenuBarItem>(
        MenuBarItem::Callbacks{
            .present = [this] { return presentMenuBarMenu(MenuBarMenuInputs::read(*m_model)); },
            .presentItem = [this] { return presentMenuBarItem(m_model->maintain().floorNotice().value()); },
            .perform = [this](const MenuAction& action) { performMenuAction(action); },
            .opening =
                [this] {
                    m_model->volume().refreshVolumes();
                    m_model->maintain().refreshMaintainNotificationAuthorization();
                    m_services->menuAppeared(m_model);
                },
        },
        true);
    m_menuRelay = std::make_unique<ModelChangeRelay>(*m_model);
    QObject::connect(m_menuRelay.get(), &ModelChangeRelay::changed, m_menuBarItem.get(), &MenuBarItem::refresh);
}

std::vector<MenuPresentation> TessikNativeApp::commandMenus() const {
    return presentCommandMenus(CommandMenuInputs::read(*m_model, m_updates.get()));
}

void TessikNativeApp::performMenuAction(const MenuAction& action) {
    if (m_model) perform(action, *m_model, *m_shell);
}

std::function<void(std::string_view)> TessikNativeApp::mainWindowOpener() {
    return [this](std::string_view id) {
        if (id == MainWindow::kIdentifier && m_windows) m_windows->show();
    };
}

// run() ends the drives' work itself, earlier; an application that ends
// without it (a test's) must not leave a drive read running past it.
TessikNativeApp::~TessikNativeApp() {
    shutdown();
    endDriveWork();
}

void TessikNativeApp::quitOnSignals(int pipe) {
    m_quitSignals = std::make_unique<QSocketNotifier>(pipe, QSocketNotifier::Read);
    QObject::connect(m_quitSignals.get(), &QSocketNotifier::activated, [this, pipe] {
        if (QuitSignals::drain(pipe) > 0) m_quit->requestQuit();
    });
}

void TessikNativeApp::launch() {
    m_delegate->didFinishLaunching(m_arguments);
    // The menu-bar item is there from launch; its wiring connects the model
    // even when no window shows.
    m_services->menuAppeared(m_model);
    if (!m_delegate->launchedAtLogin()) m_windows->show();
}

void TessikNativeApp::windowClosed() {
    // Without a menu-bar item nothing would be left to bring the window back.
    if (!m_menuBarItem || !m_menuBarItem->isInTray()) m_quit->requestQuit();
}

void TessikNativeApp::shutdown() {
    if (!m_model) return;
    MaintainNotificationClicks::shared().setShowWindow({});
    MaintainNotificationClicks::shared().setTarget({});
    m_notificationCenter->setDelegate(nullptr);
    {
        const std::shared_ptr<AgentBridge> bridge = AgentBridge::shared(m_executor);
        bridge->openWindow = nullptr;
        bridge->setMainWindowPresenter(nullptr);
    }
    m_windows.reset();
    m_menuRelay.reset();
    m_menuBarItem.reset();
    m_appearance.end();
    m_services->willTerminate();
    m_services.reset();

    m_driveWork = {m_model->driveHealth().reads(), m_partitioning->tasks()};
    const ModelEnvironment& environment = m_model->environment();
    std::vector<TaskGroup> work = {environment.tasks,
                                   environment.samplingTasks,
                                   m_model->diskMapSession().tasks(),
                                   m_model->speedTestModel()->tasks(),
                                   m_containers->tasks(),
                                   m_compression->tasks()};
    const std::vector<std::shared_ptr<SerialExecutor>> storeQueues = {
        environment.storeWrites, environment.storyQueue, environment.capacityQueue, environment.scannerQueue};
    m_model.reset();
    m_containers.reset();
    m_compression.reset();
    m_updates.reset();
    m_updateEngine.reset();
    // The tasks may still hand a last result to the main thread: keep the
    // loop turning until they have ended, or for a bounded time.
    const auto running = [&work] {
        return std::any_of(work.begin(), work.end(), [](const TaskGroup& group) { return group.runningCount() > 0; });
    };
    const auto until = std::chrono::steady_clock::now() + m_shutdownWait;
    while (running() && std::chrono::steady_clock::now() < until)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    m_executor->detach();
    // What still runs (a map scan saving its checkpoint on a loaded
    // machine) writes stored files: it is stopped and waited for here,
    // handing nothing to the main thread any more, before the process
    // destroys what it uses. The stores' queues then run dry.
    for (TaskGroup& group : work) group.stopAndJoin();
    for (const auto& queue : storeQueues) queue->submit([] {}).wait();
    m_qtActivity.reset();
    m_announcer.reset();
}

void TessikNativeApp::endDriveWork() {
    for (TaskGroup& group : m_driveWork) group.stopAndJoin();
    m_driveWork.clear();
}

int TessikNativeApp::run(int argc, char** argv) {
    std::vector<std::string> arguments(argv, argv + argc);
    // Read before anything can replace the file, for a relaunch.
    const std::string executable = currentExecutablePath();

    std::optional<InstanceLock> lock;
    try {
        const std::string folder = InstanceLock::folder();
        lock = InstanceLock::tryAcquire(folder);
        if (!lock)
            return handOver(argc, argv, folder + "/" + InstanceLock::kSocketName,
                            !DravikAppDelegate::isBackgroundStart(arguments));
    } catch (const std::system_error& error) {
        std::cerr << "Dravik cannot start: its runtime folder cannot be used (" << error.what() << ").\n";
        return 1;
    }

    // Installed before the application object, so that a quit request sent
    // while it starts waits on the pipe.
    int quitPipe = -1;
    try {
        quitPipe = QuitSignals::install();
    } catch (const std::system_error& error) {
        std::cerr << "Dravik cannot start: " << error.what() << "\n";
        return 1;
    }
    QApplication application(argc, argv);
    // Also the class of its X11 windows, which the desktop entry's
    // StartupWMClass names; Wayland compositors match the window to the
    // launcher and its icon by the entry's name instead.
    QApplication::setApplicationName("Dravik");
    QApplication::setDesktopFileName(Bundle::kMainBundleIdentifier);
    QApplication::setQuitOnLastWindowClosed(false);
    DesignContext::install();
    FocusRings::install();
    DesignContext::shared().setAppearanceSource(std::make_shared<PortalAppearanceSource>());
    DesignContext::shared().setAccessibilitySettings(std::make_shared<PortalAccessibilitySettings>());

    int status = 0;
    {
        TessikNativeApp app(Paths::applicationSupportDirectory(), arguments, executable);
        InstanceServer server(lock->socketPath(), [&app](bool show) {
            if (show) app.showWindow();
        });
        if (!server.isListening())
            std::cerr << "Dravik could not listen for later starts: " << server.errorString() << "\n";
        app.quitOnSignals(quitPipe);
        app.launch();
        status = QApplication::exec();

        app.shutdown();
        // In this order: the socket goes before the lock, so that it never
        // removes a later start's socket; the drives' work ends while the
        // lock is held, so that no later start meets it; the lock goes
        // before the relaunch, so that the new process can take it.
        server.close();
        app.endDriveWork();
        lock->release();
        app.delegate().willTerminate();
    }
    DesignContext::shared().setAppearanceSource(nullptr);
    DesignContext::shared().setAccessibilitySettings(nullptr);
    return status;
}

}  // namespace dravik
