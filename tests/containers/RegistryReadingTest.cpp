// Reading local registries: the inventory through a real helper run by
// fake-docker under busybox, the runtime record, and the check of the
// stopped registries a cleanup left behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

#include "MissingTool.h"
#include "Environment.h"
#include "ManualClock.h"
#include "containers/RegistryListing.h"
#include "containers/RegistryFixture.h"
#include "TempTree.h"
#include "containers/ClockDriver.h"
#include "containers/ContainerStorageService.h"
#include "containers/ContainerVolume.h"
#include "containers/FakeDockerServiceTest.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/RegistryInventoryParser.h"
#include "containers/ScriptedContainerRunner.h"
#include "containers/StoppedRegistryStore.h"

namespace dravik {
namespace {

using Service = ContainerStorageService;
using Json = test::FakeDockerState::Json;

const ContainerEngine kEngine{"Colima", ".colima/default/docker.sock", {}};
// 4242 is 0x1092, so this is "sha256:a", a run of zeros and then 1092. The full 64 digits matter:
// the inventory refuses an image ID with a shorter digest.
const std::string kImage = test::digest(4242);
// A Go template with which docker prints one JSON object; its json function adds the quotes around
// strings, so none stand in the template. The scripted answers below are registered for this exact
// text, so a change to the template the reader sends needs the same change here.
const std::string kRuntimeTemplate =
    "{\"running\":{{json .State.Running}},\"startedAt\":{{json .State.StartedAt}},"
    "\"restartPolicy\":{{json .HostConfig.RestartPolicy.Name}},"
    "\"maximumRetryCount\":{{json .HostConfig.RestartPolicy.MaximumRetryCount}}}";

// The 64 digits and the terminator fill the 65 characters exactly. Unlike hexDigest this puts no
// letter in front: hexID(1) is 63 zeros and a 1. Thanks to the padding, IDs sort as text in the
// order of their numbers, which the test of the unrestored registries relies on.
std::string hexID(int n) {
    char text[65];
    std::snprintf(text, sizeof text, "%064x", n);
    return text;
}

// Returns the file byte for byte, final line feeds included. A file that can't be opened gives an
// empty string, not an error.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(DRAVIK_TEST_DIR) + "/fixtures/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A registry volume's folder with blobs and repository links.
class RegistryVolume {
public:
    // Makes both top folders at once, since a volume that lacks either one is refused as having no
    // registry layout. The tree is kept by reference and must outlive this object.
    RegistryVolume(const test::TempTree& tree, std::string relative) : m_tree(tree), m_base(std::move(relative)) {
        tree.makeDir(m_base + "/docker/registry/v2/blobs/sha256");
        tree.makeDir(m_base + "/docker/registry/v2/repositories");
    }
    // The content is just a run of x of the wanted size; it doesn't hash to the digest in its
    // path. Returning the object lets calls be chained, and the method can be const because what
    // changes is on disk.
    const RegistryVolume& blob(unsigned n, std::size_t size, double mtime) const {
        const std::string hex = test::hexDigest(n);
        const std::string relative = m_base + "/docker/registry/v2/blobs/sha256/" + hex.substr(0, 2) + "/" + hex + "/data";
        m_tree.writeFile(relative, std::string(size, 'x'));
        // Has to come after the write, which would otherwise set the modification time to now.
        m_tree.setModified(relative, mtime);
        return *this;
    }
    const RegistryVolume& link(const std::string& repository, const std::string& rest, unsigned n) const {
        // The file holds the digest with its sha256 prefix and no line feed. The rest argument
        // starts with a slash, as it is appended straight to the repository name.
        m_tree.writeFile(m_base + "/docker/registry/v2/repositories/" + repository + rest + "/link", test::digest(n));
        return *this;
    }
    // A repository with one layer and one tagged manifest.
    const RegistryVolume& image(const std::string& repository, unsigned layer, unsigned manifest) const {
        // The layer and the manifest are linked here but their blobs are not written; a test adds
        // those with blob() under the same numbers.
        link(repository, "/_layers/sha256/" + test::hexDigest(layer), layer);
        link(repository, "/_manifests/revisions/sha256/" + test::hexDigest(manifest), manifest);
        return link(repository, "/_manifests/tags/latest/current", manifest);
    }
    std::string folder() const { return m_tree.path(m_base); }

private:
    const test::TempTree& m_tree;
    std::string m_base;
};

// A running container in the form fake-docker keeps in its state. The name starts with a slash, as
// Docker reports it, and the named volume is mounted where the registry stores its data; an
// inventory is refused when the volume asked for is not the one mounted there.
Json registryContainer(int n, const std::string& imageName, const std::string& volume) {
    return Json{{"id", hexID(n)},
                {"name", "/registry-" + std::to_string(n)},
                {"image", kImage},
                {"imageName", imageName},
                {"labels", Json::object()},
                {"mounts", Json::array({{{"Type", "volume"}, {"Name", volume}, {"Destination", "/var/lib/registry"}}})},
                {"status", "running"},
                {"restartPolicy", "always"},
                {"logType", "json-file"},
                {"logOptions", Json::object()}};
}

// Tests that go through the base fixture's service to fake-docker. They put containers and volumes
// into its state first, then check both the answer and the logged commands.
class RegistryReadingTest : public test::FakeDockerServiceTest {
protected:
    // The engine's view of a container of the state.
    ContainerInstance instance(const std::string& id) {
        // Asks the service instead of building the object by hand, so the test uses what the real
        // listing yields. This runs docker commands too, so a test that counts commands takes its
        // starting count after this call.
        for (const auto& found : service->access().instances(kEngine, {}))
            if (found.id == id) return found;
        throw std::runtime_error("no container " + id);
    }
    // A fresh copy of the log on each call, so trimming it changes nothing in the state. Every
    // logged command needs at least two arguments for the erase to be valid.
    std::vector<std::vector<std::string>> calls() {
        auto log = home.state().log();
        for (auto& call : log) call.erase(call.begin(), call.begin() + 2);  // --host and its value
        return log;
    }
};

TEST(RegistryReading, TheVolumeNameMatcherAgreesWithTheRegularExpression) {
    // The reference that the hand-written matcher is held to. It asks for at least two characters,
    // so "a" and "9" fail while "ab" and "a_" pass.
    const std::regex passable("^[a-zA-Z0-9][a-zA-Z0-9_.-]+$");
    std::vector<std::string> names{"", "a", "_data", "-x", ".x", "ab", "a_", "A.b-c_d", "9", "a b", "a\n", "ab\n",
                                   "caf\xC3\xA9", "a/b", "a:b"};
    // Every string of up to four characters over a telling alphabet.
    const std::string alphabet = "aZ9_.-/";
    // Starts with the empty string; each round appends all seven characters to the strings of the
    // round before. That gives 7 + 49 + 343 + 2401 = 2800 names on top of the chosen ones, with
    // the slash standing for characters that aren't allowed.
    std::vector<std::string> level{""};
    for (int length = 1; length <= 4; ++length) {
        std::vector<std::string> next;
        for (const auto& prefix : level)
            for (char c : alphabet) next.push_back(prefix + c);
        // Copies the new strings before they are moved into level, from which the next length is
        // built.
        names.insert(names.end(), next.begin(), next.end());
        level = std::move(next);
    }
    for (const auto& name : names) EXPECT_EQ(isPassableVolumeName(name), std::regex_search(name, passable)) << name;
}

TEST(RegistryReading, TheRestartArgumentOfEachPolicy) {
    struct Row {
        std::optional<std::string> policy;
        std::optional<std::int64_t> retries;
        std::string expected;
    };
    // The retry count shows up only for on-failure and only when it is above zero: 3 gives
    // "on-failure:3", while 0 or no count gives plain "on-failure". A missing or empty policy
    // means "no", even with a count of 5 beside it.
    const std::vector<Row> rows{
        {std::nullopt, std::nullopt, "no"}, {"", 5, "no"},          {"no", 0, "no"},
        {"on-failure", 3, "on-failure:3"},  {"on-failure", 1, "on-failure:1"},
        {"on-failure", 0, "on-failure"},    {"on-failure", std::nullopt, "on-failure"},
        {"always", 2, "always"},            {"unless-stopped", 0, "unless-stopped"},
    };
    for (const auto& row : rows) {
        RegistryRuntime runtime{true, "2026-01-01T00:00:00Z", row.policy, row.retries};
        EXPECT_EQ(runtime.restartArgument(), row.expected) << row.policy.value_or("(none)") << " "
                                                           << row.retries.value_or(-1);
    }
}

TEST(RegistryReading, TheRuntimeIsReadWithItsTemplateAndNullsCountAsAbsent) {
    auto runner = std::make_shared<test::ScriptedContainerRunner>();
    StoppedRegistryStore store{nullptr};
    test::ManualClock clock;
    Service::Tools tools;
    tools.dockerPath = "/fake/docker";
    Service service(runner, "/home/someone", tools, {}, store, clock);
    const std::string& format = kRuntimeTemplate;
    // Besides the nulls, this answer has a field the reader doesn't know, which must not make the
    // read fail.
    runner->on({"container", "inspect", "--format", format, "one"}, 0,
               R"({"running":false,"startedAt":"T1","restartPolicy":null,"maximumRetryCount":null,"extra":1})");
    runner->on({"container", "inspect", "--format", format, "two"}, 0, R"({"running":true,"restartPolicy":"always"})");
    runner->on({"container", "inspect", "--format", format, "three"}, 0,
               R"({"running":true,"startedAt":"T","restartPolicy":"on-failure","maximumRetryCount":2.5})");

    const RegistryRuntime one = service.reader().registryRuntime(kEngine, "one", {});
    EXPECT_FALSE(one.running);
    EXPECT_EQ(one.startedAt, "T1");
    EXPECT_FALSE(one.restartPolicy);
    EXPECT_FALSE(one.maximumRetryCount);
    EXPECT_EQ(one.restartArgument(), "no");
    // The reader passes a limit of 30 with the command, so a docker that hangs can't block the
    // read for good.
    EXPECT_EQ(runner->calls()[0].timeout, 30);
    // A missing startedAt is an error, unlike a null policy or count, which reads as absent.
    EXPECT_THROW(service.reader().registryRuntime(kEngine, "two", {}), json::DecodeError);    // no startedAt
    EXPECT_THROW(service.reader().registryRuntime(kEngine, "three", {}), json::DecodeError);  // a fraction
}

TEST_F(RegistryReadingTest, TheHelperReadsTheVolumeAsTheParserReadsItsListing) {
    if (::access("/usr/bin/busybox", X_OK) != 0) DRAVIK_SKIP_MISSING_TOOL() << "busybox is not installed (scripts/setup.sh installs it)";
    RegistryVolume volume(tree, "volumes/regdata");
    // Blobs 1 and 2 are the layers, 3 and 4 the manifests of the two images linked below. The
    // sizes add up to 1000 + 300 + 2 + 2 = 1304, the total expected later.
    volume.blob(1, 1000, 1700000000).blob(2, 300, 1700000100).blob(3, 2, 1700000200).blob(4, 2, 1700000300);
    volume.image("library/web", 1, 3).image("api", 2, 4);
    setState([&](Json& state) {
        state["containers"].push_back(registryContainer(1, "registry:2.8.3", "regdata"));
        state["volumes"].push_back({{"name", "regdata"}, {"size", 1304}, {"folder", volume.folder()}});
    });
    const ContainerInstance registry = instance(hexID(1));
    // Taken after instance(), whose own commands are in the log by now; it marks where the
    // commands of the first inventory begin.
    const std::size_t before = calls().size();

    // Read twice over unchanged files: each read creates a helper with a new name, and the
    // fingerprint must not depend on it.
    const RegistryInventory first = service->reader().registryInventory(kEngine, registry, "regdata", {});
    const RegistryInventory second = service->reader().registryInventory(kEngine, registry, "regdata", {});
    EXPECT_EQ(first.fingerprint, second.fingerprint);
    EXPECT_EQ(first.totalBytes(), 1304);
    ASSERT_EQ(first.repositories.size(), 2u);
    // The order is not by name, or api would come first. The blobs of library/web hold 1002 bytes,
    // those of api 302.
    EXPECT_EQ(first.repositories[0].name, "library/web");

    // The same listing, made by the script itself over the folder.
    const std::string bin = tree.makeDir("bin");
    // Busybox picks its applet from the name it is called by, so links are enough. PATH will name
    // this folder alone, which keeps the host's own find, stat and grep, whose options may differ,
    // out of the comparison.
    for (const char* applet : {"sh", "find", "stat", "grep", "test"})
        ASSERT_EQ(::symlink("/usr/bin/busybox", (bin + "/" + applet).c_str()), 0);
    std::string script = fixture("registry-inventory.sh");
    const std::string root = "/var/lib/registry";
    // Outside a container the volume isn't mounted at the registry's path, so the script is
    // pointed at the real folder.
    for (std::size_t at = script.find(root); at != std::string::npos; at = script.find(root, at + 1))
        script.replace(at, root.size(), volume.folder());
    LocalContainerCommandRunner runner;
    const auto listed = runner.run("/usr/bin/busybox", {"sh", "-c", "PATH=" + bin + "\n" + script}, 60, {});
    ASSERT_EQ(listed.status, 0) << listed.output;
    std::string listing = listed.output;
    // Turns the real folder back into the path inside the container, because the parser expects
    // paths under that root and the helper's listing has them too.
    for (std::size_t at = listing.find(volume.folder()); at != std::string::npos; at = listing.find(volume.folder(), at))
        listing.replace(at, volume.folder().size(), root);
    // Compares whole inventories, so a difference between the helper's way and the direct run
    // shows in any field that takes part in the equality.
    EXPECT_EQ(first, RegistryInventoryParser::parse(listing, registry, "regdata"));

    // The helper: its name, its create arguments in order, the script of
    // the fixture without a final line feed; then gone again.
    auto log = calls();
    // Keeps one command from before the inventory as log[0], hence the minus one. The volume check
    // is then log[1] and the helper's creation log[2].
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(before) - 1);
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1], (std::vector<std::string>{"volume", "inspect", "regdata", "--format", "{{.Name}}"}));
    ASSERT_GE(log[2].size(), 3u);
    ASSERT_EQ(log[2][0], "create");
    // The name has a random part, so it is taken from the log, checked for its form and then used
    // in the expected arguments.
    const std::string name = log[2][2];
    EXPECT_TRUE(std::regex_match(name, std::regex("tessik-inspect-[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}")))
        << name;
    std::string expectedScript = fixture("registry-inventory.sh");
    while (!expectedScript.empty() && expectedScript.back() == '\n') expectedScript.pop_back();
    // The helper runs the registry's own image with a shell as entry point, and "--pull never"
    // keeps docker from fetching anything. It has no network, and both its root file system and
    // the volume are read-only, so taking an inventory can't alter the registry. The label is what
    // later sweeps use to find helpers left behind.
    EXPECT_EQ(log[2], (std::vector<std::string>{"create", "--name", name, "--pull", "never", "--network", "none",
                                                "--read-only", "--label", "com.tessik.container-helper=true",
                                                "--entrypoint", "/bin/sh", "--mount",
                                                "type=volume,src=regdata,dst=/var/lib/registry,readonly", kImage, "-c",
                                                expectedScript}));
    EXPECT_EQ(home.state().read()["containers"].size(), 1u);
}

