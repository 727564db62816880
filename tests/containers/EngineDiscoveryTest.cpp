// Which engines the service offers: the four known ones and the person's
// Docker contexts on local sockets; and where it finds its tools.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "Environment.h"
#include "ManualClock.h"
#include "TempTree.h"
#include "containers/ContainerStorageService.h"
#include "containers/FakeDockerHome.h"
#include "containers/ScriptedContainerRunner.h"
#include "containers/StoppedRegistryStore.h"

namespace dravik {
namespace {

using Service = ContainerStorageService;

std::string context(const std::string& name, const std::string& host) {
    return R"({"Name":")" + name + R"(","Metadata":{},"Endpoints":{"docker":{"Host":")" + host +
           R"(","SkipTLSVerify":false}}})";
}

class EngineDiscoveryTest : public ::testing::Test {
protected:
    EngineDiscoveryTest() : home(FAKE_DOCKER) {}

    Service service(Service::Tools tools = {}) {
        return Service(std::make_shared<test::ScriptedContainerRunner>(), home.home(), std::move(tools), {},
                       registries, clock);
    }
    std::string meta(const std::string& folder) const {
        const std::string path = home.home() + "/.docker/contexts/meta/" + folder;
        std::filesystem::create_directories(path);
        return path + "/meta.json";
    }
    void writeMeta(const std::string& folder, const std::string& contents) const {
        std::ofstream(meta(folder), std::ios::binary) << contents;
    }
    // The engines found after the four known ones, as name and socket.
    std::vector<std::pair<std::string, std::string>> contexts() {
        const auto engines = service().discoverEngines({});
        EXPECT_GE(engines.size(), 4u);
        EXPECT_TRUE(std::equal(ContainerEngine::allCases().begin(), ContainerEngine::allCases().end(), engines.begin()));
        std::vector<std::pair<std::string, std::string>> found;
        for (std::size_t i = 4; i < engines.size(); ++i) {
            EXPECT_TRUE(engines[i].storageLocations.empty());
            found.emplace_back(engines[i].rawValue, engines[i].socketLocation);
        }
        return found;
    }

    test::FakeDockerHome home;
    StoppedRegistryStore registries{nullptr};
    test::ManualClock clock;
};

TEST_F(EngineDiscoveryTest, WithoutContextsOnlyTheKnownEnginesAreOffered) {
    EXPECT_EQ(service().discoverEngines({}), ContainerEngine::allCases());
    std::filesystem::create_directories(home.home() + "/.docker/contexts/meta");
    EXPECT_EQ(service().discoverEngines({}), ContainerEngine::allCases());
}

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
        std::filesystem::remove_all(home.home() + "/.docker");
        writeMeta("0123abcd", row.contents);
        EXPECT_EQ(contexts(), row.expected);
    }
}

TEST_F(EngineDiscoveryTest, UnreadableEntriesAreSkippedWithoutHoldingDiscoveryUp) {
    // A FIFO must not block, a folder and a link are no regular file, a
    // missing file is skipped; the good context after them still counts.
    ASSERT_EQ(::mkfifo(meta("fifo").c_str(), 0600), 0);
    std::filesystem::create_directories(meta("folder"));
    writeMeta("target", context("linked", "unix:///run/linked.sock"));
    std::filesystem::create_directories(home.home() + "/.docker/contexts/meta/link");
    std::filesystem::create_symlink(meta("target"), meta("link"));
    std::filesystem::remove(meta("target"));
    std::filesystem::create_directories(home.home() + "/.docker/contexts/meta/empty");
    writeMeta("good", context("good", "unix:///run/good.sock"));
    EXPECT_EQ(contexts(), (std::vector<std::pair<std::string, std::string>>{{"good", "/run/good.sock"}}));
}

TEST_F(EngineDiscoveryTest, TwoContextsOnOneSocketGiveOneEngine) {
    writeMeta("a", context("first", "unix:///run/shared.sock"));
    writeMeta("b", context("second", "unix:///run/shared.sock"));
    const auto found = contexts();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].second, "/run/shared.sock");
}

bool makeExecutable(const std::string& path, mode_t mode = 0755) {
    std::ofstream(path) << "#!/bin/sh\n";
    return ::chmod(path.c_str(), mode) == 0;
}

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
    EXPECT_EQ(service(tools).colima(), other + "/colima");
    EXPECT_EQ(service(tools).orbctl(), other + "/orbctl");
    tools.orbctlPath = home.home() + "/not-executable";
    tools.colimaPath = home.home() + "/missing";
    EXPECT_EQ(service(tools).orbctl(), home.home() + "/not-executable");
    EXPECT_EQ(service(tools).colima(), home.home() + "/missing");
}

TEST_F(EngineDiscoveryTest, TheDefaultServiceRunsTheDockerToolOnTheApplicationsPath) {
    test::TempTree tree;
    test::EnvironmentGuard environment{tree.root()};
    environment.set("TMPDIR", tree.makeDir("tmp"));
    environment.set("HOME", home.home());
    environment.set("PATH", home.home() + "/bin:/usr/bin:/bin");
    const auto service = Service::makeDefault(registries);
    EXPECT_EQ(service->socketPath(ContainerEngine::allCases()[0]), home.home() + "/.orbstack/run/docker.sock");
    EXPECT_EQ(service->command(ContainerEngine::allCases()[1], {"container", "ls", "--all", "--quiet"}, 30, {}), "");
    EXPECT_EQ(home.state().log(),
              (std::vector<std::vector<std::string>>{{"--host", "unix://" + home.home() + "/.docker/run/docker.sock",
                                                      "container", "ls", "--all", "--quiet"}}));
}

}  // namespace
}  // namespace dravik
