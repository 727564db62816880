// Reading an engine into a snapshot: the strict decoding of "/system/df",
// the snapshot's figures and notes, the used space inside the engine's
// disk, and a whole engine read through real curl, fake-docker and real
// registry volumes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "MissingTool.h"
#include "Environment.h"
#include "FakeEngineServer.h"
#include "ManualClock.h"
#include "containers/RegistryListing.h"
#include "TempTree.h"
#include "containers/ContainerStorageService.h"
#include "containers/FakeDockerHome.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/ScriptedContainerRunner.h"
#include "containers/StoppedRegistryStore.h"
#include "core/json/JsonCoding.h"

namespace dravik {
namespace {

using Service = ContainerStorageService;
using FakeJson = test::FakeDockerState::Json;

// An engine reached through a Docker context, with the socket path given outright. Such an engine
// gets no figure for the space used inside its disk, which the figures test checks at its end.
const ContainerEngine kContext{"desktop-linux", "/run/fake/docker.sock", {}};
// Lists the helper containers in any state, because of --all. The read tells leftovers from live
// helpers by setting this answer against the one of kRunningHelpers, which has the same filter but
// lists running containers alone.
const std::vector<std::string> kHelperListing{"container", "ls",      "--all",  "--quiet", "--no-trunc", "--filter",
                                              "label=com.tessik.container-helper=true"};
const std::vector<std::string> kRunningHelpers{"container", "ls",       "--quiet", "--no-trunc",
                                               "--filter",  "label=com.tessik.container-helper=true"};
// The listing of all containers, with no label filter. The tests script it separately because its
// arguments differ from those of the helper listings.
const std::vector<std::string> kContainerListing{"container", "ls", "--all", "--quiet", "--no-trunc"};

// Gives a container ID in Docker's full form: 64 lowercase hex digits, padded with zeros. The
// buffer's 65th byte holds the terminating NUL. For example, hexID(900) is 61 zeros followed by
// 384.
std::string hexID(int n) {
    char text[65];
    std::snprintf(text, sizeof text, "%064x", n);
    return text;
}

// The arguments of one engine request, kept in one place so that scripted answers and call counts
// use the same list. With --fail-with-body an HTTP error ends curl with a failure status but keeps
// the engine's message. The host in the URL only fills the Host header, since the connection goes
// to the socket.
std::vector<std::string> curl(const std::string& socket, const std::string& path) {
    return {"--silent",   "--show-error", "--fail-with-body", "--noproxy", "*", "--max-time", "90", "--unix-socket",
            socket, "http://localhost" + path};
}

// Parses and decodes in one step and lets exceptions through. The strictness test depends on this,
// since it expects the decoder's own error type.
DiskUsage decoded(const std::string& text) {
    DiskUsage usage;
    json::decode(json::parse(text), usage);
    return usage;
}

TEST(EngineSnapshot, DiskUsageDecodesStrictly) {
    const DiskUsage empty = decoded("{}");
    EXPECT_FALSE(empty.LayersSize || empty.Images || empty.Containers || empty.Volumes || empty.BuildCache);
    // For an optional key, null means the same as a missing key, and unknown keys such as "X" and
    // "Other" are passed over. An engine that adds fields to its answer therefore does not break
    // the read.
    const DiskUsage nulls = decoded(
        R"({"LayersSize":null,"Images":[{"Id":"i","RepoTags":null,"Size":5,"SharedSize":null,"Containers":0,"X":1}],
            "Volumes":[{"Name":"v","CreatedAt":null,"Labels":null,"UsageData":null}],"Other":{}})");
    ASSERT_EQ(nulls.Images->size(), 1u);
    EXPECT_FALSE((*nulls.Images)[0].RepoTags);
    EXPECT_FALSE((*nulls.Volumes)[0].UsageData);