TEST_F(RegistryReadingTest, AVolumeTheRealRegistryWroteReadsAsWhatWasPushed) {
    ASSERT_TRUE(test::RegistryFixture::installed()) << "scripts/setup.sh installs docker-registry";
    test::RegistryFixture made(tree.path("volumes/pushed"));
    made.start();
    // Both images contain the text "base layer", so they share one blob; the second push is there
    // to show that it is counted once.
    const auto web = made.push("library/web", "1.0", {"base layer", "web layer"});
    const auto api = made.push("api", "latest", {"base layer"});
    // The registry is stopped before its folder is read, so the files can't change under the
    // inventory.
    made.stop();
    setState([&](Json& state) {
        state["containers"].push_back(registryContainer(1, "registry:2", "pushed"));
        state["volumes"].push_back({{"name", "pushed"}, {"size", 4096}, {"folder", made.folder()}});
    });

    const RegistryInventory inventory = service->reader().registryInventory(kEngine, instance(hexID(1)), "pushed", {});

    ASSERT_EQ(inventory.repositories.size(), 2u);
    for (const auto& [name, tag, image] : {std::tuple{"library/web", "1.0", web}, std::tuple{"api", "latest", api}}) {
        SCOPED_TRACE(name);
        // Looked up by name, so this test doesn't depend on the order of the repositories.
        const auto repository = std::find_if(inventory.repositories.begin(), inventory.repositories.end(),
                                             [&](const auto& r) { return r.name == name; });
        ASSERT_NE(repository, inventory.repositories.end());
        EXPECT_EQ(repository->tags, (std::map<std::string, std::string>{{tag, image.manifest}}));
        EXPECT_EQ(repository->manifests, std::set<std::string>{image.manifest});
        // Tests membership, not equality, so the set may hold further digests besides the pushed
        // layers.
        for (const auto& layer : image.layers) EXPECT_TRUE(repository->layers.contains(layer)) << layer;
        EXPECT_TRUE(inventory.blobBytes.contains(image.manifest));
    }
    // "base layer" has 10 characters, and the blob holds them as they are, without compression.
    EXPECT_EQ(inventory.blobBytes.at(web.layers[0]), 10) << "the shared layer, stored once";
    EXPECT_EQ(web.layers[0], api.layers[0]);
}

