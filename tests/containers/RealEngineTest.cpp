// The Containers & VMs page's model over real engines: a Docker Engine and
// a Podman service of the test's own, found where this computer keeps them
// (below the engine's folder standing in for "/"), read, cleaned and
// checked against what the engine itself answers afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Environment.h"
#include "FakeWorkspace.h"
#include "HookedDefaults.h"
#include "ManualMainExecutor.h"
#include "TempTree.h"
#include "containers/ContainerCleanupReviewPresentation.h"
#include "containers/ContainerPageTexts.h"
#include "containers/ContainerStorageModel.h"
#include "containers/ContainerStoragePagePresentation.h"
#include "containers/ContainerStorageService.h"
#include "containers/FakeVirtualMachineService.h"
#include "containers/RealEngines.h"
#include "containers/RegistryFixture.h"
#include "containers/StoppedRegistryStore.h"
#include "core/json/JsonCoding.h"
#include "platform/Clock.h"
#include "platform/DesktopEntryAppRegistry.h"
#include "platform/UserDefaults.h"

namespace dravik {
namespace {

using Model = ContainerStorageModel;
using Strings = std::vector<std::string>;
using StringSet = std::set<std::string>;

std::shared_ptr<Clock> systemClock() { return std::shared_ptr<Clock>(std::shared_ptr<void>(), &Clock::system()); }

StringSet namesOf(const Json& list) {
    StringSet names;
    if (list.is_array())
        for (const auto& name : list) names.insert(name.get<std::string>());
    return names;
}

// What the engine itself says it holds, after the fact.
struct EngineView {
    Json df;
    StringSet imageTags() const {
        StringSet tags;
        for (const auto& image : df["Images"])
            for (const auto& tag : namesOf(image["RepoTags"])) tags.insert(tag);
        tags.erase("<none>:<none>");  // a dangling image's placeholder
        return tags;
    }
    StringSet volumes() const {
        StringSet names;
        for (const auto& volume : df["Volumes"]) names.insert(volume["Name"].get<std::string>());
        return names;
    }
    std::size_t containers() const { return df["Containers"].size(); }
};

class RealEngines : public ::testing::Test {
protected:
    RealEngines() { environment.set("TMPDIR", tree.makeDir("tmp")); }

    // This computer's places, its system folders below `systemRoot`.
    ContainerEngineSettings places(const std::string& systemRoot) const {
        ContainerEngineSettings settings;
        settings.home = tree.path("home");
        settings.dataHome = tree.path("home/.local/share");
        settings.configHome = tree.path("home/.config");
        settings.root = true;
        settings.systemRoot = systemRoot;
        return settings;
    }

    std::shared_ptr<ContainerStorageService> serviceOver(const std::string& systemRoot) {
        ContainerStorageService::Tools tools;
        const char* path = std::getenv("PATH");
        tools.searchPath = path ? path : "";
        tools.dockerPath = ContainerStorageService::defaultDockerPath(tools.searchPath);
        tools.engineHomes = places(systemRoot);
        return std::make_shared<ContainerStorageService>(std::make_shared<LocalContainerCommandRunner>(),
                                                         tree.path("home"), tools, ContainerStorageService::TrashMover{},
                                                         store, Clock::system());
    }

    std::shared_ptr<Model> modelOver(std::shared_ptr<ContainerStorageService> service) {
        defaults = std::make_shared<test::HookedDefaults>(UserDefaults::openSuite(UserDefaults::kStandardSuite));
        return Model::create(std::move(service), defaults,
                             {executor, clock, &apps, &workspace,
                              VirtualMachineStorageModel::create({machines, nullptr, executor, {}, clock}), nullptr});
    }

    bool settle(Model& model) {
        return executor->runUntilIdle([&] {
            return model.tasks().runningCount() > 0 || model.virtualMachines().working().value();
        });
    }

    // Discovers the engines and reads the one named `name`.
    std::optional<ContainerEngine> readEngine(Model& model, const std::string& name) {
        model.engineWatch().refreshDiskSizes();
        if (!settle(model)) return std::nullopt;
        const std::vector<ContainerEngine> engines = model.engineWatch().engines().value();  // a read publishes them again
        for (const auto& engine : engines) {
            if (engine.rawValue != name) continue;
            model.analysis().select(engine);
            model.analysis().read(false);
            if (!settle(model) || !model.analysis().snapshot().value()) return std::nullopt;
            return engine;
        }
        return std::nullopt;
    }

