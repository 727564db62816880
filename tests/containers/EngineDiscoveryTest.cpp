// Which engines the service offers: the four known ones and the person's
// Docker contexts on local sockets; and where it finds its tools.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include <filesystem>
#include <fstream>

#include "Environment.h"
#include "ManualClock.h"
#include "TempTree.h"
#include "containers/ContainerStorageService.h"
#include "containers/FakeDockerHome.h"
#include "containers/ScriptedContainerRunner.h"
#include "containers/StoppedRegistryStore.h"
#include "platform/ContainerEngineHomes.h"
#include "platform/UnixSocketProbe.h"

namespace dravik {
namespace {

using Service = ContainerStorageService;

// Checks which engines discovery offers and where the service looks for its command-line tools.
// The tests lay out files, links and sockets under temporary folders, build a new service over
// them and compare the list it returns, in which the known engines come first and those found on
// the computer or in Docker contexts follow. Contexts are written as meta.json files whose text is
// put together here by plain joining, so name and host may carry JSON escapes that turn into
// control characters only when parsed. Engines are told apart by the socket they lead to, not by
// name, and several tests depend on that.
std::string context(const std::string& name, const std::string& host) {
    return R"({"Name":")" + name + R"(","Metadata":{},"Endpoints":{"docker":{"Host":")" + host +
           R"(","SkipTLSVerify":false}}})";
}

class EngineDiscoveryTest : public ::testing::Test {
protected:
    EngineDiscoveryTest() : home(FAKE_DOCKER) {}

    // Builds a new service on each call, so discovery starts from the files as they are at that
    // moment. Tests that need other tools or folders pass them in.
    Service service(Service::Tools tools = {}) {
        return Service(std::make_shared<test::ScriptedContainerRunner>(), home.home(), std::move(tools), {},
                       registries, clock);
    }
    // Creates the context's folder but not the file, and returns the file's path. That lets a test
    // put something other than a regular file there.
    std::string meta(const std::string& folder) const {
        const std::string path = home.home() + "/.docker/contexts/meta/" + folder;
        std::filesystem::create_directories(path);
        return path + "/meta.json";
    }
    // Binary mode writes the bytes unchanged. The stream is a temporary, so the file is flushed
    // and closed by the end of the statement.
    void writeMeta(const std::string& folder, const std::string& contents) const {
        std::ofstream(meta(folder), std::ios::binary) << contents;
    }
    // The engines found after the four known ones, as name and socket.
    std::vector<std::pair<std::string, std::string>> contexts() {
        // Also checks, on every use, that the known engines still lead the list unchanged; the
        // loop can then start at index 4.
        const auto engines = service().discoverEngines({});
        EXPECT_GE(engines.size(), 4u);
        EXPECT_TRUE(std::equal(ContainerEngine::allCases().begin(), ContainerEngine::allCases().end(), engines.begin()));
        std::vector<std::pair<std::string, std::string>> found;
        for (std::size_t i = 4; i < engines.size(); ++i) {
            // A context names only a socket, so an engine made from it has no storage locations.
            EXPECT_TRUE(engines[i].storageLocations.empty());
            found.emplace_back(engines[i].rawValue, engines[i].socketLocation);
        }
        return found;
    }

    test::FakeDockerHome home;
    StoppedRegistryStore registries{nullptr};
    test::ManualClock clock;
};

// A missing contexts folder and an empty one must give the same list, with no error for either.
TEST_F(EngineDiscoveryTest, WithoutContextsOnlyTheKnownEnginesAreOffered) {
    EXPECT_EQ(service().discoverEngines({}), ContainerEngine::allCases());
    std::filesystem::create_directories(home.home() + "/.docker/contexts/meta");
    EXPECT_EQ(service().discoverEngines({}), ContainerEngine::allCases());
}

