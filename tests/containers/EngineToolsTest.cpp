// Real outside programs through the command runner: curl speaking HTTP to
// a fake engine socket, and the registry inventory script run by busybox
// (the userland of the registry's image) over a registry tree on disk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "MissingTool.h"
#include "Environment.h"
#include "FakeEngineServer.h"
#include "containers/RegistryListing.h"
#include "TempTree.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/RegistryInventoryParser.h"

namespace dravik {
namespace {

using namespace std::chrono_literals;

// The members are built in the order of their declaration. The tree has to come first, because the
// environment guard is initialised with its root.
class EngineToolsTest : public ::testing::Test {
protected:
    void SetUp() override { environment.set("TMPDIR", tree.makeDir("tmp")); }

    test::TempTree tree;
    test::EnvironmentGuard environment{tree.root()};
    LocalContainerCommandRunner runner;
};

TEST_F(EngineToolsTest, CurlReachesTheEngineSocketWithTheExitStatusesCallersReadOn) {
    if (::access("/usr/bin/curl", X_OK) != 0) DRAVIK_SKIP_MISSING_TOOL() << "curl is not installed (scripts/setup.sh installs it)";
    const std::string socket = tree.path("docker.sock");
    test::FakeEngineServer engine(socket);
    engine.route("GET", "/info", 200, R"({"ID":"daemon-1"})");
    // The failing answer has a body, so the test can show that curl passes on the engine's message
    // along with its own error.
    engine.route("GET", "/system/df", 500, R"({"message":"disk usage is already running"})");
    // The answer is held back for 5 seconds, far longer than the half second this request is given
    // below.
    engine.route("GET", "/slow", 200, "{}", 5000ms);

    // The runner's limit of 95 lies above curl's usual 90, so a slow engine makes curl give up
    // first. The caller then sees curl's own exit status and not a process cut off by the runner.
    auto curl = [&](const std::string& socketPath, const std::string& path, const std::string& maxTime = "90") {
        return runner.run("/usr/bin/curl",
                          {"--silent", "--show-error", "--fail-with-body", "--noproxy", "*", "--max-time", maxTime,
                           "--unix-socket", socketPath, "http://localhost" + path},
                          95, {});
    };

    ContainerCommandResult info = curl(socket, "/info");
    EXPECT_EQ(info, (ContainerCommandResult{0, R"({"ID":"daemon-1"})"}));

    ContainerCommandResult failed = curl(socket, "/system/df");
    // curl ends with 22 when the server answers with an HTTP error of 400 or above and a fail
    // option is set.
    EXPECT_EQ(failed.status, 22);
    // The body and curl's own line on standard error, in one output.
    EXPECT_NE(failed.output.find(R"({"message":"disk usage is already running"})"), std::string::npos);
    EXPECT_NE(failed.output.find("curl: (22)"), std::string::npos);

    // Status 7 means that no connection was made, here because the socket file does not exist.
    // Callers can thus tell an engine that is not running from one that answers with an error or,
    // with status 28, too late.
    EXPECT_EQ(curl(tree.path("nothing-listens.sock"), "/info").status, 7);
    EXPECT_EQ(curl(socket, "/slow", "0.5").status, 28);

    const auto requests = engine.requests();
    // Four requests were made, but the one to the missing socket never reached this server. The
    // slow one counts although curl had given up on it.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/info");
    EXPECT_EQ(requests[0].headers.at("host"), "localhost");
    EXPECT_EQ(requests[1].target, "/system/df");
}

// A file that cannot be opened gives an empty string. The inventory test notices this when it
// looks for the root line in the script.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(DRAVIK_TEST_DIR) + "/fixtures/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(EngineToolsTest, TheInventoryScriptsOutputParsesIntoTheRegistry) {
    if (::access("/bin/busybox", X_OK) != 0) DRAVIK_SKIP_MISSING_TOOL() << "busybox is not installed (scripts/setup.sh installs it)";
    // busybox's own sh, find, stat, grep and test, first on PATH.
    const std::string bin = tree.makeDir("bin");
    // busybox picks the applet by the name it is called with, so a link for each name is enough.
    for (const char* applet : {"sh", "find", "stat", "grep", "test"})
        ASSERT_EQ(::symlink("/bin/busybox", (bin + "/" + applet).c_str()), 0);