    // Reviews what is ticked and runs it to its receipt; nothing when the
    // review did not open or the work never ended. `reviewed` sees the plan first.
    std::optional<ContainerCleanupReceipt> reviewAndRun(
        Model& model, const std::function<void(const ContainerCleanupPlan&)>& reviewed = {}) {
        model.cleanupJob().review();
        const auto plan = model.activity().plan().value();
        if (!plan) {
            ADD_FAILURE() << (model.activity().actionIssue().value() ? model.activity().actionIssue().value()->message : "no plan");
            return std::nullopt;
        }
        if (reviewed) reviewed(*plan);
        model.cleanupJob().execute(*plan);
        if (!settle(model) || model.pastCleanups().receipts()->empty()) return std::nullopt;
        return model.pastCleanups().receipts()->front();
    }

    ContainerStoragePagePresentation page(const Model& model) {
        return present(ContainerStoragePageInputs::read(model, tree.path("home")), pageState, pageCache);
    }

    static const ContainerGroupTilePresentation* tileNamed(const ContainerStoragePagePresentation& p,
                                                           const std::string& name) {
        for (const auto& tile : p.tiles)
            if (tile.name == name) return &tile;
        return nullptr;
    }

    test::TempTree tree;
    test::EnvironmentGuard environment{tree.root()};
    StoppedRegistryStore store{nullptr};
    std::shared_ptr<test::ManualMainExecutor> executor = std::make_shared<test::ManualMainExecutor>();
    std::shared_ptr<Clock> clock = systemClock();
    std::shared_ptr<test::HookedDefaults> defaults;
    std::shared_ptr<test::FakeVirtualMachineService> machines = std::make_shared<test::FakeVirtualMachineService>();
    test::FakeWorkspace workspace;
    DesktopEntryAppRegistry apps{DesktopEntryAppRegistry::Roots{tree.path("system"), {tree.path("applications")}}};
    ContainerStoragePageState pageState;
    ContainerStoragePageCache pageCache;
};

// A Docker Engine where the system's daemon would be, holding: an image
// that containers use (dvk/base:1), an unused image with two tags, an
// unused image with a tag and the digest a push to a loopback registry
// left, a dangling image, build cache; a running container with a named
// volume, a stopped one with a named and an anonymous volume; and a local
// registry (the registry image made of Debian's docker-registry) whose
// volume holds two pushed repositories.
class RealDocker : public RealEngines {
protected:
    void SetUp() override {
        DRAVIK_REQUIRE_ENGINE_PROGRAM(test::RealDockerd::kDockerd, "docker.io");
        if (!test::RegistryFixture::installed())
            DRAVIK_SKIP_MISSING_TOOL() << "docker-registry is not installed (scripts/setup.sh installs it)";
        std::string why;
        const bool started = engine.start(engine.folder() / "var/run/docker.sock", why);
        DRAVIK_ENGINE_STARTED(started, why);
        // The program that tells a stopped daemon from none.
        std::filesystem::create_directories(engine.folder() / "usr/sbin");
        std::ofstream(engine.folder() / "usr/sbin/dockerd") << "";
        makeContent();
    }