    // Each row is valid JSON with one thing wrong, so the error has to come from decoding. A size
    // has to be written as an integer: 5.0 is refused although its value is whole. Null, which is
    // fine for an optional key, is refused for a required one such as an image's Size.
    const std::vector<std::pair<const char*, std::string>> refused{
        {"a float size", R"({"LayersSize":1.5})"},
        {"a float image size", R"({"Images":[{"Id":"i","Size":5.0,"Containers":0}]})"},
        {"an image without Id", R"({"Images":[{"Size":5,"Containers":0}]})"},
        {"an image without Containers", R"({"Images":[{"Id":"i","Size":5}]})"},
        {"a null required key", R"({"Images":[{"Id":"i","Size":null,"Containers":0}]})"},
        {"usage without Size", R"({"Volumes":[{"Name":"v","UsageData":{}}]})"},
        {"a volume without Name", R"({"Volumes":[{"UsageData":{"Size":1}}]})"},
        {"a label that is no text", R"({"Volumes":[{"Name":"v","Labels":{"a":1}}]})"},
        {"a cache flag that is no boolean", R"({"BuildCache":[{"Size":1,"Shared":"yes"}]})"},
        {"a size as text", R"({"Containers":[{"SizeRw":"5"}]})"},
        {"a list that is an object", R"({"Images":{}})"},
    };
    for (const auto& [what, text] : refused) EXPECT_THROW(decoded(text), json::DecodeError) << what;
}

// Runs the service against scripted command answers, with no real engine behind them. The service
// is declared last, so it is destroyed before the runner, store and clock it was built with.
class EngineSnapshotScripted : public ::testing::Test {
protected:
    EngineSnapshotScripted() {
        Service::Tools tools;
        tools.dockerPath = "/fake/docker";
        tools.colimaPath = "/fake/colima";
        service = std::make_unique<Service>(runner, "/home/someone", tools, Service::TrashMover{}, store, clock);
    }
    // An engine with no containers and no helpers that answers `df`.
    void engine(const ContainerEngine& engine, const std::string& df, int runningHelpers = 0) {
        // The path comes from the service's own discovery, so the scripted curl arguments match
        // those the service builds for this engine.
        const std::string socket = service->discovery().socketPath(engine);
        runner->on(curl(socket, "/info"), 0, R"({"ID":"D1"})");
        runner->on(curl(socket, "/system/df"), 0, df);
        runner->on(kHelperListing, 0, "");
        std::string running;
        for (int i = 0; i < runningHelpers; ++i) running += hexID(900 + i) + "\n";
        runner->on(kRunningHelpers, 0, running);
        runner->on(kContainerListing, 0, "");
    }

