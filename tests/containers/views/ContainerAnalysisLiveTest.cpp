// The analysis and its review over the real container service: the Engine
// API from FakeEngineServer through real curl, docker commands from
// fake-docker through the real runner, receipts in the standard defaults
// suite of a temporary XDG_CONFIG_HOME.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QVBoxLayout>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "MissingTool.h"
#include "Environment.h"
#include "FakeEngineServer.h"
#include "FakeWorkspace.h"
#include "ManualClock.h"
#include "ManualMainExecutor.h"
#include "QtTestSupport.h"
#include "TempTree.h"
#include "containers/ContainerAnalysisPresentation.h"
#include "containers/ContainerStorageModel.h"
#include "containers/ContainerStorageService.h"
#include "containers/FakeDockerHome.h"
#include "containers/FakeVirtualMachineService.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/RegistryListing.h"
#include "containers/StoppedRegistryStore.h"
#include "containers/views/ContainerAnalysisView.h"
#include "containers/views/ContainerCleanupReview.h"
#include "containers/views/ContainerCleanupReviewBinding.h"
#include "design/views/SheetHost.h"
#include "design/views/TessikButton.h"
#include "platform/DesktopEntryAppRegistry.h"
#include "platform/UserDefaults.h"

namespace dravik {
namespace {

using FakeJson = test::FakeDockerState::Json;
// Walks one cleanup from the first reading to the stored receipt, with clicks on real widgets in
// place of direct calls for ticking and confirming. A single JSON state feeds both the socket
// routes and the docker commands, so a removal made by a command shows up in the next reading.
// Background work advances when the test settles the executor, which it does after each step that
// starts some. The analysis view is redrawn by hand from the model, after a reading or a click.
const ContainerEngine& kDesktop = ContainerEngine::allCases()[1];

std::string hexID(int n) {
    char text[65];
    std::snprintf(text, sizeof text, "%064x", n);
    return text;
}

// Builds a running container with a single volume mount. The image ID is passed in, because
// matching it against the image list decides which images count as unused.
FakeJson engineContainer(int n, const std::string& name, const std::string& image, const std::string& volume,
                         const std::string& destination, const std::string& imageName) {
    return FakeJson{{"id", hexID(n)},
                    {"name", name},
                    {"image", image},
                    {"imageName", imageName},
                    {"labels", FakeJson::object()},
                    {"mounts", FakeJson::array({{{"Type", "volume"}, {"Name", volume}, {"Destination", destination}}})},
                    {"status", "running"},
                    {"restartPolicy", "always"},
                    {"logType", "json-file"}};
}

TEST(ContainerAnalysisLive, AnAnalysisIsTickedReviewedAndRunFromTheWidgets) {
    // The analysis reaches the socket through curl, so without it the test is skipped and not
    // failed.
    if (::access("/usr/bin/curl", X_OK) != 0) DRAVIK_SKIP_MISSING_TOOL() << "curl is not installed (scripts/setup.sh installs it)";
    test::DesignScope design;
    test::TempTree tree;
    // Set up before the home, service and defaults are created, so that they find the temporary
    // folders and not the user's own.
    test::EnvironmentGuard environment{tree.root()};
    environment.set("TMPDIR", tree.makeDir("tmp"));
    test::FakeDockerHome home(FAKE_DOCKER);

    // The engine: a web container on "appdata", a registry with two
    // repositories on "regdata", two unused images and build cache.
    FakeJson state = test::FakeDockerState::emptyState();
    state["daemonID"] = "DAEMON:LIVE";
    // Returns the folder that stands behind the regdata volume. Its two repositories appear later
    // as the rows app0 and app1.
    const std::string registry = test::registryVolume(tree, "regdata", 300, 2, 900);
    state["containers"] = FakeJson::array(
        {engineContainer(1, "/web", test::digest(11), "appdata", "/data", "web:1"),
         engineContainer(2, "/registry", test::digest(20), "regdata", "/var/lib/registry", "registry:2")});
    state["volumes"] = FakeJson::array({FakeJson{{"name", "appdata"}, {"size", 4000}, {"createdAt", "2026-03-01T10:00:00Z"}},
                                        FakeJson{{"name", "regdata"}, {"size", 2000}, {"folder", registry}}});
    // Digests 11 and 20 belong to the two containers. That leaves 12 and 13, which gives the row
    // "2 unused images".
    state["images"] = FakeJson::array({FakeJson{{"id", test::digest(11)}, {"tags", {"web:1"}}, {"size", 9000}},
                                       FakeJson{{"id", test::digest(20)}, {"tags", {"registry:2"}}, {"size", 100}},
                                       FakeJson{{"id", test::digest(12)}, {"tags", {"old:1"}}, {"size", 7000}},
                                       FakeJson{{"id", test::digest(13)}, {"tags", {"older:1"}}, {"size", 5000}}});
    state["buildCache"] = FakeJson::array({FakeJson{{"Size", 3000}}});
    state["onStartNamed"] = {{"tessik-trim-", {{"status", "exited"}, {"exitCode", 0}}}};
    home.state().write(state);
    const std::filesystem::path disk = home.home() + "/" + kDesktop.storageLocations.front();
    std::filesystem::create_directories(disk.parent_path());
    // Gives the engine a disk file of 65,536 bytes to measure. The stream is a temporary, so the
    // file is flushed and closed by the end of this statement.
    std::ofstream(disk) << std::string(64 * 1024, 'd');
    const std::filesystem::path socket = home.home() + "/" + kDesktop.socketLocation;
    std::filesystem::create_directories(socket.parent_path());
    test::FakeEngineServer server(socket);
    // The reply is built at the time of the request and not when the route is added. The reading
    // after the cleanup therefore sees the engine without what was removed.
    server.routeFrom("GET", "/info", [&] { return std::pair{200, home.state().info()}; });
    server.routeFrom("GET", "/system/df", [&] { return std::pair{200, home.state().systemDf()}; });

    auto executor = std::make_shared<test::ManualMainExecutor>();
    auto clock = std::make_shared<test::ManualClock>();
    StoppedRegistryStore store{nullptr};
    ContainerStorageService::Tools tools;
    tools.dockerPath = home.docker();
    auto service = std::make_shared<ContainerStorageService>(std::make_shared<LocalContainerCommandRunner>(),
                                                             home.home(), tools, ContainerStorageService::TrashMover{},
                                                             store, *clock);
    test::FakeWorkspace workspace;
    DesktopEntryAppRegistry apps{DesktopEntryAppRegistry::Roots{tree.path("system"), {tree.path("applications")}}};
    std::shared_ptr<UserDefaults> defaults = UserDefaults::openSuite(UserDefaults::kStandardSuite);
    auto machines = std::make_shared<test::FakeVirtualMachineService>();
    auto model = ContainerStorageModel::create(
        service, defaults,
        {executor, clock, &apps, &workspace, VirtualMachineStorageModel::create({machines, nullptr, executor, {}, clock}),
         nullptr});
    // Runs queued work until neither the container tasks nor the virtual machine model is busy,
    // then lets Qt handle its pending events. The result is false if that point wasn't reached, so
    // callers assert it before looking at the outcome.
    auto settle = [&] {
        const bool idle = executor->runUntilIdle([&] {
            return model->tasks().runningCount() > 0 || model->virtualMachines().working().value();
        });
        for (int i = 0; i < 4; ++i) QApplication::processEvents();
        return idle;
    };

    // Lives on the stack and owns the widgets made with new below: adding the view to the layout
    // makes it a child of the window, so nothing here is deleted by hand.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* view = new ContainerAnalysisView;
    column->addWidget(view);
    auto* host = new SheetHost(&window);
    ContainerAnalysisState viewState{false, false, 900};
    std::shared_ptr<const ContainerAnalysisIndex> index;
    // Dereferences the snapshot, so it may be called only once an analysis exists. The first call
    // comes after the assertion that there is one.
    auto render = [&] {
        view->setPresentation(present(*model->analysis().snapshot().value(), model->engineWatch().engineDiskBytes(),
                                      ContainerAnalysisModelValues::read(*model), viewState, index));
    };
    // A click changes the model or the view state first and is drawn afterwards, so the next click
    // meets rows that match the selection.
    QObject::connect(view, &ContainerAnalysisView::acted, view, [&](const ContainerAnalysisAction& a, bool on) {
        perform(a, on, *model, viewState);
        render();
    });
    // The binding gets the host through a function and opens the review sheet in it. The test
    // reaches the sheet through the binding.
    ContainerCleanupReviewBinding binding(model, [host] { return host; });
    window.resize(900, 900);
    window.show();

    model->engineWatch().refreshDiskSizes();
    ASSERT_TRUE(settle());
    model->analysis().select(kDesktop);
    model->analysis().read(false);
    ASSERT_TRUE(settle());
    // If there is no snapshot, the model's last error is printed, which tells a failed reading
    // from one that never ran.
    ASSERT_TRUE(model->analysis().snapshot().value()) << model->activity().error().value().value_or("no error");
    // Kept so that the end of the test can tell a new analysis from the old one still on display.
    const Uuid first = model->analysis().snapshot().value()->id;
    render();
    const std::string registryID = hexID(2);
    // A repository row's key is made of the full 64-digit container ID and the repository name, so
    // finding it shows that the registry's contents were really listed.
    ASSERT_TRUE(view->row("repository:" + registryID + "/app0"));
    ASSERT_TRUE(view->row("repository:" + registryID + "/app1"));
    // The volume is mounted by the running web container. It can still be ticked, but the cleanup
    // has to deal with that container first.
    EXPECT_EQ(view->row("volume:appdata")->row().qualifier(), "in use");
    EXPECT_EQ(view->row("images.unused")->row().title(), "2 unused images");

    view->row("volume:appdata")->checkBox()->click();
    view->row("images.unused")->checkBox()->click();
    view->row("buildCache.unused")->checkBox()->click();
    // The unused images share a row but count one by one: 1 volume, 2 images and 1 build cache
    // make 4.
    EXPECT_EQ(model->analysis().selectedCount(), 4);
    model->cleanupJob().review();
    ASSERT_TRUE(settle());
    ContainerCleanupReview* sheet = binding.sheet();
    ASSERT_TRUE(sheet);
    // Confirming stays disabled until the acknowledgement is ticked, so the order of the next two
    // clicks matters.
    EXPECT_FALSE(sheet->confirmButton()->isEnabled());
    sheet->acknowledgement()->click();
    sheet->confirmButton()->click();
    ASSERT_TRUE(settle());

    EXPECT_FALSE(host->current());
    // Exactly one receipt for the whole run, even though a volume, images and build cache were
    // cleaned together.
    ASSERT_EQ(model->pastCleanups().receipts()->size(), 1u);
    const ContainerCleanupReceipt& receipt = model->pastCleanups().receipts()->front();
    EXPECT_EQ(receipt.removedVolumes, std::vector<std::string>{"appdata"});
    EXPECT_EQ(receipt.removedImageCount, 2);
    EXPECT_EQ(receipt.clearedBuildCache, true);
    // The receipt must also have reached the defaults suite, and not just the model's list in
    // memory.
    EXPECT_TRUE(defaults->data(ContainerCleanupReceipt::kReceiptsKey));
    // Read again: a new analysis without the volume.
    ASSERT_TRUE(model->analysis().snapshot().value());
    // The test never asks for a second reading itself, so a different ID shows that the finished
    // cleanup started one.
    EXPECT_FALSE(model->analysis().snapshot().value()->id == first);
    // The view doesn't follow the model on its own. Without this call the checks below would look
    // at the rows of the first analysis.
    render();
    EXPECT_FALSE(view->row("volume:appdata"));
    // The registry wasn't selected, so its repository must outlast the cleanup and be listed
    // again.
    EXPECT_TRUE(view->row("repository:" + registryID + "/app0"));
}

}  // namespace
}  // namespace dravik