    void makeContent() {
        test::BusyboxRoots roots(engine.folder() / "roots");
        engine.docker({"import", roots.busybox(), "dvk/base:1"});
        engine.docker({"import", roots.registry(), "--change", R"(ENTRYPOINT ["/bin/registry"])", "--change",
                       R"(CMD ["serve", "/etc/docker/registry/config.yml"])", "registry:2"});
        // Built offline: build cache, and the first build's image left dangling by the second.
        const std::string context = engine.folder() / "context";
        std::filesystem::create_directories(context);
        for (const std::string text : {"one", "two"}) {
            std::ofstream(context + "/Dockerfile") << "FROM dvk/base:1\nRUN echo " << text << " > /built\n";
            test::runTool("/usr/bin/env", {"DOCKER_BUILDKIT=1", test::RealDockerd::kDocker, "--host", "unix://" + engine.socket(),
                                     "build", "--network", "none", "--tag", "dvk/built:1", context});
        }
        engine.docker({"tag", "dvk/built:1", "dvk/built:also"});
        // A tag and a pushed digest on one image.
        registry = std::make_unique<test::RegistryFixture>(engine.folder() / "pushes");
        registry->start();
        engine.docker({"import", roots.busybox(), "dvk/pushed:1"});
        const std::string remote = registry->address() + "/dvk/pushed";
        engine.docker({"tag", "dvk/pushed:1", remote + ":1"});
        engine.docker({"push", remote + ":1"});
        // Untagging the pushed name drops its digest too; a pull by the digest brings it back alone.
        const std::string digest = engine.docker({"image", "inspect", "--format", "{{index .RepoDigests 0}}", "dvk/pushed:1"});
        engine.docker({"image", "rm", remote + ":1"});
        engine.docker({"pull", digest});

        engine.docker({"run", "--detach", "--name", "web", "--volume", "webdata:/data", "dvk/base:1", "sleep", "3600"});
        engine.docker({"run", "--name", "job", "--volume", "jobdata:/data", "--volume", "/scratch", "dvk/base:1", "sh",
                       "-c", "echo result > /data/out; echo tmp > /scratch/t"});
        // The registry's volume filled with two repositories pushed to a registry on this computer.
        test::RegistryFixture filler(engine.folder() / "registry-data");
        filler.start();
        filler.push("team/app", "1", {"layer-a", "layer-shared"});
        filler.push("team/tool", "2", {"layer-b", "layer-shared"});
        filler.stop();
        engine.docker({"run", "--rm", "--volume", "regdata:/var/lib/registry", "--volume",
                       filler.folder() + ":/src:ro", "--entrypoint", "/bin/cp", "dvk/base:1", "-a", "/src/.",
                       "/var/lib/registry/"});
        engine.docker({"run", "--detach", "--name", "registry", "--volume", "regdata:/var/lib/registry", "registry:2"});
    }

    EngineView view() const { return EngineView{json::parse(engine.api("/system/df"))}; }