    // A version 2 registry tree: three blobs, two repositories sharing a
    // layer, tags and a tag's index, and a link whose content is no digest.
    const std::string root = tree.makeDir("var/lib/registry/docker/registry/v2");
    // Writes a blob where the registry keeps it: in a folder named after the first two hex digits,
    // then one named after the whole digest. The time is set after the write, which would
    // otherwise replace it with the present.
    auto blob = [&](unsigned n, const std::string& bytes, double mtime) {
        const std::string hex = test::hexDigest(n);
        const std::string relative = "var/lib/registry/docker/registry/v2/blobs/sha256/" + hex.substr(0, 2) + "/" + hex + "/data";
        tree.writeFile(relative, bytes);
        tree.setModified(relative, mtime);
    };
    auto link = [&](const std::string& repository, const std::string& rest, const std::string& content) {
        tree.writeFile("var/lib/registry/docker/registry/v2/repositories/" + repository + rest + "/link", content);
    };
    blob(1, std::string(1000, 'a'), 1700000000);
    blob(2, std::string(200, 'b'), 1700000100);
    blob(3, "{}", 1700000200);  // a manifest
    link("library/web", "/_layers/sha256/" + test::hexDigest(1), test::digest(1));
    link("library/web", "/_layers/sha256/" + test::hexDigest(2), test::digest(2));
    link("library/web", "/_manifests/revisions/sha256/" + test::hexDigest(3), test::digest(3));
    link("library/web", "/_manifests/tags/latest/current", test::digest(3));
    // The index repeats the link of the tag's current manifest. It must not turn up as a second
    // tag or manifest.
    link("library/web", "/_manifests/tags/latest/index/sha256/" + test::hexDigest(3), test::digest(3));
    link("api", "/_layers/sha256/" + test::hexDigest(2), test::digest(2));
    // The path names a proper digest but the content does not, and the content decides: this layer
    // must be missing from the result.
    link("api", "/_layers/sha256/" + test::hexDigest(9), "sha256:short\n");

    // The script as the helper container runs it, with its root moved here;
    // the paths it prints are moved back.
    std::string script = fixture("registry-inventory.sh");
    const std::string rootLine = "root=" + test::kRegistryRoot;
    // The replacement below needs a valid position. If the script's root line ever changes, the
    // test stops here with a clear failure and does not throw from replace.
    ASSERT_NE(script.find(rootLine), std::string::npos);
    script.replace(script.find(rootLine), rootLine.size(), "root=" + root);
    ContainerCommandResult result = runner.run("/bin/busybox", {"sh", "-c", "PATH=" + bin + "\n" + script}, 60, {});
    ASSERT_EQ(result.status, 0) << result.output;
    std::string listing = result.output;
    // The script prints full paths, so every occurrence of the temporary root is put back to the
    // one the parser is given in real use.
    for (std::size_t at = listing.find(root); at != std::string::npos; at = listing.find(root, at))
        listing.replace(at, root.size(), test::kRegistryRoot);

    ContainerInstance container;
    container.id = "registry-container";
    const RegistryInventory inventory = RegistryInventoryParser::parse(listing, container, "registry-data");
    ASSERT_EQ(inventory.repositories.size(), 2u);
    const RegistryRepository& web = inventory.repositories[0];
    EXPECT_EQ(web.name, "library/web");
    // The two layers make 1000 + 200 = 1200. The 2 bytes of the manifest are not part of this
    // figure.
    EXPECT_EQ(web.linkedBytes, 1200);
    EXPECT_EQ(web.manifests, (std::set<std::string>{test::digest(3)}));
    EXPECT_EQ(web.tags, (std::map<std::string, std::string>{{"latest", test::digest(3)}}));
    // The later of the two layer times. The manifest's own time, 1700000200, is newer but does not
    // count.
    EXPECT_EQ(web.newestWrite, Date::since1970(1700000100));
    EXPECT_EQ(inventory.repositories[1].name, "api");
    EXPECT_EQ(inventory.repositories[1].layers, (std::set<std::string>{test::digest(2)}));
    EXPECT_EQ(inventory.blobBytes, (std::map<std::string, std::int64_t>{
                                       {test::digest(1), 1000}, {test::digest(2), 200}, {test::digest(3), 2}}));
    // Each blob counts once, also the layer that both repositories link: 1000 + 200 + 2 = 1202.
    EXPECT_EQ(inventory.totalBytes(), 1202);
    // Only the layer of 1000 bytes belongs to this repository alone. The one of 200 is also linked
    // by api, so removing library/web would not free it.
    EXPECT_EQ(inventory.exclusiveBytes({"library/web"}), 1000);

    // Without the repositories folder the script fails before printing links.
    tree.makeDir("empty/blobs/sha256");
    // Starts again from the unchanged script. The root line was found in it above, so the position
    // is known to be valid.
    std::string failing = fixture("registry-inventory.sh");
    failing.replace(failing.find(rootLine), rootLine.size(), "root=" + tree.path("empty"));
    EXPECT_NE(runner.run("/bin/busybox", {"sh", "-c", "PATH=" + bin + "\n" + failing}, 60, {}).status, 0);
}

}  // namespace
}  // namespace dravik