TEST_F(RegistryReadingTest, AnInventoryThatFailsRemovesItsHelperAndThrowsTheFirstError) {
    if (::access("/usr/bin/busybox", X_OK) != 0) DRAVIK_SKIP_MISSING_TOOL() << "busybox is not installed (scripts/setup.sh installs it)";
    tree.makeDir("volumes/foreign/docker/registry/v2/blobs/sha256");  // no repositories folder
    tree.makeDir("volumes/torn/docker/registry/v2/repositories");     // no blobs folder
    setState([&](Json& state) {
        state["containers"].push_back(registryContainer(1, "registry:2", "foreign"));
        state["containers"].push_back(registryContainer(2, "registry:2", "torn"));
        state["containers"].push_back(registryContainer(3, "registry:2", "absent"));
        state["volumes"].push_back({{"name", "foreign"}, {"folder", tree.path("volumes/foreign")}});
        state["volumes"].push_back({{"name", "torn"}, {"folder", tree.path("volumes/torn")}});
    });
    struct Row {
        int container;
        std::string volume;
        std::string message;
        bool helper;
    };
    // The first two fail inside the helper, when its script finds a folder missing, so there is a
    // helper to remove. The third fails at the volume check, before a helper is created, and
    // docker's own message is passed on.
    const std::vector<Row> rows{
        {1, "foreign", ContainerEngineReader::kNoRegistryLayout, true},
        {2, "torn", ContainerEngineReader::kNoRegistryLayout, true},
        {3, "absent", "Error response from daemon: get absent: no such volume", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.volume);
        const ContainerInstance registry = instance(hexID(row.container));
        const std::size_t before = calls().size();
        try {
            service->reader().registryInventory(kEngine, registry, row.volume, {});
            ADD_FAILURE() << "no error";
        } catch (const ContainerStorageError& error) {
            EXPECT_EQ(error.message(), row.message);
        }
        const auto log = calls();
        // Removal must be the very last command, also after a failure. The size is tested first,
        // since the indexes below need three arguments.
        const bool forced = !log.empty() && log.back().size() == 3 && log.back()[0] == "rm" && log.back()[1] == "--force" &&
                            log.back()[2].starts_with("tessik-inspect-");
        EXPECT_EQ(forced, row.helper);
        if (!row.helper) {
            EXPECT_EQ(log.size(), before + 1);  // the inspection only
        }
        // The three registries from the state and nothing else: no helper stays behind.
        EXPECT_EQ(home.state().read()["containers"].size(), 3u);
    }
}