// Each row is a single context file with the engines expected from it; an empty list means that
// the file is skipped without an error.
TEST_F(EngineDiscoveryTest, EachContextIsTakenOrSkippedByItsMetaFile) {
    using Found = std::vector<std::pair<std::string, std::string>>;
    struct Row {
        const char* what;
        std::string contents;
        Found expected;
    };
    const std::string orbstackSocket = home.home() + "/.orbstack/run/docker.sock";
    const std::vector<Row> rows{
        {"a local socket", context("default", "unix:///var/run/docker.sock"), {{"default", "/var/run/docker.sock"}}},
        {"a known engine's socket", context("orbstack", "unix://" + orbstackSocket), {}},
        {"a known name on another socket", context("OrbStack", "unix:///run/other.sock"),
         {{"OrbStack", "/run/other.sock"}}},
        {"a relative socket", context("relative", "unix://run/docker.sock"), {}},
        {"a TCP host", context("remote", "tcp://10.0.0.1:2376"), {}},
        {"an SSH host", context("ssh", "ssh://me@host"), {}},
        {"a line feed in the host", context("lf", "unix:///run/a\\n.sock"), {}},
        {"a NUL in the host", context("nul", "unix:///run/a.sock\\u0000/../b.sock"), {}},
        {"not JSON", "{\"Name\":", {}},
        {"not an object", "[\"default\"]", {}},
        {"a Name of another type", R"({"Name":5,"Endpoints":{"docker":{"Host":"unix:///a.sock"}}})", {}},
        {"no Name", R"({"Endpoints":{"docker":{"Host":"unix:///a.sock"}}})", {}},
        {"Endpoints not an object", R"({"Name":"x","Endpoints":[]})", {}},
        {"docker not an object", R"({"Name":"x","Endpoints":{"docker":"unix:///a.sock"}})", {}},
        {"Host of another type", R"({"Name":"x","Endpoints":{"docker":{"Host":7}}})", {}},
        {"over 1 MiB", context("huge", "unix:///run/huge.sock") + std::string(1 << 20, ' '), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Clears the contexts of the row before; otherwise an engine found there would show up
        // again.
        std::filesystem::remove_all(home.home() + "/.docker");
        writeMeta("0123abcd", row.contents);
        EXPECT_EQ(contexts(), row.expected);
    }
}

// Opening a FIFO for reading normally blocks until a writer appears, and none ever does here, so a
// plain open would hang this test.
TEST_F(EngineDiscoveryTest, UnreadableEntriesAreSkippedWithoutHoldingDiscoveryUp) {
    // A FIFO must not block, a folder and a link are no regular file, a
    // missing file is skipped; the good context after them still counts.
    ASSERT_EQ(::mkfifo(meta("fifo").c_str(), 0600), 0);
    // Makes a folder that is itself called meta.json.
    std::filesystem::create_directories(meta("folder"));
    writeMeta("target", context("linked", "unix:///run/linked.sock"));
    std::filesystem::create_directories(home.home() + "/.docker/contexts/meta/link");
    std::filesystem::create_symlink(meta("target"), meta("link"));
    // Leaves the link pointing at nothing and the target folder without a file. Had the file
    // stayed, "linked" would be found through the target folder itself.
    std::filesystem::remove(meta("target"));
    std::filesystem::create_directories(home.home() + "/.docker/contexts/meta/empty");
    writeMeta("good", context("good", "unix:///run/good.sock"));
    EXPECT_EQ(contexts(), (std::vector<std::pair<std::string, std::string>>{{"good", "/run/good.sock"}}));
}

// The names differ but the socket is the same, so one engine remains. Only its socket is checked;
// which of the two names wins is left open.
TEST_F(EngineDiscoveryTest, TwoContextsOnOneSocketGiveOneEngine) {
    writeMeta("a", context("first", "unix:///run/shared.sock"));
    writeMeta("b", context("second", "unix:///run/shared.sock"));
    const auto found = contexts();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].second, "/run/shared.sock");
}

// A listening Unix socket for the life of the object.
struct Listening {
    // bind() creates the socket file but not the folders above it, so these are made first. The
    // path and its terminating zero must fit into sun_path.
    explicit Listening(const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0)
            ADD_FAILURE() << "cannot listen on " << path;
    }
    ~Listening() { ::close(fd); }
    int fd = -1;
};

// Makes an empty file along with the folders above it. It gets no execute permission, which
// matters where it plays the part of an installed program.
void touch(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "";
}

// Builds a whole Linux computer inside temporary folders: a system daemon, traces of a rootless
// one, two desktop products, Podman, DOCKER_HOST and two contexts. It then checks the order, the
// merging of equal sockets and the signs of installation.
TEST_F(EngineDiscoveryTest, ThisComputersEnginesAreFoundWhereTheyAreOneEnginePerSocket) {
    test::TempTree tree;
    const std::string system = tree.makeDir("sys");
    const std::string runtime = tree.makeDir("runtime");
    // As on Debian, /var/run leads to /run, where the system's daemon listens.
    std::filesystem::create_directories(system + "/var");
    // The link's target is relative to the folder that holds it, so sys/var/run leads to sys/run.
    // That folder comes into being with the socket on the next line.
    std::filesystem::create_symlink("../run", system + "/var/run");
    Listening daemon(system + "/run/docker.sock");
    // A rootless daemon's data, Docker Desktop's and Rancher Desktop's disks.
    const std::string data = home.home() + "/.local/share";
    std::filesystem::create_directories(data + "/docker");
    touch(home.home() + "/.docker/desktop/vms/0/data/Docker.raw");
    touch(data + "/rancher-desktop/lima/0/diffdisk");
    touch(system + "/usr/bin/podman");
    // The same socket again through a context and a link to it, and
    // DOCKER_HOST naming a regular file.
    std::filesystem::create_symlink(system + "/run/docker.sock", home.home() + "/docker.sock");
    // This context reaches the system daemon's socket through the link in the home folder, so it
    // must not appear as an engine of its own. The other context has a socket of its own and
    // stays.
    writeMeta("a", context("linked", "unix://" + home.home() + "/docker.sock"));
    writeMeta("b", context("colima-work", "unix://" + home.home() + "/.colima/work/docker.sock"));
    const std::string regular = tree.writeFile("not-a-socket", "");

    // Every location points into the temporary folders, so engines installed on the computer that
    // runs the test do not get into the result.
    ContainerEngineSettings settings;
    settings.home = home.home();
    settings.dataHome = data;
    settings.configHome = home.home() + "/.config";
    settings.runtimeDirectory = runtime;
    settings.dockerHost = "unix://" + regular;
    settings.systemRoot = system;
    Service::Tools tools;
    tools.engineHomes = settings;
    // `this->` is needed because the new variable already hides the method of the same name within
    // its own initializer.
    Service service = this->service(tools);
    const auto engines = service.discoverEngines({});

    ASSERT_GE(engines.size(), 4u);
    EXPECT_EQ(engines[0], ContainerEngine::allCases()[0]);
    // Rancher Desktop's Linux machine is the Mac's engine on the same socket.
    EXPECT_EQ(engines[3].socketLocation, ".rd/docker.sock");
    // The Linux disk is added at the end of the known engine's locations, and no second Rancher
    // Desktop entry appears in the list below.
    EXPECT_EQ(engines[3].storageLocations.back(), data + "/rancher-desktop/lima/0/diffdisk");
    std::vector<std::pair<std::string, std::string>> found;
    for (std::size_t i = 4; i < engines.size(); ++i) found.emplace_back(engines[i].rawValue, engines[i].socketLocation);
    // These engines take the indexes 4 to 9, which the checks below use: 4 is the system daemon, 6
    // Docker Desktop, 7 Podman, 8 DOCKER_HOST and 9 the context. The system daemon is listed under
    // /var/run although its socket was made in /run.
    EXPECT_EQ(found, (std::vector<std::pair<std::string, std::string>>{
                         {"Docker Engine", system + "/var/run/docker.sock"},
                         {"Docker Engine (rootless)", runtime + "/docker.sock"},
                         {"Docker Desktop", ".docker/desktop/docker.sock"},
                         {"Podman", runtime + "/podman/podman.sock"},
                         {"DOCKER_HOST", regular},
                         {"colima-work", home.home() + "/.colima/work/docker.sock"},
                     }));
    EXPECT_EQ(engines[6].storageLocations, std::vector<std::string>{".docker/desktop/vms/0/data/Docker.raw"});

    // Installed where its tools put it: the system's daemon only once
    // dockerd is there; DOCKER_HOST's engine because the person named it.
    EXPECT_FALSE(service.hasInstallation(engines[4], {}));
    touch(system + "/usr/sbin/dockerd");
    // The file is empty and not executable, so its presence is enough.
    EXPECT_TRUE(service.hasInstallation(engines[4], {}));
    EXPECT_TRUE(service.hasInstallation(engines[7], {}));
    EXPECT_TRUE(service.hasInstallation(engines[8], {}));
    // The last engine is the colima-work context, for which nothing was installed.
    EXPECT_FALSE(service.hasInstallation(engines.back(), {}));
    // Installation and socket state are separate questions. DOCKER_HOST's engine counts as
    // installed, yet its path is a regular file on which nothing can listen.
    EXPECT_EQ(service.socketState(engines[4], {}), UnixSocketState::accepting);
    EXPECT_EQ(service.socketState(engines[8], {}), UnixSocketState::closed);

    // Nothing of an engine there: it is not offered. A TCP DOCKER_HOST never is.
    std::filesystem::remove_all(data + "/docker");
    settings.dockerHost = "tcp://127.0.0.1:2375";
    // The tools were filled before the host changed, so the settings have to be assigned again.
    tools.engineHomes = settings;
    const auto fewer = this->service(tools).discoverEngines({});
    // The opening bracket in the prefix matches the rootless engine but not the system's plain
    // "Docker Engine", which may still be listed.
    EXPECT_EQ(std::count_if(fewer.begin(), fewer.end(), [](const auto& e) { return e.rawValue.starts_with("Docker Engine (") || e.rawValue == "DOCKER_HOST"; }), 0);
}

// chmod sets the mode exactly, whatever the umask, so a caller can also ask for a file that is not
// executable. Returns false if the mode could not be set.
bool makeExecutable(const std::string& path, mode_t mode = 0755) {
    std::ofstream(path) << "#!/bin/sh\n";
    return ::chmod(path.c_str(), mode) == 0;
}

// The search goes through the path's folders in order and takes the first file that can be
// executed. A path set in the tools takes the place of the search.
TEST_F(EngineDiscoveryTest, ToolsAreFoundOnThePathFirstAndGivenPathsAreKept) {
    const std::string bin = home.home() + "/tools", other = home.home() + "/other";
    std::filesystem::create_directories(bin);
    std::filesystem::create_directories(other);
    ASSERT_TRUE(makeExecutable(other + "/docker"));
    ASSERT_TRUE(makeExecutable(bin + "/docker", 0644));  // not executable: passed over
    EXPECT_EQ(Service::defaultDockerPath(bin + ":" + other), other + "/docker");
    // Nothing on the path: a known place, else the fallback all the same.
    const std::string fallback = Service::defaultDockerPath(bin);
    EXPECT_NE(fallback, bin + "/docker");
    EXPECT_TRUE(fallback.starts_with("/")) << fallback;

    ASSERT_TRUE(makeExecutable(other + "/colima"));
    ASSERT_TRUE(makeExecutable(other + "/orbctl"));
    Service::Tools tools;
    tools.searchPath = bin + ":" + other;
    EXPECT_EQ(service(tools).discovery().colima(), other + "/colima");
    EXPECT_EQ(service(tools).discovery().orbctl(), other + "/orbctl");
    // Neither of these two files exists. A given path is returned as it stands, without a check or
    // a return to the search, although both tools could be found on the search path.
    tools.orbctlPath = home.home() + "/not-executable";
    tools.colimaPath = home.home() + "/missing";
    EXPECT_EQ(service(tools).discovery().orbctl(), home.home() + "/not-executable");
    EXPECT_EQ(service(tools).discovery().colima(), home.home() + "/missing");
}

// Checks the wiring of makeDefault(), which gets no home folder or tool path as an argument and so
// depends on the environment set here beforehand.
TEST_F(EngineDiscoveryTest, TheDefaultServiceRunsTheDockerToolOnTheApplicationsPath) {
    test::TempTree tree;
    test::EnvironmentGuard environment{tree.root()};
    environment.set("TMPDIR", tree.makeDir("tmp"));
    environment.set("HOME", home.home());
    // The fake home's bin folder comes first, so its docker is found before one installed in
    // /usr/bin.
    environment.set("PATH", home.home() + "/bin:/usr/bin:/bin");
    const auto service = Service::makeDefault(registries);
    EXPECT_EQ(service->discovery().socketPath(ContainerEngine::allCases()[0]),
              home.home() + "/.orbstack/run/docker.sock");
    EXPECT_EQ(
        service->access().command(ContainerEngine::allCases()[1], {"container", "ls", "--all", "--quiet"}, 30, {}), "");
    // An empty answer alone would not show which docker ran. The fake's own log does, and it
    // includes the socket below the HOME set above.
    EXPECT_EQ(home.state().log(),
              (std::vector<std::vector<std::string>>{{"--host", "unix://" + home.home() + "/.docker/run/docker.sock",
                                                      "container", "ls", "--all", "--quiet"}}));
}

}  // namespace
}  // namespace dravik