    test::RealDockerd engine;
    std::unique_ptr<test::RegistryFixture> registry;
};

TEST_F(RealDocker, TheSystemDaemonIsFoundAndEveryFigureIsTheEngines) {
    auto model = modelOver(serviceOver(engine.folder().path()));
    const auto found = readEngine(*model, "Docker Engine");
    ASSERT_TRUE(found) << "engines: " << model->engineWatch().engines()->size();
    EXPECT_EQ(found->socketLocation, engine.socket());
    const ContainerStorageSnapshot snapshot = *model->analysis().snapshot().value();

    const Json df = view().df;
    std::map<std::string, Json> images;
    for (const auto& image : df["Images"]) images[image["Id"].get<std::string>()] = image;
    ASSERT_EQ(snapshot.images.size(), images.size());
    for (const auto& image : snapshot.images) {
        SCOPED_TRACE(image.id);
        ASSERT_TRUE(images.contains(image.id));
        const Json& listed = images[image.id];
        StringSet tags = namesOf(listed["RepoTags"]);
        tags.erase("<none>:<none>");
        EXPECT_EQ(StringSet(image.names.begin(), image.names.end()), tags);
        StringSet digests = namesOf(listed["RepoDigests"]);
        digests.erase("<none>@<none>");
        EXPECT_EQ(StringSet(image.digests.begin(), image.digests.end()), digests);
        EXPECT_EQ(image.bytes, listed["Size"].get<std::int64_t>());
        EXPECT_EQ(image.containers, listed["Containers"].get<std::int64_t>());
    }
    std::map<std::string, std::int64_t> volumes;
    for (const auto& volume : df["Volumes"]) volumes[volume["Name"]] = volume["UsageData"]["Size"].get<std::int64_t>();
    ASSERT_EQ(snapshot.volumes.size(), volumes.size());
    for (const auto& volume : snapshot.volumes) EXPECT_EQ(volume.bytes, volumes[volume.name]) << volume.name;
    std::int64_t cache = 0;
    for (const auto& record : df["BuildCache"])
        if (!record.value("Shared", false) && !record.value("InUse", false)) cache += record["Size"].get<std::int64_t>();
    EXPECT_EQ(snapshot.buildCacheBytes, cache);
    EXPECT_GT(snapshot.buildCacheTotalBytes, 0);
    EXPECT_EQ(snapshot.containers.size(), 3u);
    EXPECT_EQ(snapshot.imageBytes, df["LayersSize"].get<std::int64_t>());
    // The multiply referenced images: two tags, and a tag with a digest.
    const auto unused = snapshot.unusedImages();
    EXPECT_TRUE(std::any_of(unused.begin(), unused.end(), [](const auto& i) { return i.names.size() == 2; }));
    EXPECT_TRUE(std::any_of(unused.begin(), unused.end(),
                            [](const auto& i) { return i.names.size() == 1 && i.digests.size() == 1; }));
    EXPECT_TRUE(std::any_of(unused.begin(), unused.end(), [](const auto& i) { return i.references().empty(); }));
    // The registry's volume, read by the registry's own image in a helper.
    ASSERT_EQ(snapshot.registries.size(), 1u) << ::testing::PrintToString(snapshot.issues);
    StringSet repositories;
    for (const auto& repository : snapshot.registries.front().repositories) repositories.insert(repository.name);
    EXPECT_EQ(repositories, (StringSet{"team/app", "team/tool"}));
    EXPECT_EQ(snapshot.issues, Strings{});

    // The daemon runs on this computer's kernel and keeps its data here.
    EXPECT_TRUE(snapshot.onThisComputer);
    EXPECT_EQ(snapshot.dataRoot, engine.folder() / "data");
    const auto p = page(*model);
    const auto* tile = tileNamed(p, "Docker Engine");
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->status, "Running");
    EXPECT_EQ(tile->size, ContainerPageTexts::size(snapshot.countedBytes()));
    EXPECT_GE(snapshot.countedBytes(), 1);
    EXPECT_EQ(p.subtitle, ContainerPageTexts::size(snapshot.countedBytes()) + " on this computer");
    // No disk image to give space back from: no such row is offered.
    ASSERT_TRUE(p.pane && p.pane->analysis);
    EXPECT_FALSE(model->analysis().returnablePart());
}

// Many containers are read through the Engine API in one request each,
// shaped exactly as the docker tool's details template writes them.
TEST_F(RealDocker, ManyContainersReadThroughTheEngineApiAsTheDockerToolReadsThem) {
    for (int i = 0; i < 40; ++i) {
        std::vector<std::string> create{"create", "--network", "none", "--name", "many" + std::to_string(i)};
        if (i % 3 == 0) create.insert(create.end(), {"--volume", "many" + std::to_string(i) + ":/data"});
        if (i % 4 == 0) create.insert(create.end(), {"--log-opt", "max-size=1m"});
        create.insert(create.end(), {"dvk/base:1", "true"});
        engine.docker(create);
    }
    const auto service = serviceOver(engine.folder().path());
    const ContainerEngine docker{"Docker Engine", engine.socket(), {}};
    const auto ids = service->access().containerIDs(docker, ContainerEngineAccess::kAllContainers, {});
    ASSERT_GT(ids.size(), ContainerEngineAccess::kInspectChunk);
    const auto viaApi = service->access().inspectThroughApi(docker, ids, {});
    ASSERT_TRUE(viaApi);
    std::vector<std::string> inspect{"container", "inspect", "--format", ContainerEngineAccess::kDetailsTemplate};
    inspect.insert(inspect.end(), ids.begin(), ids.end());
    std::vector<ContainerInstance> viaTool;
    std::istringstream lines(engine.docker(inspect));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        ContainerInstance container;
        json::decode(json::parse(line), container);
        viaTool.push_back(std::move(container));
    }
    // The engine lists a container's mounts in no fixed order.
    const auto shown = [](ContainerInstance container) {
        std::sort(container.mounts.begin(), container.mounts.end(),
                  [](const auto& a, const auto& b) { return a.Destination < b.Destination; });
        return json::encode(container).dump();
    };
    ASSERT_EQ(viaApi->size(), viaTool.size());
    for (std::size_t i = 0; i < viaTool.size(); ++i) EXPECT_EQ(shown((*viaApi)[i]), shown(viaTool[i]));
    const auto listed = service->access().instances(docker, {});
    ASSERT_EQ(listed.size(), viaTool.size());
    for (std::size_t i = 0; i < viaTool.size(); ++i) EXPECT_EQ(shown(listed[i]), shown(viaTool[i]));
}