TEST_F(RegistryReadingTest, AHelperThatNeverEndsTimesOutAndIsRemoved) {
    setState([&](Json& state) {
        state["containers"].push_back(registryContainer(1, "registry:2", "regdata"));
        state["volumes"].push_back({{"name", "regdata"}});
        // A started container stays in the running state, so the helper never exits and only the
        // time limit can end the wait.
        state["onStart"] = {{"status", "running"}};
    });
    const ContainerInstance registry = instance(hexID(1));
    test::ClockDriver driver(clock, {}, 30);
    try {
        service->reader().registryInventory(kEngine, registry, "regdata", {});
        ADD_FAILURE() << "no error";
    } catch (const ContainerStorageError& error) {
        // The error is the timeout, not anything that comes from the removal that follows it.
        EXPECT_EQ(error.message(), ContainerEngineAccess::kHelperTimedOut);
    }
    const auto log = calls();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back()[0], "rm");
    EXPECT_EQ(log.back()[1], "--force");
    EXPECT_EQ(home.state().read()["containers"].size(), 1u);
}

TEST_F(RegistryReadingTest, UnsupportedTargetsRunNothing) {
    // Built by hand because instance() would run docker commands, and the test ends by checking
    // that the log is empty.
    ContainerInstance registry;
    registry.id = hexID(1);
    registry.name = "/registry";
    registry.imageID = kImage;
    registry.imageName = "docker.io/library/registry:2.8.3";
    registry.mounts = {{"volume", "regdata", "/var/lib/registry"}};
    struct Row {
        const char* what;
        std::function<void(ContainerInstance&, std::string&)> change;
    };
    // Each row spoils one condition of a target that is otherwise fit. The rows with odd volume
    // names change the mount as well as the argument, so that the name itself is the reason for
    // the refusal and not a mismatch between the two.
    const std::vector<Row> rows{
        {"another image", [](auto& c, auto&) { c.imageName = "myregistry:2"; }},
        {"registry 3", [](auto& c, auto&) { c.imageName = "registry:3"; }},
        {"another volume", [](auto&, auto& v) { v = "other"; }},
        {"the data in a bind mount", [](auto& c, auto&) { c.mounts = {{"bind", std::nullopt, "/var/lib/registry"}}; }},
        {"a one-character volume", [](auto& c, auto& v) { v = "a", c.mounts[0].Name = "a"; }},
        {"a volume named _data", [](auto& c, auto& v) { v = "_data", c.mounts[0].Name = "_data"; }},
        {"a volume named -x", [](auto& c, auto& v) { v = "-x", c.mounts[0].Name = "-x"; }},
        {"an image ID that is no digest", [](auto& c, auto&) { c.imageID = "registry:2"; }},
        {"a short image digest", [](auto& c, auto&) { c.imageID = "sha256:abc"; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ContainerInstance target = registry;
        std::string volume = "regdata";
        row.change(target, volume);
        try {
            service->reader().registryInventory(kEngine, target, volume, {});
            ADD_FAILURE() << "no error";
        } catch (const ContainerStorageError& error) {
            EXPECT_EQ(error.message(), ContainerEngineReader::kUnsupportedRegistry);
        }
    }
    // The refusal comes before any docker command, even the volume check.
    EXPECT_TRUE(calls().empty());
}

TEST(RegistryReading, UnrestoredRegistriesReportAndTidyTheStore) {
    const std::string& format = kRuntimeTemplate;
    // Makes the JSON that the inspect template would print, with a fixed start time.
    auto runtime = [](bool running, const std::string& policy, int retries = 0) {
        return Json{{"running", running}, {"startedAt", "T"}, {"restartPolicy", policy}, {"maximumRetryCount", retries}}
            .dump();
    };
    auto record = [](int n, const std::string& policy, bool needsStart, std::string engine = kEngine.socketLocation,
                     std::string daemon = "D1") {
        return StoppedRegistry{std::move(engine), std::move(daemon), hexID(n), "/registry-" + std::to_string(n), policy,
                               needsStart};
    };
    auto runner = std::make_shared<test::ScriptedContainerRunner>();
    StoppedRegistryStore store{nullptr};
    test::ManualClock clock;
    Service::Tools tools;
    tools.dockerPath = "/fake/docker";
    Service service(runner, "/home/someone", tools, {}, store, clock);

    struct Row {
        const char* what;
        StoppedRegistry stored;
        std::optional<std::string> runtime;  // nothing: the read fails
        bool listed;                         // the container still exists
        // What the caller is told about; nothing means the registry counts as restored or isn't
        // this daemon's concern.
        std::optional<StoppedRegistry> reported;
        // What the store holds afterwards; nothing means the record was dropped.
        std::optional<StoppedRegistry> kept;
    };
    // A record goes once its container is deleted, or once the policy is back and no start is
    // owed. Row 6 is running, so its start is no longer owed and needsStart turns false, but the
    // policy is still "no" and the record stays. Row 7 is stopped, yet it never needed a start, so
    // the policy alone settles it. When the runtime can't be read, the record is kept and reported
    // unchanged.
    const std::vector<Row> rows{
        {"another engine", record(1, "always", true, "/other.sock"), std::nullopt, true, std::nullopt,
         record(1, "always", true, "/other.sock")},
        {"another daemon", record(2, "always", true, kEngine.socketLocation, "D2"), std::nullopt, true, std::nullopt,
         record(2, "always", true, kEngine.socketLocation, "D2")},
        {"container deleted", record(3, "always", true), std::nullopt, false, std::nullopt, std::nullopt},
        {"still stopped", record(4, "always", true), runtime(false, "no"), true, record(4, "always", true),
         record(4, "always", true)},
        {"started, policy back", record(5, "on-failure:3", true), runtime(true, "on-failure", 3), true, std::nullopt,
         std::nullopt},
        {"started, policy still no", record(6, "always", true), runtime(true, "no"), true, record(6, "always", false),
         record(6, "always", false)},
        {"never needed a start, policy back", record(7, "unless-stopped", false), runtime(false, "unless-stopped"), true,
         std::nullopt, std::nullopt},
        {"runtime read fails", record(8, "always", true), std::nullopt, true, record(8, "always", true),
         record(8, "always", true)},
    };
    std::vector<ContainerInstance> containers;
    for (const auto& row : rows) {
        store.remember(row.stored);
        if (row.listed) {
            ContainerInstance c;
            c.id = row.stored.containerID;
            containers.push_back(c);
        }
        // Rows without a runtime get a failing answer. For the first three it should never be
        // used, which the last loop checks through the container ID at the end of each command.
        if (row.runtime) runner->on({"container", "inspect", "--format", format, row.stored.containerID}, 0, *row.runtime);
        else runner->on({"container", "inspect", "--format", format, row.stored.containerID}, 1, "No such container");
    }

    const auto result = service.reader().unrestoredRegistries(kEngine, "D1", containers, {});
    std::vector<StoppedRegistry> reported, kept;
    for (const auto& row : rows) {
        if (row.reported) reported.push_back(*row.reported);
        if (row.kept) kept.push_back(*row.kept);
    }
    // Compared without sorting: the report follows the order in which the records were remembered.
    EXPECT_EQ(result, reported);
    // A record remembered again moves to the end of the store.
    auto stored = store.registries();
    // The rows are numbered upwards, so kept is already in the order of the container IDs and only
    // the store's side needs sorting.
    auto byID = [](const auto& a, const auto& b) { return a.containerID < b.containerID; };
    std::sort(stored.begin(), stored.end(), byID);
    EXPECT_EQ(stored, kept);
    // Records of other engines or daemons and deleted containers ask nothing.
    for (const auto& call : runner->dockerCalls())
        for (int n : {1, 2, 3}) EXPECT_NE(call.back(), hexID(n));
}

}  // namespace
}  // namespace dravik