    std::shared_ptr<test::ScriptedContainerRunner> runner = std::make_shared<test::ScriptedContainerRunner>();
    StoppedRegistryStore store{nullptr};
    test::ManualClock clock;
    std::unique_ptr<Service> service;
};

// One answer holds the ordinary, missing, null and negative values of each list, and the
// expectations below show how each is counted.
TEST_F(EngineSnapshotScripted, TheFiguresOfTheSnapshot) {
    engine(kContext, R"({
        "LayersSize": 700,
        "Images": [
            {"Id":"sha256:b","RepoTags":["web:1"],"Size":100,"SharedSize":120,"Containers":2},
            {"Id":"sha256:a","Size":100,"SharedSize":-1,"Containers":0},
            {"Id":"sha256:c","RepoTags":[],"Size":100,"SharedSize":30,"Containers":1},
            {"Id":"sha256:d","Size":100,"Containers":0}],
        "Containers": [{"SizeRw":10},{"SizeRw":-5},{},{"SizeRw":null},{"SizeRw":7}],
        "Volumes": [
            {"Name":"b","UsageData":{"Size":5},"Labels":{"k":"v"},"CreatedAt":"2026-01-01T00:00:00Z"},
            {"Name":"c","UsageData":{"Size":9}},
            {"Name":"a","UsageData":{"Size":5}},
            {"Name":"neg","UsageData":{"Size":-1}},
            {"Name":"none"}],
        "BuildCache": [
            {"Size":10,"Shared":true},
            {"Size":20,"InUse":true},
            {"Size":30},
            {"Size":40,"Shared":true,"InUse":true},
            {"Size":-8,"Shared":false,"InUse":false},
            {"Size":5,"Shared":null,"InUse":false}]
    })");
    // The snapshot's date is taken from the injected clock, so the time has to be set before the
    // read.
    clock.setNow(Date::since1970(1'900'000'000));
    const ContainerStorageSnapshot snapshot = service->readSnapshot(kContext, {});
    EXPECT_EQ(snapshot.daemonID, "D1");
    EXPECT_EQ(snapshot.date, Date::since1970(1'900'000'000));
    EXPECT_EQ(snapshot.engine, kContext);
    // The last value is the part of an image that no other image shares: Size less SharedSize. For
    // sha256:c that is 100 - 30 = 70. For sha256:b it would be 100 - 120 = -20, which is raised to
    // 0. A SharedSize of -1 or a missing one means the share is unknown, so the value stays empty
    // and does not become 0.
    EXPECT_EQ(snapshot.images, (std::vector<ContainerImage>{{"sha256:b", {"web:1"}, 100, 2, 0},
                                                            {"sha256:a", {}, 100, 0, std::nullopt},
                                                            {"sha256:c", {}, 100, 1, 70},
                                                            {"sha256:d", {}, 100, 0, std::nullopt}}));
    std::vector<std::string> names;
    for (const auto& volume : snapshot.volumes) names.push_back(volume.name);
    // Volumes are sorted by size, largest first, and by name where sizes are equal. So c with 9
    // leads, a comes before b at 5 although the answer lists b first, and neg and none close the
    // list with 0 each.
    EXPECT_EQ(names, (std::vector<std::string>{"c", "a", "b", "neg", "none"}));
    EXPECT_EQ(snapshot.volumes[2].labels, (std::map<std::string, std::string>{{"k", "v"}}));
    EXPECT_EQ(snapshot.volumes[2].created, "2026-01-01T00:00:00Z");
    // A volume without labels has an empty map, so callers need not tell missing labels from none.
    EXPECT_EQ(snapshot.volumes[4].labels, (std::map<std::string, std::string>{}));
    EXPECT_EQ(snapshot.volumes[3].bytes, 0);
    // 9 + 5 + 5 = 19. The size of -1 and the missing usage data add nothing, so a negative size
    // cannot lower the sum.
    EXPECT_EQ(snapshot.volumeBytes, 19);
    // Counts the entries that are neither shared nor in use: 30 + 5 = 35. A null Shared flag
    // counts as false, which is why the last entry is in, and the size of -8 counts as 0.
    EXPECT_EQ(snapshot.buildCacheBytes, 35);
    // Adds the entry in use to the figure above: 20 + 30 + 5 = 55. The shared entries of 10 and 40
    // stay out of both figures.
    EXPECT_EQ(snapshot.buildCacheTotalBytes, 55);
    // Taken from LayersSize. Adding up the four image sizes would give 400, and on a real engine
    // such a sum counts shared layers more than once.
    EXPECT_EQ(snapshot.imageBytes, 700);
    // 10 + 7 = 17. A negative, missing or null SizeRw adds nothing.
    EXPECT_EQ(snapshot.containerBytes, 17);
    EXPECT_TRUE(snapshot.issues.empty());
    EXPECT_FALSE(snapshot.usedInsideDisk);  // an engine of a Docker context
}

TEST_F(EngineSnapshotScripted, AnAnswerWithoutListsGivesZeros) {
    // Volumes, Containers and BuildCache are absent, and LayersSize is negative. The read has to
    // go through without a list and raise the negative figure to 0.
    engine(kContext, R"({"Images":[],"LayersSize":-3})");
    const ContainerStorageSnapshot snapshot = service->readSnapshot(kContext, {});
    EXPECT_TRUE(snapshot.images.empty() && snapshot.volumes.empty() && snapshot.registries.empty());
    EXPECT_EQ(snapshot.imageBytes, 0);
    EXPECT_EQ(snapshot.volumeBytes + snapshot.buildCacheBytes + snapshot.buildCacheTotalBytes + snapshot.containerBytes, 0);
}

TEST_F(EngineSnapshotScripted, WhatStopsTheRead) {
    // Only /info is scripted here. Its ID is empty and nothing else in it identifies the engine,
    // so the read has to stop on this answer with the error about identity.
    runner->on(curl(service->discovery().socketPath(kContext), "/info"), 0, R"({"ID":""})");
    // Caught by hand because the message is compared too. A return without an exception reaches
    // ADD_FAILURE, as the test would otherwise pass in silence.
    try {
        service->reader().analyze(kContext, {});
        ADD_FAILURE() << "no error";
    } catch (const ContainerStorageError& error) {
        EXPECT_EQ(error.message(), ContainerEngineReader::kNoStableIdentity);
    }
    // A /system/df that does not decode ends the read with its error, also
    // when the containers read beside it could not be inspected.
    const ContainerEngine other{"other", "/run/other.sock", {}};
    // The size 1.0 is valid JSON but no integer, so the whole usage answer fails to decode.
    engine(other, R"({"Volumes":[{"Name":"v","UsageData":{"Size":1.0}}]})");
    runner->on(kContainerListing, 0, hexID(1) + "\n");
    EXPECT_THROW(service->readSnapshot(other, {}), json::DecodeError);
    // An answer that does not decode is not asked for again, so the usage request appears exactly
    // once among the calls.
    int usages = 0;
    for (const auto& call : runner->dockerCalls())
        usages += call == curl("/run/other.sock", "/system/df");
    EXPECT_EQ(usages, 1);
}

// Podman answers a new ID at every request and lists an image once per
// tag, by its tag alone and without "sha256:"; its image list names it
// whole. One Podman stays one engine while its socket and storage stay.
TEST_F(EngineSnapshotScripted, PodmanIsOneEngineWhileItsSocketAndStorageStayAndItsImagesKeepTheirNames) {
    const std::string socket = service->discovery().socketPath(kContext);
    // Full-length IDs without the "sha256:" prefix, the form in which the usage answer below gives
    // them.
    const std::string a(64, 'a'), b(64, 'b');
    // The answers to /info are meant for the three reads in turn. These two differ in nothing but
    // the ID, so they have to count as the same engine. The third, scripted below, also has
    // another storage root.
    for (const char* id : {"5f0c-1", "93b1-2"})
        runner->on(curl(socket, "/info"), 0, std::string(R"({"ID":")") + id +
                                                 R"(","BuildahVersion":"1.28.2","DockerRootDir":"/var/lib/containers/storage"})");
    runner->on(curl(socket, "/info"), 0, R"({"ID":"0d77-3","BuildahVersion":"1.28.2","DockerRootDir":"/srv/other"})");
    // Three rows for two images: image a appears once for its tag "a" and once for its tag "b".
    // The tags lack the repository, so the names have to come from the image list.
    runner->on(curl(socket, "/system/df"), 0,
               R"({"Images":[{"Id":")" + a + R"(","RepoTags":["a"],"Size":100,"SharedSize":0,"Containers":0},)"
               R"({"Id":")" + a + R"(","RepoTags":["b"],"Size":100,"SharedSize":0,"Containers":0},)"
               R"({"Id":")" + b + R"(","RepoTags":["1"],"Size":50,"SharedSize":0,"Containers":1}]})");
    // The image list gives whole IDs and full names. Its rows belong to those of the usage answer
    // once "sha256:" is put before the IDs there. A null RepoDigests is accepted as well.
    runner->on(curl(socket, "/images/json"), 0,
               R"([{"Id":"sha256:)" + a + R"(","RepoTags":["docker.io/dvk/two:a","docker.io/dvk/two:b"],)"
               R"("RepoDigests":["docker.io/dvk/two@sha256:)" + std::string(64, 'c') + R"("]},)"
               R"({"Id":"sha256:)" + b + R"(","RepoTags":["docker.io/dvk/base:1"],"RepoDigests":null}])");
    runner->on(kHelperListing, 0, "");
    runner->on(kRunningHelpers, 0, "");
    runner->on(kContainerListing, 0, "");

    const ContainerStorageSnapshot first = service->readSnapshot(kContext, {});
    // The identity is made of the word podman, the socket path and the storage root. The ID from
    // /info does not enter it, since it would make every read look like a new engine.
    EXPECT_EQ(first.daemonID, "podman /run/fake/docker.sock /var/lib/containers/storage");
    EXPECT_EQ(service->readSnapshot(kContext, {}).daemonID, first.daemonID);
    EXPECT_NE(service->readSnapshot(kContext, {}).daemonID, first.daemonID);  // another storage root
    // The two rows of image a are merged into one image, which carries both full names. Without
    // the merge its 100 bytes would be listed twice.
    ASSERT_EQ(first.images.size(), 2u);
    EXPECT_EQ(first.images[0].id, "sha256:" + a);
    EXPECT_EQ(first.images[0].names, (std::vector<std::string>{"docker.io/dvk/two:a", "docker.io/dvk/two:b"}));
    EXPECT_EQ(first.images[0].digests.size(), 1u);
    EXPECT_EQ(first.images[1].names, std::vector<std::string>{"docker.io/dvk/base:1"});
    // The container count still comes from the usage answer, as the image list scripted here has
    // none.
    EXPECT_EQ(first.images[1].containers, 1);
    EXPECT_EQ(first.dataRoot, "/var/lib/containers/storage");
}

// Checks two things per row: the notes about helper containers, and whether stored registry
// records are compared with the engine. That comparison takes place only if the helper check
// succeeded and no helper is still running.
TEST(EngineSnapshot, HelperNotesAndTheRestoreCheck) {
    const ContainerEngine colima = ContainerEngine::allCases()[2];
    // "removed" counts the stopped helpers that the sweep deletes, and "running" those it has to
    // leave alone. "checksStore" says whether the read goes on to check the stored records.
    struct Row {
        const char* what;
        int removed;
        int running;
        bool sweepFails;
        std::vector<std::string> issues;
        bool checksStore;
    };
    const std::string removedOne =
        "Removed a Dravik helper container left by an interrupted run. If that run stopped a registry, start it in "
        "Colima.";
    // With a helper still running, an interrupted cleanup may not be over, so the records stay
    // untouched. A failed helper listing gives no note but holds the check back as well. The texts
    // change between singular and plural, which is why both one and three running helpers are
    // tried.
    const std::vector<Row> rows{
        {"one running", 0, 1, false,
         {"A Dravik helper container from an interrupted cleanup is still running. Remove it in Colima, and start any "
          "registry that cleanup stopped."},
         false},
        {"one removed, three running", 1, 3, false,
         {removedOne,
          "3 Dravik helper containers from an interrupted cleanup are still running. Remove them in Colima, and start "
          "any registry that cleanup stopped."},
         false},
        {"the check fails", 0, 0, true, {}, false},
        {"one removed, none running", 1, 0, false, {removedOne}, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto runner = std::make_shared<test::ScriptedContainerRunner>();
        StoppedRegistryStore store{nullptr};
        // A record for this very engine, by socket and daemon ID, whose container appears in no
        // listing. It can be forgotten only by a check that runs, so an empty store at the end
        // proves that the check ran.
        store.remember(StoppedRegistry{colima.socketLocation, "D1", hexID(5), "/gone", "always", true});
        test::ManualClock clock;
        Service::Tools tools;
        tools.dockerPath = "/fake/docker";
        tools.colimaPath = "/fake/colima";
        Service service(runner, "/home/someone", tools, {}, store, clock);
        const std::string socket = service.discovery().socketPath(colima);
        runner->on(curl(socket, "/info"), 0, R"({"ID":"D1"})");
        runner->on(curl(socket, "/system/df"), 0, "{}");
        // The removed helpers take the first IDs and the running ones follow. In the row with one
        // removed and three running, "all" holds 900 to 903 and "running" holds 901 to 903, which
        // leaves 900 for the sweep.
        std::string all, running;
        for (int i = 0; i < row.removed + row.running; ++i) all += hexID(900 + i) + "\n";
        for (int i = row.removed; i < row.removed + row.running; ++i) running += hexID(900 + i) + "\n";
        if (row.sweepFails) runner->on(kHelperListing, 1, "Cannot connect");
        else runner->on(kHelperListing, 0, all);
        runner->on(kRunningHelpers, 0, running);
        // Removal is scripted for the stopped helpers alone, without a force option.
        for (int i = 0; i < row.removed; ++i) runner->on({"rm", hexID(900 + i)}, 0, "");
        runner->on(kContainerListing, 0, "");
        runner->on({"ssh", "--", "df", "-k", "/var/lib/docker", "/"}, 1, "");

        const ContainerStorageSnapshot snapshot = service.readSnapshot(colima, {});
        EXPECT_EQ(snapshot.issues, row.issues);
        // The record never shows up as a registry still to be restored: either the check is held
        // back or it finds the container gone.
        EXPECT_TRUE(snapshot.unrestoredRegistries.empty());
        // The stored record's container is gone: only the check forgets it.
        EXPECT_EQ(store.registries().empty(), row.checksStore);
        EXPECT_FALSE(snapshot.usedInsideDisk);  // df failed
    }
}

// The function takes the mounts of interest, counts each device once and turns df's 1 KiB blocks
// into bytes.
TEST(EngineSnapshot, UsedBytesOfDfRows) {
    // Rows mounted elsewhere are ignored. Both paths are needed because Docker's data may lie on
    // the root disk or on a disk of its own.
    const std::set<std::string> mounts{"/var/lib/docker", "/"};
    const std::string header = "Filesystem     1K-blocks    Used Available Use% Mounted on\n";
    struct Row {
        const char* what;
        std::string df;
        std::optional<std::int64_t> expected;
    };
    // With both mounts on /dev/vda1 the 40 blocks count once. With two devices the sum is 40 + 25
    // = 65 blocks. A row with a negative or unreadable count is skipped while the others still
    // count. If nothing above zero is left, the result is empty, so that an unknown figure is not
    // shown as 0. The header is not required, as the last row shows.
    const std::vector<Row> rows{
        {"one device", header + "/dev/vda1 100 40 60 40% /\n/dev/vda1 100 40 60 40% /var/lib/docker\n", 40 * 1024},
        {"two devices", header + "/dev/vda1 100 40 60 40% /\n/dev/vdb1  200  25  175  13% /var/lib/docker\n", 65 * 1024},
        {"the header only", header, std::nullopt},
        {"other mounts", header + "/dev/vdc 100 40 60 40% /data\n", std::nullopt},
        {"a negative count", header + "/dev/vda1 100 -4 60 40% /\n/dev/vdb 100 3 60 40% /var/lib/docker\n", 3 * 1024},
        {"an unparsable count", header + "/dev/vda1 100 4k 60 40% /\n", std::nullopt},
        {"too few fields", "/dev/vda1 100 40 60 /\n", std::nullopt},
        {"zero used", header + "/dev/vda1 100 0 60 0% /\n", std::nullopt},
        {"empty lines and runs of spaces", "\n\n/dev/vda1   100   7   60   7%   /\n\n", 7 * 1024},
    };
    for (const auto& row : rows) EXPECT_EQ(ContainerEngineReader::usedBytes(row.df, mounts), row.expected) << row.what;
}

// Here df is asked about one folder, and the answer counts only if its first field names
// OrbStack's own file system.
TEST(EngineSnapshot, OrbStacksDfLine) {
    const std::string header = "Filesystem 1024-blocks Used Available Capacity Mounted on\n";
    struct Row {
        const char* what;
        std::string df;
        std::optional<std::int64_t> expected;
    };
    // df reports whichever file system holds the path, so without OrbStack's mount the answer
    // would describe the Mac's own disk. The row with /dev/disk3s5 makes sure that its 250 blocks
    // are not taken for OrbStack's. The good line gives 250 * 1024 = 256000 bytes.
    const std::vector<Row> rows{
        {"its line", header + "OrbStack:/data 1000 250 750 25% /Users/x/OrbStack\n", 250 * 1024},
        {"another first field", header + "/dev/disk3s5 1000 250 750 25% /System/Volumes/Data\n", std::nullopt},
        {"a single line", header, std::nullopt},
        {"too few fields", header + "OrbStack:/data 1000\n", std::nullopt},
        {"zero used", header + "OrbStack:/data 1000 0 1000 0% /x\n", std::nullopt},
        {"not a number", header + "OrbStack:/data 1000 2.5 750 25% /x\n", std::nullopt},
    };
    for (const auto& row : rows) EXPECT_EQ(ContainerEngineReader::orbStackUsedBytes(row.df), row.expected) << row.what;
}

TEST_F(EngineSnapshotScripted, TheUsedSpaceInsideOrbStackAndColima) {
    const ContainerEngine orbstack = ContainerEngine::allCases()[0];
    const ContainerEngine colima = ContainerEngine::allCases()[2];
    // The scripted answers are found by the arguments alone. That the program is /bin/df shows
    // further down, where the calls are looked up by executable.
    runner->on({"-k", "/home/someone/OrbStack"}, 0,
               "Filesystem 1024-blocks Used Available Capacity Mounted on\nOrbStack:/x 10 4 6 40% /home/someone/OrbStack\n");
    // Only the root mount is reported, so its 9 blocks are the whole figure: 9 * 1024 = 9216
    // bytes.
    runner->on({"ssh", "--", "df", "-k", "/var/lib/docker", "/"}, 0,
               "Filesystem 1K-blocks Used Available Use% Mounted on\n/dev/vda1 100 9 91 9% /\n");
    engine(orbstack, "{}");
    engine(colima, "{}");
    EXPECT_EQ(service->readSnapshot(orbstack, {}).usedInsideDisk, 4 * 1024);
    EXPECT_EQ(service->readSnapshot(colima, {}).usedInsideDisk, 9 * 1024);
    // Keeps the last timeout seen for each executable. The limit for colima is the longer one, as
    // its df goes through ssh into the virtual machine.
    std::map<std::string, double> timeouts;
    for (const auto& call : runner->calls()) timeouts[call.executable] = call.timeout;
    EXPECT_EQ(timeouts["/bin/df"], 10);
    EXPECT_EQ(timeouts["/fake/colima"], 15);
    // An interrupted df, or one that fails, leaves the figure out.
    auto failing = std::make_shared<test::ScriptedContainerRunner>();
    failing->interrupted({"-k", "/home/someone/OrbStack"});
    // The output holds a row that would parse to 9 blocks, yet the exit status is 1. The status
    // has to decide, or the figure of a failed command would be shown.
    failing->on({"ssh", "--", "df", "-k", "/var/lib/docker", "/"}, 1, "/dev/vda1 100 9 91 9% /");
    Service::Tools tools;
    tools.colimaPath = "/fake/colima";
    Service broken(failing, "/home/someone", tools, {}, store, clock);
    // Called on the reader directly, so no engine answers need to be scripted for this second
    // service.
    EXPECT_FALSE(broken.reader().usedInsideOrbStack({}));
    EXPECT_FALSE(broken.reader().usedInsideColima({}));
}

// ---- A whole engine through real curl, fake-docker and registry volumes.

std::string fixturePath(const std::string& name) { return std::string(DRAVIK_TEST_DIR) + "/fixtures/" + name; }

// One container as the fake engine's state describes it. Its image digest is 5000 + n, which ties
// containers 1 and 8 to the images 5001 and 5008 listed in the test below.
FakeJson container(int n, const std::string& name, const std::string& imageName, FakeJson mounts,
                   const std::string& status = "running") {
    return FakeJson{{"id", hexID(n)},          {"name", name},        {"image", test::digest(5000 + n)},
                    {"imageName", imageName}, {"labels", FakeJson::object()}, {"mounts", mounts},
                    {"status", status},       {"restartPolicy", "always"},   {"logType", "json-file"},
                    {"logOptions", FakeJson::object()}};
}

// A mount list with a single named volume at the folder where the registry image keeps its data.
FakeJson registryMount(const std::string& volume) {
    return FakeJson::array({{{"Type", "volume"}, {"Name", volume}, {"Destination", "/var/lib/registry"}}});
}

// The snapshot as JSON, without its id and date.
Json comparable(const ContainerStorageSnapshot& snapshot) {
    // The expected file holds just the keys built here, so a new snapshot field has to be added
    // here before the fixture test can compare it. An unknown used space is written as null, which
    // keeps its key in place and distinct from 0.
    return Json{{"engine", json::encode(snapshot.engine)},
                {"daemonID", snapshot.daemonID},
                {"images", json::encode(snapshot.images)},
                {"volumeBytes", snapshot.volumeBytes},
                {"volumes", json::encode(snapshot.volumes)},
                {"buildCacheBytes", snapshot.buildCacheBytes},
                {"containers", json::encode(snapshot.containers)},
                {"registries", json::encode(snapshot.registries)},
                {"issues", json::encode(snapshot.issues)},
                {"imageBytes", snapshot.imageBytes},
                {"containerBytes", snapshot.containerBytes},
                {"buildCacheTotalBytes", snapshot.buildCacheTotalBytes},
                {"usedInsideDisk", snapshot.usedInsideDisk ? Json(*snapshot.usedInsideDisk) : Json(nullptr)},
                {"unrestoredRegistries", json::encode(snapshot.unrestoredRegistries)}};
}

TEST(EngineSnapshot, AFixtureEngineReadWhole) {
    if (::access("/usr/bin/curl", X_OK) != 0) DRAVIK_SKIP_MISSING_TOOL() << "curl is not installed (scripts/setup.sh installs it)";
    if (::access("/usr/bin/busybox", X_OK) != 0) DRAVIK_SKIP_MISSING_TOOL() << "busybox is not installed (scripts/setup.sh installs it)";
    test::FakeDockerHome home(FAKE_DOCKER);
    test::TempTree tree;
    test::EnvironmentGuard environment{tree.root()};
    environment.set("TMPDIR", tree.makeDir("tmp"));
    // Colima, with a colima tool whose df puts /var/lib/docker on the root.
    const std::string colimaTool = tree.writeFile(
        "bin/colima",
        "#!/bin/sh\n[ \"$*\" = 'ssh -- df -k /var/lib/docker /' ] || exit 9\n"
        "echo 'Filesystem 1K-blocks Used Available Use% Mounted on'\n"
        "echo '/dev/vda1 1000 300 700 30% /'\necho '/dev/vda1 1000 300 700 30% /var/lib/docker'\n");
    ::chmod(colimaTool.c_str(), 0755);
    const ContainerEngine colima = ContainerEngine::allCases()[2];
    // A Unix socket can be bound only in a folder that exists, so this has to come before the
    // server starts.
    std::filesystem::create_directories(home.home() + "/.colima/default");
    test::FakeEngineServer server(home.home() + "/" + colima.socketLocation);

    // Real registry trees on disk. The volumes below point to them through "folder", so their
    // contents can be read.
    const std::string big = test::registryVolume(tree, "bigreg", 100, 2, 5000);
    const std::string small = test::registryVolume(tree, "smallreg", 200, 1, 700);
    FakeJson state = home.state().read();
    state["daemonID"] = "DAEMON:FIXTURE";
    // The cases around registries: two containers share bigreg, one of them stopped; emptyreg has
    // size 0; lostreg is missing from the volume list; and registry:3, myregistry and postgres are
    // images whose volumes must not be read as registries.
    state["containers"] = FakeJson::array({
        container(1, "/small", "registry:2.8.3", registryMount("smallreg")),
        container(2, "/big", "docker.io/library/registry:2", registryMount("bigreg"), "exited"),
        container(3, "/big-mirror", "registry:2.8", registryMount("bigreg")),
        container(4, "/empty", "registry:2", registryMount("emptyreg")),
        container(5, "/broken/", "registry:2", registryMount("lostreg")),
        container(6, "/newer", "registry:3", registryMount("r3")),
        container(7, "/mine", "myregistry:2", registryMount("mine")),
        container(8, "/db", "postgres:16", FakeJson::array({{{"Type", "volume"}, {"Name", "pgdata"}, {"Destination", "/var/lib/postgresql/data"}}})),
        container(9, "/tessik-inspect-0a1b", "alpine:3.20", FakeJson::array(), "exited"),
    });
    // Index 8 is container 9, the last one, which has exited. This label is what the helper
    // listings filter on, so the sweep takes the container for a leftover.
    state["containers"][8]["labels"] = {{"com.tessik.container-helper", "true"}};
    // The size of smallreg is null, which must not be mistaken for empty: the volume is still
    // inspected, unlike emptyreg with its size of 0.
    state["volumes"] = FakeJson::array({
        {{"name", "pgdata"}, {"size", 9000}, {"createdAt", "2026-03-01T10:00:00Z"}, {"labels", {{"app", "db"}}}},
        {{"name", "bigreg"}, {"size", 10004}, {"folder", big}},
        {{"name", "smallreg"}, {"size", nullptr}, {"folder", small}},
        {{"name", "emptyreg"}, {"size", 0}},
        {{"name", "r3"}, {"size", 9000}},
        {{"name", "mine"}, {"size", 12}},
    });
    state["images"] = FakeJson::array({
        {{"id", test::digest(5001)}, {"tags", {"registry:2.8.3"}}, {"size", 25000000}, {"sharedSize", 0}},
        {{"id", test::digest(5008)}, {"tags", {"postgres:16"}}, {"size", 400000000}, {"sharedSize", 1000}},
    });
    // By the rules of the figures test, 30 bytes are neither shared nor in use, and the total
    // without the shared entry is 20 + 30 = 50.
    state["buildCache"] = FakeJson::array({{{"Size", 10}, {"Shared", true}}, {{"Size", 20}, {"InUse", true}}, {{"Size", 30}}});
    home.state().write(state);
    // The lambdas read the state file at each request, so the server also reports changes made
    // through the fake docker during the test.
    server.routeFrom("GET", "/info", [&] { return std::pair{200, home.state().info()}; });
    server.routeFrom("GET", "/system/df", [&] { return std::pair{200, home.state().systemDf()}; });

    StoppedRegistryStore store{nullptr};
    // Two records on one socket. The first belongs to the daemon that answers and names container
    // 2, which has exited. The second carries another daemon ID, so it says nothing about the
    // engine being read.
    store.remember(StoppedRegistry{colima.socketLocation, "DAEMON:FIXTURE", hexID(2), "/big", "always", true});
    store.remember(StoppedRegistry{colima.socketLocation, "DAEMON:OTHER", hexID(3), "/big-mirror", "always", true});
    test::ManualClock clock;
    Service::Tools tools;
    tools.dockerPath = home.docker();
    tools.colimaPath = colimaTool;
    // This runner starts real processes: curl, the fake docker and the colima script written
    // above.
    Service service(std::make_shared<LocalContainerCommandRunner>(), home.home(), tools, {}, store, clock);

    const ContainerStorageSnapshot snapshot = service.reader().analyze(colima, {});
    const Json actual = comparable(snapshot);
    // With this variable set, the run first rewrites the expected file and then compares against
    // what it has just written. Such a run cannot fail on the figures, so the changed file has to
    // be read through by hand.
    if (std::getenv("DRAVIK_WRITE_EXPECTED")) std::ofstream(fixturePath("expected-snapshot.json")) << actual.dump(2) << "\n";
    std::ifstream in(fixturePath("expected-snapshot.json"));
    ASSERT_TRUE(in) << "no expected-snapshot.json";
    std::stringstream expected;
    expected << in.rdbuf();
    EXPECT_EQ(actual, json::parse(expected.str())) << actual.dump(2);

    // The shared volume was read once and the empty one not at all.
    int inspections = 0;
    // The subcommand is looked for at index 2 because two arguments come before it. The size check
    // keeps shorter calls from being read past their end.
    for (const auto& call : home.state().log())
        if (call.size() > 3 && call[2] == "volume" && call[3] == "inspect") ++inspections;
    EXPECT_EQ(inspections, 3);  // smallreg, bigreg, lostreg
    // Both records are still there. Container 2 exists and has not been started again, and the
    // other record belongs to a different daemon ID.
    EXPECT_EQ(store.registries().size(), 2u);
}

}  // namespace
}  // namespace dravik