TEST_F(RealDocker, ACleanupRemovesExactlyWhatWasReviewedWithEveryReference) {
    auto model = modelOver(serviceOver(engine.folder().path()));
    ASSERT_TRUE(readEngine(*model, "Docker Engine"));
    const ContainerStorageSnapshot snapshot = *model->analysis().snapshot().value();
    const auto unused = snapshot.unusedImages();
    ASSERT_EQ(unused.size(), 3u);  // two tags, tag and digest, dangling
    const EngineView before = view();

    model->analysis().setIncludeUnusedImages(true);
    model->analysis().setIncludeBuildCache(true);
    model->analysis().setSelectedVolumes({"jobdata"});
    const auto ran = reviewAndRun(*model, [](const ContainerCleanupPlan& plan) {
        const auto review = ContainerCleanupReviewPresentation::make(plan, false, true, false);
        ASSERT_TRUE(review.emptySpace);
        EXPECT_EQ(review.emptySpace->title, "The space is free at once");
    });
    ASSERT_TRUE(ran);
    const ContainerCleanupReceipt& receipt = *ran;
    EXPECT_EQ(receipt.issues, Strings{});
    EXPECT_EQ(receipt.removedImageCount, 3);
    EXPECT_EQ(receipt.clearedBuildCache, true);
    EXPECT_EQ(receipt.removedVolumes, Strings{"jobdata"});
    EXPECT_EQ(receipt.removedContainers, Strings{"job"});
    EXPECT_EQ(receipt.freedSpaceDirectly, true);
    EXPECT_FALSE(receipt.returnedEmptySpace);

    // What the engine answers now: exactly the reviewed things are gone.
    const EngineView after = view();
    StringSet expectedTags = before.imageTags();
    for (const auto& image : unused)
        for (const auto& name : image.names) expectedTags.erase(name);
    EXPECT_EQ(after.imageTags(), expectedTags);
    EXPECT_EQ(after.df["Images"].size(), before.df["Images"].size() - 3);
    StringSet expectedVolumes = before.volumes();
    expectedVolumes.erase("jobdata");
    EXPECT_EQ(after.volumes(), expectedVolumes);
    EXPECT_EQ(after.containers(), 2u);
    std::int64_t cache = 0;
    for (const auto& record : after.df["BuildCache"]) cache += record["Size"].get<std::int64_t>();
    EXPECT_EQ(cache, 0);
    // No helper ran and no helper image came in: nothing is trimmed here.
    EXPECT_FALSE(after.imageTags().contains("alpine:3.20"));
    EXPECT_EQ(engine.docker({"container", "ls", "--all", "--quiet", "--filter", "label=com.tessik.container-helper"}), "");

    const auto past = page(*model).pastCleanups;
    ASSERT_TRUE(past && past->containers);
    const auto& row = past->containers->rows.front();
    EXPECT_EQ(row.summary,
              "Docker Engine \u00b7 3 images removed \u00b7 build cache cleared \u00b7 1 volumes deleted \u00b7 space "
              "freed at once");
    EXPECT_FALSE(row.measurement);
}

TEST_F(RealDocker, AnEngineThatStopsDuringACleanupIsNamedInTheReceiptAndShownStopped) {
    auto model = modelOver(serviceOver(engine.folder().path()));
    ASSERT_TRUE(readEngine(*model, "Docker Engine"));
    const std::int64_t counted = model->analysis().snapshot().value()->countedBytes();
    model->analysis().setSelectedVolumes({"jobdata"});
    model->analysis().setIncludeUnusedImages(true);
    // The daemon goes once the stopped container that used the volume is gone.
    defaults->afterSet = [&](const std::string& key) {
        if (key != ContainerCleanupReceipt::kUnfinishedKey) return;
        const auto stored = defaults->data(key);
        if (stored && stored->find("\"job\"") != std::string::npos) engine.stop();
    };
    const auto ran = reviewAndRun(*model);
    ASSERT_TRUE(ran);
    const ContainerCleanupReceipt& receipt = *ran;
    EXPECT_EQ(receipt.removedContainers, Strings{"job"});
    EXPECT_EQ(receipt.removedVolumes, Strings{});
    ASSERT_EQ(receipt.issues.size(), 2u);
    EXPECT_EQ(receipt.issues[0],
              "Volume kept: jobdata. Docker Engine stopped answering, so Dravik couldn\u2019t check or change it.");
    EXPECT_EQ(receipt.issues[1],
              "Dravik couldn\u2019t connect to Docker Engine. Make sure it\u2019s running, then try again. If a cleanup "
              "was underway, its receipt below lists the confirmed changes.");
    EXPECT_EQ(receipt.removedImageCount, 0);
    // The daemon was found stopped after the cleanup: no analysis shows.
    EXPECT_FALSE(model->analysis().snapshot().value());

    // The stopped daemon keeps its tile, stopped, with the data it holds.
    model->engineWatch().refreshDiskSizes();
    ASSERT_TRUE(settle(*model));
    const auto p = page(*model);
    const auto* tile = tileNamed(p, "Docker Engine");
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->status, "Not running");
    EXPECT_EQ(tile->size, ContainerPageTexts::size(counted));
    ASSERT_TRUE(p.pane);
    EXPECT_EQ(p.pane->message, "Start it in Terminal with sudo systemctl start docker, then refresh.");
}

