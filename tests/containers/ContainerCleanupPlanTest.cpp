/*
 * Checks how a container cleanup is decided, recorded and made recoverable. A plan is built from
 * an analysis, the user's ticks and a clock, and it either throws an error with a message for the
 * user or fixes what will be deleted. A receipt holds the outcome and has to survive being stored
 * as JSON, including the difference between a value that is absent and one that is empty or false.
 * The store of stopped registries writes its list to the user defaults on each change, so that a
 * new store finds the same records. The three parts are tested independently; the plan tests share
 * one snapshot, whose sizes and order the expected results rely on.
 */
#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "InMemoryUserDefaults.h"
#include "ManualClock.h"
#include "containers/ContainerCleanupPlan.h"
#include "containers/ContainerCleanupReceipt.h"
#include "containers/ContainerStorageError.h"
#include "containers/ContainerStoredJson.h"
#include "containers/StoppedRegistryStore.h"

namespace dravik {
namespace {

using Ticks = std::map<std::string, std::set<std::string>>;
// A fixed moment shared by the clock and the snapshots, which makes the age of an analysis exact
// to the second.
const Date kNow = Date::sinceReferenceDate(750'000'000);

// Leaves the tags empty: whether a repository can be deleted depends on its manifests, and what
// that frees depends on its layers.
RegistryRepository repository(std::string name, std::set<std::string> manifests, std::set<std::string> layers) {
    return {std::move(name), {}, std::move(manifests), std::move(layers), 0, std::nullopt};
}

// `paused` is optional because an engine may not report it. The plan has to treat an empty value
// as not paused, while true counts as active even if `running` is false.
ContainerInstance instance(std::string id, bool running, std::optional<bool> paused, std::vector<std::string> volumes) {
    ContainerInstance c;
    c.id = id;
    c.name = "/" + id;
    c.imageName = "app";
    c.running = running;
    c.paused = paused;
    for (auto& v : volumes) c.mounts.push_back({"volume", v, "/data/" + v});
    c.logType = "json-file";
    return c;
}

// A snapshot with one registry ("reg", data in volume "regdata") holding
// "web" (two manifests, layers L1 L2), "api" (layers L2 L3) and "old" (tags
// and layers only); volumes "pg", "regdata", "cache"; images one unused.
ContainerStorageSnapshot snapshot() {
    ContainerStorageSnapshot s;
    s.id = Uuid::random();
    // One minute old, well within the age limit, so tests that are not about age never meet it.
    s.date = kNow - 60;
    s.engine = ContainerEngine::allCases()[1];
    s.daemonID = "daemon";
    // The unused image stands last, which a later test relies on when it removes it with
    // `pop_back`.
    s.images = {{"used", {"app:1"}, 100, 1, 10}, {"unused", {}, 50, 0, 50}};
    s.volumes = {{"pg", 300, std::nullopt, std::nullopt},
                 {"regdata", 200, std::nullopt, std::nullopt},
                 {"cache", 100, std::nullopt, std::nullopt}};
    s.buildCacheBytes = 42;
    // Covers the states that matter for stopping: db runs, job is stopped, and idle is paused
    // without running. job mounts two volumes, so it also shows whether a container is listed
    // twice.
    s.containers = {instance("db", true, std::nullopt, {"pg"}), instance("reg", true, false, {"regdata"}),
                    instance("job", false, std::nullopt, {"pg", "cache"}), instance("idle", false, true, {"cache"})};
    RegistryInventory registry;
    // A copy of the container above, so ticks for this registry go under the key "reg".
    registry.container = s.containers[1];
    registry.volume = "regdata";
    registry.repositories = {repository("web", {"sha256:m1", "sha256:m2"}, {"sha256:l1", "sha256:l2"}),
                             repository("api", {"sha256:m3"}, {"sha256:l2", "sha256:l3"}),
                             repository("old", {}, {"sha256:l4"})};
    // Each size fills its own decimal places, so a sum reveals the layers in it: web and api
    // together give 1230, and a 4 at the end would mean that "old" had been counted.
    registry.blobBytes = {{"sha256:l1", 1000}, {"sha256:l2", 200}, {"sha256:l3", 30}, {"sha256:l4", 4}};
    s.registries = {registry};
    return s;
}

// Nothing is ticked by default, so a test names just the fields it is about. Designated
// initializers have to follow the order of declaration here.
struct Choice {
    Ticks repositories = {};
    bool images = false;
    bool buildCache = false;
    std::set<std::string> volumes = {};
    bool returnSpace = false;
    std::int64_t emptySpace = 0;
};

ContainerCleanupPlan plan(const ContainerStorageSnapshot& s, const Choice& c, const Clock& clock) {
    return ContainerCleanupPlan(s, c.repositories, c.images, c.buildCache, c.volumes, c.returnSpace, c.emptySpace, clock);
}

class ContainerCleanupPlanTest : public ::testing::Test {
protected:
    // Turns the outcome into text so that refusals and successes fit in one table. Other exception
    // types are not caught and fail the test.
    std::string failure(const ContainerStorageSnapshot& s, const Choice& c) {
        try {
            plan(s, c, clock);
        } catch (const ContainerStorageError& e) {
            return e.message();
        }
        return "(planned)";
    }
    test::ManualClock clock{kNow};
};

TEST_F(ContainerCleanupPlanTest, RefusesSelectionsThatNoLongerMatchTheAnalysis) {
    // The limit lies at 900 seconds: an analysis of 899 seconds is accepted and one of 900 is
    // refused. A date in the future, as after the computer's clock was set back, gives a negative
    // age and is accepted.
    ContainerStorageSnapshot fresh = snapshot(), old899 = snapshot(), old900 = snapshot(), future = snapshot();
    old899.date = kNow - 899;
    old900.date = kNow - 900;
    future.date = kNow + 3600;
    const Choice volumeOnly{.volumes = {"pg"}};
    struct Case {
        const char* what;
        // Refers to the snapshots declared above, which therefore have to outlive the table.
        const ContainerStorageSnapshot& snapshot;
        Choice choice;
        std::string result;
    };
    // Order and strictness of the checks: age comes first, so an old analysis with an unknown
    // registry is reported as too old. A registry that is gone is refused even with no repository
    // ticked and a valid volume beside it, whereas a known registry with an empty set is simply
    // ignored. One unknown name spoils the whole selection. Returning empty space is enough for a
    // plan, even with an estimate of 0 bytes.
    const Case cases[] = {
        {"899 seconds old", old899, volumeOnly, "(planned)"},
        {"900 seconds old", old900, volumeOnly, ContainerCleanupPlan::kResultsTooOld},
        {"dated in the future", future, volumeOnly, "(planned)"},
        {"age before anything else", old900, Choice{.repositories = {{"gone", {}}}}, ContainerCleanupPlan::kResultsTooOld},
        {"registry gone, empty ticks", fresh, Choice{.repositories = {{"gone", {}}}, .volumes = {"pg"}}, ContainerCleanupPlan::kSelectionGone},
        {"registry present, empty ticks", fresh, Choice{.repositories = {{"reg", {}}}, .volumes = {"pg"}}, "(planned)"},
        {"unknown repository", fresh, Choice{.repositories = {{"reg", {"web", "nope"}}}}, ContainerCleanupPlan::kSelectionGone},
        {"repository without manifests", fresh, Choice{.repositories = {{"reg", {"old"}}}}, ContainerCleanupPlan::kSelectionGone},
        {"unknown volume", fresh, Choice{.volumes = {"pg", "nope"}}, ContainerCleanupPlan::kVolumeGone},
        {"nothing", fresh, Choice{}, ContainerCleanupPlan::kNothingSelected},
        {"only empty ticks", fresh, Choice{.repositories = {{"reg", {}}}}, ContainerCleanupPlan::kNothingSelected},
        {"an empty build cache", fresh, Choice{.buildCache = true}, "(planned)"},  // 42 bytes here
        {"only empty space", fresh, Choice{.returnSpace = true}, "(planned)"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure(c.snapshot, c.choice), c.result) << c.what;

    // A build cache of 0 bytes is nothing to delete: alone it is refused,
    // with the return of empty space it is a plan that deletes nothing.
    ContainerStorageSnapshot noCache = snapshot();
    noCache.buildCacheBytes = 0;
    EXPECT_EQ(failure(noCache, Choice{.buildCache = true}), ContainerCleanupPlan::kNothingSelected);
    // The cache tick is dropped without an error, because the return of empty space keeps the plan
    // from being empty.
    ContainerCleanupPlan spaceOnly = plan(noCache, Choice{.buildCache = true, .returnSpace = true, .emptySpace = -5}, clock);
    EXPECT_FALSE(spaceOnly.clearsBuildCache());
    EXPECT_FALSE(spaceOnly.deletesSomething());
    EXPECT_TRUE(spaceOnly.returnsEmptySpace());
    EXPECT_EQ(spaceOnly.emptySpaceBytes(), 0);  // negative counts as 0

    // No unused images to remove: ticking them deletes nothing either.
    ContainerStorageSnapshot noUnused = snapshot();
    // Removes the image without containers and leaves the one in use, which the tick must not
    // touch.
    noUnused.images.pop_back();
    EXPECT_EQ(failure(noUnused, Choice{.images = true}), ContainerCleanupPlan::kNothingSelected);
}

TEST_F(ContainerCleanupPlanTest, FixesExactlyWhatWillBeDeleted) {
    const ContainerStorageSnapshot s = snapshot();
    ContainerCleanupPlan p = plan(s, Choice{.repositories = {{"reg", {"web", "api"}}}, .images = true, .buildCache = true, .volumes = {"cache", "pg"}, .emptySpace = 999}, clock);
    EXPECT_EQ(p.snapshot(), s);
    EXPECT_EQ(p.repositories(), (Ticks{{"reg", {"api", "web"}}}));
    EXPECT_EQ(p.repositoryCount(), 2);
    // 1000 + 200 + 30. Adding the repositories one by one would give 1200 + 230 = 1430 and count
    // l2 twice.
    EXPECT_EQ(p.registryEstimate(), 1230);  // every layer of both, the shared one once
    ASSERT_EQ(p.images().size(), 1u);
    EXPECT_EQ(p.images()[0].id, "unused");
    EXPECT_TRUE(p.clearsBuildCache());
    // The snapshot's order, not the ticks'.
    ASSERT_EQ(p.volumes().size(), 2u);
    EXPECT_EQ(p.volumes()[0].name, "pg");
    EXPECT_EQ(p.volumes()[1].name, "cache");
    std::vector<std::string> stopped;
    // Users of either volume in the snapshot's order. job mounts both and appears once; reg is
    // missing because its volume was not ticked.
    for (const auto& c : p.volumeContainers()) stopped.push_back(c.id);
    EXPECT_EQ(stopped, (std::vector<std::string>{"db", "job", "idle"}));
    EXPECT_TRUE(p.stopsContainers());
    EXPECT_TRUE(p.deletesSomething());
    EXPECT_TRUE(p.returnsEmptySpace());
    EXPECT_EQ(p.emptySpaceBytes(), 0);  // not chosen

    // Only the stopped one's volume: nothing runs or is paused.
    ContainerStorageSnapshot quiet = snapshot();
    // With the pause gone, both users of the cache volume are inactive, so they would be removed
    // without anything having to stop.
    quiet.containers[3].paused = std::nullopt;
    EXPECT_FALSE(plan(quiet, Choice{.volumes = {"cache"}}, clock).stopsContainers());
    EXPECT_TRUE(plan(s, Choice{.volumes = {"cache"}}, clock).stopsContainers());  // "idle" is paused

    // Ticking the registry's own volume drops its repositories from the
    // plan and from the estimate: the volume takes their data anyway.
    ContainerCleanupPlan withVolume = plan(s, Choice{.repositories = {{"reg", {"web"}}}, .volumes = {"regdata"}, .returnSpace = true, .emptySpace = 77}, clock);
    EXPECT_TRUE(withVolume.repositories().empty());
    EXPECT_EQ(withVolume.repositoryCount(), 0);
    EXPECT_EQ(withVolume.registryEstimate(), 0);
    EXPECT_EQ(withVolume.volumes().size(), 1u);
    EXPECT_TRUE(withVolume.deletesSomething());
    // The estimate is passed on because returning space was ticked; the first plan left the tick
    // out and got 0 for its 999.
    EXPECT_EQ(withVolume.emptySpaceBytes(), 77);

    // Every plan is new.
    EXPECT_NE(plan(s, Choice{.volumes = {"pg"}}, clock).id(), plan(s, Choice{.volumes = {"pg"}}, clock).id());
}

TEST(ContainerCleanupReceipt, StoresItsKeysWithOptionalsOnlyWhenPresent) {
    // Checks the exact stored text as well as the round trip, since receipts already on disk must
    // stay readable when the type changes.
    ContainerCleanupReceipt receipt;
    // Given in lower case on purpose: the stored form is upper case, and reading it back has to
    // give an equal id.
    receipt.id = *Uuid::parse("0d15c0de-f1a1-4e00-8000-00000000abcd");
    // A half second has an exact binary form, so the number is stored and read back without
    // rounding.
    receipt.date = Date::sinceReferenceDate(750000000.5);
    receipt.engine = ContainerEngine{"Colima", ".colima/default/docker.sock", {".colima/_lima/colima/diffdisk"}};
    // Keys stand in alphabetical order. Zero counts and empty required lists are written out,
    // while optionals without a value leave no key.
    const std::string bare =
        R"({"date":750000000.5,"deletedManifestCount":0,"engine":{"rawValue":"Colima","socketLocation":".colima/default/docker.sock",)"
        R"("storageLocations":[".colima/_lima/colima/diffdisk"]},"id":"0D15C0DE-F1A1-4E00-8000-00000000ABCD","issues":[],)"
        R"("removedImageCount":0,"removedRepositories":[]})";
    EXPECT_EQ(ContainerStoredJson::encode(receipt), bare);
    EXPECT_EQ(ContainerStoredJson::decode<ContainerCleanupReceipt>(bare), receipt);

    receipt.removedRepositories = {"web", "api"};
    receipt.removedImageCount = 3;
    receipt.deletedManifestCount = 5;
    receipt.clearedBuildCache = true;
    // An empty list that is present must be stored as [] and not dropped, as absence means
    // something else. The same holds for the false and the 0 set below.
    receipt.removedVolumes = std::vector<std::string>{};
    receipt.removedContainers = std::vector<std::string>{"job"};
    receipt.returnedEmptySpace = false;
    // A double cannot hold this number exactly, so it shows that byte counts pass through the JSON
    // as integers.
    receipt.beforeAllocated = std::numeric_limits<std::int64_t>::max();
    receipt.afterAllocated = 0;
    receipt.issues = {"The build cache may be only partly cleared."};
    const std::string full =
        R"({"afterAllocated":0,"beforeAllocated":9223372036854775807,"clearedBuildCache":true,"date":750000000.5,)"
        R"("deletedManifestCount":5,"engine":{"rawValue":"Colima","socketLocation":".colima/default/docker.sock",)"
        R"("storageLocations":[".colima/_lima/colima/diffdisk"]},"id":"0D15C0DE-F1A1-4E00-8000-00000000ABCD",)"
        R"("issues":["The build cache may be only partly cleared."],"removedContainers":["job"],"removedImageCount":3,)"
        R"("removedRepositories":["web","api"],"removedVolumes":[],"returnedEmptySpace":false})";
    EXPECT_EQ(ContainerStoredJson::encode(receipt), full);
    EXPECT_EQ(ContainerStoredJson::decode<ContainerCleanupReceipt>(full), receipt);
    // Arrays of receipts, as the receipt list is kept.
    std::vector<ContainerCleanupReceipt> list{receipt, receipt};
    EXPECT_EQ(ContainerStoredJson::decode<std::vector<ContainerCleanupReceipt>>(ContainerStoredJson::encode(list)), list);

    // Null reads as absent; a missing or mistyped required key rejects it.
    auto withNull = ContainerStoredJson::decode<ContainerCleanupReceipt>(
        bare.substr(0, bare.size() - 1) + R"(,"afterAllocated":null})");
    ASSERT_TRUE(withNull);
    EXPECT_FALSE(withNull->afterAllocated);
    // In order: no engine, no issues, a date that is text, an id that does not parse, an array in
    // place of an object, and JSON that breaks off. The replaced lengths, 11 and 8, match the date
    // and the first group of the id.
    for (const std::string& broken :
         {std::string(R"({"date":1,"deletedManifestCount":0,"id":"0D15C0DE-F1A1-4E00-8000-00000000ABCD","issues":[],)"
                      R"("removedImageCount":0,"removedRepositories":[]})"),
          bare.substr(0, bare.find(R"("issues")")) + R"("removedImageCount":0,"removedRepositories":[]})",
          std::string(bare).replace(bare.find("750000000.5"), 11, "\"yesterday\""),
          std::string(bare).replace(bare.find("0D15C0DE"), 8, "nonsense"), std::string("[]"), std::string("{")}) {
        EXPECT_FALSE(ContainerStoredJson::decode<ContainerCleanupReceipt>(broken)) << broken;
    }

    // A receipt begun before the work has its engine, date, size before and a fresh id. Results
    // stay empty or absent until a step fills them in.
    ContainerCleanupReceipt started = ContainerCleanupReceipt::starting(receipt.engine, kNow, 123);
    EXPECT_EQ(started.date, kNow);
    EXPECT_EQ(started.beforeAllocated, 123);
    EXPECT_TRUE(started.removedRepositories.empty() && started.issues.empty());
    EXPECT_FALSE(started.removedVolumes || started.clearedBuildCache || started.afterAllocated);
    EXPECT_NE(started.id, ContainerCleanupReceipt::starting(receipt.engine, kNow, 123).id);
}

// Records differ in container and restart policy alone; the engine, daemon and name are fixed, so
// the container decides which record is replaced.
StoppedRegistry stopped(std::string container, std::string policy = "always") {
    return {".docker/run/docker.sock", "daemon", std::move(container), "/registry", std::move(policy), true};
}

TEST(StoppedRegistryStore, RemembersOneRecordPerContainerAndStoresEveryChange) {
    test::InMemoryUserDefaults defaults;
    {
        StoppedRegistryStore store(&defaults);
        store.remember(stopped("a"));
        store.remember(stopped("b"));
        store.remember(stopped("a", "on-failure:3"));  // replaces, moves to the end
        // Two records remain after three calls, and a comes last because remembering it again
        // removed its first record.
        EXPECT_EQ(store.registries(), (std::vector<StoppedRegistry>{stopped("b"), stopped("a", "on-failure:3")}));
        EXPECT_EQ(*defaults.data(StoppedRegistryStore::kKey),
                  R"([{"containerID":"b","daemonID":"daemon","engineID":".docker/run/docker.sock","name":"/registry",)"
                  R"("needsStart":true,"restartPolicy":"always"},{"containerID":"a","daemonID":"daemon",)"
                  R"("engineID":".docker/run/docker.sock","name":"/registry","needsStart":true,"restartPolicy":"on-failure:3"}])");
        // Counted just before the call, so the check sees exactly one write for forgetting a
        // container that was not in the list.
        const int writes = defaults.writeCount();
        store.forget("nobody");  // stored again even when nothing changed
        EXPECT_EQ(defaults.writeCount(), writes + 1);
        store.forget("b");
    }
    // A new store reads the list from the defaults, which shows that the state outlived the first
    // store.
    EXPECT_EQ(StoppedRegistryStore(&defaults).registries(), (std::vector<StoppedRegistry>{stopped("a", "on-failure:3")}));

    // Without a store the records live in memory only.
    StoppedRegistryStore memory(nullptr);
    memory.remember(stopped("m"));
    EXPECT_EQ(memory.registries().size(), 1u);
}

TEST(StoppedRegistryStore, StartsEmptyFromDataItCannotRead) {
    // In order: an object in place of a list, text that is not JSON, a record without
    // `needsStart`, and one where it is text. Each must give an empty list without throwing.
    for (const std::string& stored :
         {std::string(R"({"containerID":"a"})"), std::string("not json"),
          std::string(R"([{"containerID":"a","daemonID":"d","engineID":"e","name":"n","restartPolicy":"no"}])"),
          std::string(R"([{"containerID":"a","daemonID":"d","engineID":"e","name":"n","restartPolicy":"no","needsStart":"yes"}])")}) {
        test::InMemoryUserDefaults defaults;
        defaults.setData(StoppedRegistryStore::kKey, stored);
        EXPECT_TRUE(StoppedRegistryStore(&defaults).registries().empty()) << stored;
    }
    test::InMemoryUserDefaults wrongType;
    wrongType.set(StoppedRegistryStore::kKey, std::string("[]"));  // text, not data
    EXPECT_TRUE(StoppedRegistryStore(&wrongType).registries().empty());
}

TEST(StoppedRegistryStore, ChangesFromManyThreadsAreAllKept) {
    test::InMemoryUserDefaults defaults;
    // Declared before the threads, so it is destroyed after them and stays valid for as long as
    // one may still run.
    StoppedRegistryStore store(&defaults);
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // The names combine thread and round, so the 4 x 25 records are all different and
                // none replaces another.
                store.remember(stopped(std::to_string(t) + "-" + std::to_string(i)));
                // Reads in between the writes, so that reading and changing the list overlap
                // across threads.
                store.registries();
            }
        });
    }
    // Destroying the threads joins them, so all the changes are in before the count. A lost update
    // would leave fewer than 100.
    threads.clear();
    EXPECT_EQ(store.registries().size(), 100u);
    // The last write holds the whole list.
    EXPECT_EQ(StoppedRegistryStore(&defaults).registries(), store.registries());
}

}  // namespace
}  // namespace dravik