// Podman's service where the system's would be, with images made offline
// and containers created (never started: no network, no runtime limits to
// meet here) that use a named volume.
class RealPodmanEngine : public RealEngines {
protected:
    void SetUp() override {
        DRAVIK_REQUIRE_ENGINE_PROGRAM(test::RealPodman::kPodman, "podman");
        DRAVIK_REQUIRE_ENGINE_PROGRAM(test::RealDockerd::kDocker, "docker.io");
        std::string why;
        const bool started = podman.start(podman.folder() / "run/podman/podman.sock", why);
        DRAVIK_ENGINE_STARTED(started, why);
        test::BusyboxRoots roots(podman.folder() / "roots");
        podman.docker({"import", roots.busybox(), "dvk/base:1"});
        podman.docker({"import", roots.busybox(), "dvk/twotags:a"});
        podman.docker({"tag", "dvk/twotags:a", "dvk/twotags:b"});
        podman.docker({"import", roots.busybox(), "dvk/single:1"});
        podman.docker({"create", "--name", "job", "--network", "none", "--volume", "jobdata:/data", "dvk/base:1", "true"});
    }

    test::RealPodman podman;
};

TEST_F(RealPodmanEngine, AnalysesKeepOneIdentityNameImagesByRepositoryAndCleanupsSucceed) {
    const auto service = serviceOver(podman.folder().path());
    auto model = modelOver(service);
    ASSERT_TRUE(readEngine(*model, "Podman"));
    const ContainerStorageSnapshot first = *model->analysis().snapshot().value();
    // Podman answers a new ID every time; what Dravik checks stays.
    EXPECT_NE(json::parse(podman.api("/info"))["ID"], json::parse(podman.api("/info"))["ID"]);
    EXPECT_EQ(service->readSnapshot(first.engine, {}).daemonID, first.daemonID);
    EXPECT_TRUE(first.onThisComputer);

    StringSet unusedNames;
    for (const auto& image : first.unusedImages()) {
        EXPECT_TRUE(image.id.starts_with("sha256:")) << image.id;
        for (const auto& name : image.names) unusedNames.insert(name);
    }
    EXPECT_EQ(unusedNames, (StringSet{"docker.io/dvk/single:1", "docker.io/dvk/twotags:a", "docker.io/dvk/twotags:b"}));
    ASSERT_EQ(first.unusedImages().size(), 2u);

    model->analysis().setIncludeUnusedImages(true);
    model->analysis().setSelectedVolumes({"jobdata"});
    const auto ran = reviewAndRun(*model);
    ASSERT_TRUE(ran);
    const ContainerCleanupReceipt& receipt = *ran;
    EXPECT_EQ(receipt.issues, Strings{});
    EXPECT_EQ(receipt.removedImageCount, 2);
    EXPECT_EQ(receipt.removedVolumes, Strings{"jobdata"});
    EXPECT_EQ(receipt.removedContainers, Strings{"job"});

    StringSet left;
    for (const auto& image : json::parse(podman.api("/images/json")))
        for (const auto& tag : namesOf(image["RepoTags"])) left.insert(tag);
    EXPECT_EQ(left, StringSet{"docker.io/dvk/base:1"});
}

TEST_F(RealPodmanEngine, AnotherStorageBehindTheSameSocketIsAnotherEngine) {
    const auto service = serviceOver(podman.folder().path());
    auto model = modelOver(service);
    ASSERT_TRUE(readEngine(*model, "Podman"));
    model->analysis().setIncludeUnusedImages(true);
    // The service comes back on the same socket over other storage.
    const auto ran = reviewAndRun(*model, [&](const ContainerCleanupPlan&) {
        podman.stop();
        std::string why;
        ASSERT_TRUE(podman.start(podman.socket(), why, "other-storage")) << why;
    });
    ASSERT_TRUE(ran);
    EXPECT_EQ(ran->issues, Strings{ContainerEngineReader::kEngineChanged});
    EXPECT_EQ(ran->removedImageCount, 0);
}

}  // namespace
}  // namespace dravik
