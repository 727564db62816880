/*
 * Checks the records that describe container engines and their storage, and the figures and JSON
 * derived from them. Small builders make containers, mounts and snapshots in memory, so no test
 * here needs a running engine or a real disk image. The tests move from single records (engine,
 * volume, container) through strict decoding and stable encoding to calculations over a whole
 * snapshot: which volumes and images are in use, how a disk divides into parts, and which registry
 * repositories can be cleared. Expected JSON and wording are compared as exact strings, so a
 * change to a key, a title or a help sentence has to be made here too.
 */
#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

#include "containers/ContainerDiskBreakdown.h"
#include "containers/ContainerDiskLocation.h"
#include "containers/ContainerStorageSnapshot.h"
#include "containers/ContainerStoredJson.h"

namespace dravik {
namespace {

using Kind = ContainerDiskBreakdown::Kind;
using Use = ContainerStorageSnapshot::VolumeUse;
// Stands in for damaged size reports: adding anything positive to it would overflow a signed
// 64-bit integer, so sums must stop here instead.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// Fills the fields the tests do not vary with fixed values and leaves logOptions empty. The
// default image is not a registry, so registry tests must pass their own.
ContainerInstance container(std::string id, bool running, std::optional<bool> paused,
                            std::vector<ContainerInstance::Mount> mounts, std::string image = "postgres:16") {
    ContainerInstance c;
    c.id = id;
    // The id is used twice, so it is copied rather than moved; moving it on the line above would
    // leave the name as a bare slash.
    c.name = "/" + id;
    c.imageID = "sha256:img";
    c.imageName = std::move(image);
    c.running = running;
    c.paused = paused;
    c.mounts = std::move(mounts);
    c.logType = "json-file";
    return c;
}

// The braces fill type, name and destination in that order. The default destination is not the
// registry data path, so such a mount can serve as a decoy in registry cases.
ContainerInstance::Mount volumeMount(std::string name, std::string destination = "/data") {
    return {"volume", std::move(name), std::move(destination)};
}

TEST(ContainerEngine, KnowsTheFourEnginesTheirFilesAndApplications) {
    const auto& engines = ContainerEngine::allCases();
    // Asserted rather than expected, because the lines below index the list and would read past
    // its end if it were shorter. The order matters as well: other tests take entry 0 as OrbStack
    // and entry 3 as Rancher Desktop.
    ASSERT_EQ(engines.size(), 4u);
    EXPECT_EQ(engines[0].rawValue, "OrbStack");
    // The id is the socket path, not the displayed name.
    EXPECT_EQ(engines[0].id(), ".orbstack/run/docker.sock");
    EXPECT_EQ(engines[0].storageLocations,
              (std::vector<std::string>{"Library/Group Containers/HUAQ24HBR6.dev.orbstack/data/data.img.raw",
                                        "Library/Group Containers/HUAQ24HBR6.dev.orbstack/data/data.img"}));
    EXPECT_EQ(engines[1].rawValue, "Docker Desktop");
    EXPECT_EQ(engines[1].socketLocation, ".docker/run/docker.sock");
    EXPECT_EQ(engines[1].storageLocations[1], "Library/Containers/com.docker.docker/Data/vms/0/data/Docker.qcow2");
    EXPECT_EQ(engines[2].rawValue, "Colima");
    EXPECT_EQ(engines[2].storageLocations,
              (std::vector<std::string>{".colima/_lima/colima/diffdisk", ".colima/_lima/colima/disk",
                                        ".colima/_lima/_disks/colima/datadisk"}));
    EXPECT_EQ(engines[3].rawValue, "Rancher Desktop");
    EXPECT_EQ(engines[3].socketLocation, ".rd/docker.sock");
    EXPECT_EQ(engines[3].storageLocations,
              (std::vector<std::string>{"Library/Application Support/rancher-desktop/lima/0/diffdisk"}));

    // An empty bundle means that no application is known for that engine name.
    struct Case {
        std::string name;
        std::optional<std::string> bundle;
    };
    // The lookup needs the exact name. A longer name that starts with a known one, or the same
    // name in lower case, finds nothing, and neither does Colima.
    for (const Case& c : {Case{"OrbStack", "dev.tovrin5.MacVirt"}, Case{"Docker Desktop", "com.docker.docker"},
                          Case{"Rancher Desktop", "io.rancherdesktop.app"}, Case{"Colima", std::nullopt},
                          Case{"OrbStack work", std::nullopt}, Case{"orbstack", std::nullopt}}) {
        // The socket path is arbitrary and the storage list empty, which shows that the name alone
        // decides the bundle.
        ContainerEngine engine{c.name, "/any/where.sock", {}};
        EXPECT_EQ(engine.applicationBundleID(), c.bundle) << c.name;
    }

    // One relative and one absolute disk path: the relative one is joined to the home folder, the
    // absolute one is kept as it stands. The second call passes the home folder with a trailing
    // slash, which must not give a double slash.
    ContainerEngine mixed{"ctx", "/run/ctx.sock", {"vm/disk.raw", "/Volumes/VMs/disk.img"}};
    EXPECT_EQ(mixed.diskFiles("/home/ana"), (std::vector<std::string>{"/home/ana/vm/disk.raw", "/Volumes/VMs/disk.img"}));
    EXPECT_EQ(mixed.diskFiles("/home/ana/"), (std::vector<std::string>{"/home/ana/vm/disk.raw", "/Volumes/VMs/disk.img"}));

    // Equal over every field, hashed alike when equal.
    std::unordered_set<ContainerEngine> set(engines.begin(), engines.end());
    // Inserting an engine that is already there must leave the size at 4, which only works if
    // equal engines also hash alike.
    set.insert(engines[0]);
    EXPECT_EQ(set.size(), 4u);
    ContainerEngine moved = engines[0];
    // Dropping one of the two storage locations leaves name and socket unchanged, so the
    // inequality below rests on the storage list alone.
    moved.storageLocations.pop_back();
    EXPECT_NE(moved, engines[0]);
    EXPECT_TRUE(set.insert(moved).second);

    // Both members count for equality: the repeated pair collapses into one entry, while the same
    // path with a different number stays separate, giving 2.
    std::unordered_set<ContainerDiskLocation> locations{{"/a", 1}, {"/a", 1}, {"/a", 2}};
    EXPECT_EQ(locations.size(), 2u);
}

TEST(ContainerVolume, ShowsGeneratedNamesShortened) {
    // Mixes upper and lower case digits, since both must be recognised as hexadecimal.
    const std::string hex64 = "0123456789abcdefABCDEF0123456789abcdef0123456789abcdef0123456789";
    // The cases below sit at the edges of this length, so they would prove nothing if the string
    // were not exactly 64 characters.
    ASSERT_EQ(hex64.size(), 64u);
    struct Case {
        std::string name;
        std::string shown;
    };
    // Only a name of exactly 64 hexadecimal digits is shortened, to its first eight. With 63 or 65
    // characters, or with a "g" in front, it is shown unchanged, as are ordinary and empty names.
    for (const Case& c : {Case{hex64, "Unnamed volume 01234567"}, Case{hex64.substr(1), hex64.substr(1)},
                          Case{hex64 + "0", hex64 + "0"}, Case{"g" + hex64.substr(1), "g" + hex64.substr(1)},
                          Case{"pgdata", "pgdata"}, Case{"", ""}}) {
        EXPECT_EQ((ContainerVolume{c.name, 0, std::nullopt, std::nullopt}.displayName()), c.shown) << c.name;
    }
}

TEST(ContainerInstance, FindsRegistriesAndVolumeUse) {
    struct Case {
        std::string image;
        std::vector<ContainerInstance::Mount> mounts;
        std::optional<std::string> volume;
    };
    // A match needs both a version 2 registry image and a named volume mounted at the registry
    // data path. "registry:2.8.3" passes but "registry:20" does not, so a plain prefix test on
    // "registry:2" would be wrong. A mount elsewhere is skipped in favour of a later one that
    // fits, and a bind mount or a volume without a name gives no result.
    const Case cases[] = {
        {"registry:2", {volumeMount("reg", "/var/lib/registry")}, "reg"},
        {"docker.io/library/registry:2", {volumeMount("reg", "/var/lib/registry")}, "reg"},
        {"registry:2.8.3", {volumeMount("other"), volumeMount("reg", "/var/lib/registry")}, "reg"},
        {"registry:latest", {volumeMount("reg", "/var/lib/registry")}, std::nullopt},
        {"registry", {volumeMount("reg", "/var/lib/registry")}, std::nullopt},
        {"registry:20", {volumeMount("reg", "/var/lib/registry")}, std::nullopt},
        {"registry:2", {{"bind", std::nullopt, "/var/lib/registry"}}, std::nullopt},
        {"registry:2", {{"volume", std::nullopt, "/var/lib/registry"}}, std::nullopt},
        {"registry:2", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        EXPECT_EQ(container("r", true, std::nullopt, c.mounts, c.image).registryVolume(), c.volume);
    }

    ContainerStorageSnapshot snapshot;
    // "shared" is held by both a stopped and a paused container, "cold" by two stopped ones. The
    // paused container has running set to false, so it counts as in use through its paused flag
    // alone, and it outweighs the stopped container listed before it. A missing paused value
    // counts as not paused.
    snapshot.containers = {container("stopped", false, false, {volumeMount("shared"), volumeMount("cold")}),
                           container("paused", false, true, {volumeMount("shared")}),
                           container("stopped2", false, std::nullopt, {volumeMount("cold")}),
                           container("bind", true, std::nullopt, {{"bind", std::nullopt, "/data"}})};
    // Only the name links a volume to container mounts here; size, date and labels are filler.
    auto volume = [](std::string name) { return ContainerVolume{std::move(name), 0, std::nullopt, std::nullopt}; };
    EXPECT_EQ(snapshot.use(volume("shared")), Use::inUse);
    EXPECT_EQ(snapshot.use(volume("cold")), Use::stopped);
    EXPECT_EQ(snapshot.use(volume("nobody")), Use::unused);
    EXPECT_EQ(displayText(Use::inUse), "in use");
    EXPECT_EQ(displayText(Use::stopped), "stopped");
    EXPECT_EQ(displayText(Use::unused), "unused");
    // The result keeps the snapshot's container order, which the two index checks below rely on.
    const auto cold = snapshot.containersUsing(volume("cold"));
    ASSERT_EQ(cold.size(), 2u);
    EXPECT_EQ(cold[0].id, "stopped");
    EXPECT_EQ(cold[1].id, "stopped2");
}

TEST(ContainerInstance, DecodesTheInspectOutputStrictly) {
    // What the inspect template writes, with the engine's extra mount keys.
    const std::string inspected =
        R"({"id":"abc","name":"/registry","imageID":"sha256:1","imageName":"registry:2","running":true,"paused":false,)"
        R"("mounts":[{"Type":"volume","Name":"reg","Source":"/x","Destination":"/var/lib/registry","RW":true},)"
        R"({"Type":"bind","Source":"/etc","Destination":"/etc/host"}],"logType":"json-file","logOptions":{"max-size":"10m"}})";
    // Keys the record does not hold, such as Source and RW, are ignored and do not make decoding
    // fail.
    auto decoded = ContainerStoredJson::decode<ContainerInstance>(inspected);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->registryVolume(), "reg");
    // The bind mount has no Name key, which decodes to an empty optional instead of an error.
    EXPECT_EQ(decoded->mounts[1].Name, std::nullopt);
    EXPECT_EQ(decoded->logOptions.at("max-size"), "10m");
    // Encoding and decoding again must give an equal record, including the absent mount name and
    // the log options.
    EXPECT_EQ(ContainerStoredJson::decode<ContainerInstance>(ContainerStoredJson::encode(*decoded)), decoded);

    // "paused" may be missing or null; every other key is required and typed.
    auto withoutPaused = ContainerStoredJson::decode<ContainerInstance>(
        R"({"id":"a","name":"n","imageID":"i","imageName":"m","running":false,"paused":null,"mounts":[],"logType":"l","logOptions":{}})");
    ASSERT_TRUE(withoutPaused);
    EXPECT_FALSE(withoutPaused->paused);
    // Keys come out in alphabetical order whatever their order in the input, and an empty paused
    // is left out rather than written as null.
    EXPECT_EQ(ContainerStoredJson::encode(*withoutPaused),
              R"({"id":"a","imageID":"i","imageName":"m","logOptions":{},"logType":"l","mounts":[],"name":"n","running":false})");
    // In turn: a missing logOptions, a string where a boolean belongs, a mount without a
    // Destination, a null list, and an array instead of an object. The mount's missing Name is not
    // what breaks it, since that key is optional.
    for (const char* broken : {
             R"({"id":"a","name":"n","imageID":"i","imageName":"m","running":false,"mounts":[],"logType":"l"})",
             R"({"id":"a","name":"n","imageID":"i","imageName":"m","running":"yes","mounts":[],"logType":"l","logOptions":{}})",
             R"({"id":"a","name":"n","imageID":"i","imageName":"m","running":false,"mounts":[{"Type":"volume"}],"logType":"l","logOptions":{}})",
             R"({"id":"a","name":"n","imageID":"i","imageName":"m","running":false,"mounts":null,"logType":"l","logOptions":{}})",
             R"([])"}) {
        EXPECT_FALSE(ContainerStoredJson::decode<ContainerInstance>(broken)) << broken;
    }
}

TEST(ContainerRecords, CodeWithTheirKeysAndLeaveAbsentOptionalsOut) {
    // The last field, uniqueBytes, is empty, so its key must not appear in the output below; it is
    // then set to 40 to check the round trip with a value.
    ContainerImage image{"sha256:i", {"app:1", "app:latest"}, 100, 2, std::nullopt};
    EXPECT_EQ(ContainerStoredJson::encode(image),
              R"({"bytes":100,"containers":2,"id":"sha256:i","names":["app:1","app:latest"]})");
    image.uniqueBytes = 40;
    EXPECT_EQ(ContainerStoredJson::decode<ContainerImage>(ContainerStoredJson::encode(image)), image);

    ContainerVolume volume{"pg", 10, "2024-01-01T00:00:00Z", std::map<std::string, std::string>{{"k", "v"}}};
    EXPECT_EQ(ContainerStoredJson::encode(volume),
              R"({"bytes":10,"created":"2024-01-01T00:00:00Z","labels":{"k":"v"},"name":"pg"})");
    EXPECT_EQ(ContainerStoredJson::decode<ContainerVolume>(R"({"bytes":10,"name":"pg"})"),
              (ContainerVolume{"pg", 10, std::nullopt, std::nullopt}));
    // A fractional byte count is refused, not rounded or cut to 1.
    EXPECT_FALSE(ContainerStoredJson::decode<ContainerVolume>(R"({"bytes":1.5,"name":"pg"})"));

    const ContainerEngine& engine = ContainerEngine::allCases()[3];
    EXPECT_EQ(ContainerStoredJson::encode(engine),
              R"({"rawValue":"Rancher Desktop","socketLocation":".rd/docker.sock",)"
              R"("storageLocations":["Library/Application Support/rancher-desktop/lima/0/diffdisk"]})");
    EXPECT_EQ(ContainerStoredJson::decode<ContainerEngine>(ContainerStoredJson::encode(engine)), engine);
    // storageLocations is required: leaving it out fails instead of giving an empty list.
    EXPECT_FALSE(ContainerStoredJson::decode<ContainerEngine>(R"({"rawValue":"x","socketLocation":"y"})"));
}

// A snapshot with the given sizes and nothing else.
ContainerStorageSnapshot sized(std::int64_t volumes, std::int64_t images, std::int64_t buildCache,
                               std::optional<std::int64_t> used = std::nullopt) {
    ContainerStorageSnapshot s;
    // The engine has to be set because its name appears in the help texts that are compared below.
    s.engine = ContainerEngine::allCases()[0];
    s.volumeBytes = volumes;
    s.imageBytes = images;
    s.buildCacheBytes = buildCache;
    s.usedInsideDisk = used;
    return s;
}

// Reduces a breakdown to kinds and sizes in their order, leaving out the wording. A missing
// breakdown gives an empty list, so a failed make shows up as a mismatch instead of a read from an
// empty optional.
std::vector<std::pair<Kind, std::int64_t>> partsOf(const std::optional<ContainerDiskBreakdown>& b) {
    std::vector<std::pair<Kind, std::int64_t>> parts;
    if (b)
        for (const auto& p : b->parts) parts.emplace_back(p.kind, p.bytes);
    return parts;
}

// Decimal gigabytes, not the binary unit of 1024 cubed.
constexpr std::int64_t GB = 1'000'000'000;

TEST(ContainerDiskBreakdown, SplitsTheDiskIntoItsParts) {
    // The worked example: disk 60 GB, 40 GB used inside, 30 GB counted.
    auto example = ContainerDiskBreakdown::make(sized(10 * GB, 15 * GB, 5 * GB, 40 * GB), 60 * GB);
    ASSERT_TRUE(example);
    EXPECT_EQ(example->total, 60 * GB);
    // Counted data is 10 + 15 + 5 = 30. The engine's share is what is used inside beyond that, 40
    // - 30 = 10, and the freed space is the disk less its used part, 60 - 40 = 20. The five parts
    // add up to the total of 60.
    EXPECT_EQ(partsOf(example), (std::vector<std::pair<Kind, std::int64_t>>{{Kind::volumes, 10 * GB},
                                                                            {Kind::images, 15 * GB},
                                                                            {Kind::buildCache, 5 * GB},
                                                                            {Kind::engine, 10 * GB},
                                                                            {Kind::freed, 20 * GB}}));
    EXPECT_EQ(example->parts[0].title, "Volumes");
    EXPECT_EQ(example->parts[0].help,
              "App data, such as databases. Deleting a volume deletes its data for good, along with the containers "
              "using it.");
    EXPECT_EQ(example->parts[1].title, "Images");
    EXPECT_EQ(example->parts[1].help, "Image layers, each counted once, and files containers wrote.");
    EXPECT_EQ(example->parts[2].title, "Build cache");
    EXPECT_EQ(example->parts[2].help, "Layers saved from earlier builds. Clearing it only makes the next build slower.");
    EXPECT_EQ(example->parts[3].title, "System");
    // The engine's name is inserted into the sentence, and the apostrophe is the curly one, so a
    // straight one would not match.
    EXPECT_EQ(example->parts[3].help, "OrbStack\u2019s own Linux system, container logs and Docker\u2019s records.");
    EXPECT_EQ(example->parts[4].title, "Empty space");
    EXPECT_EQ(example->parts[4].help, "Space freed inside OrbStack that still takes room on your computer.");

    // Without a figure for the space used inside, system and freed space cannot be told apart, so
    // the remaining 3 - 1 = 2 becomes one part. Images and build cache are zero and get no part.
    auto other = ContainerDiskBreakdown::make(sized(GB, 0, 0), 3 * GB);
    ASSERT_TRUE(other);
    EXPECT_EQ(partsOf(other), (std::vector<std::pair<Kind, std::int64_t>>{{Kind::volumes, GB}, {Kind::unaccounted, 2 * GB}}));
    EXPECT_EQ(other->parts[1].title, "Other");
    EXPECT_EQ(other->parts[1].help,
              "OrbStack\u2019s own system and logs, plus space freed inside it that still takes room on your computer.");

    // Used inside larger than the disk: System capped, no empty space.
    EXPECT_EQ(partsOf(ContainerDiskBreakdown::make(sized(GB, 0, 0, 9 * GB), 4 * GB)),
              (std::vector<std::pair<Kind, std::int64_t>>{{Kind::volumes, GB}, {Kind::engine, 3 * GB}}));
    // A disk smaller than what was counted: the total is the counted sum.
    auto small = ContainerDiskBreakdown::make(sized(5 * GB, 0, 0), 2 * GB);
    EXPECT_EQ(small->total, 5 * GB);
    EXPECT_EQ(partsOf(small), (std::vector<std::pair<Kind, std::int64_t>>{{Kind::volumes, 5 * GB}}));
    // Here the used figure, 1, is also below the counted 5. The differences would be negative, so
    // neither a system nor an empty space part appears.
    auto smallUsed = ContainerDiskBreakdown::make(sized(5 * GB, 0, 0, GB), 2 * GB);
    EXPECT_EQ(partsOf(smallUsed), (std::vector<std::pair<Kind, std::int64_t>>{{Kind::volumes, 5 * GB}}));

    // Nothing to show.
    EXPECT_FALSE(ContainerDiskBreakdown::make(sized(GB, 0, 0), 0));
    // A disk size that is missing, zero or negative gives no breakdown at all, even though the
    // snapshot holds volume data.
    EXPECT_FALSE(ContainerDiskBreakdown::make(sized(GB, 0, 0), std::nullopt));
    EXPECT_FALSE(ContainerDiskBreakdown::make(sized(GB, 0, 0), -5));
    // An empty analysis still shows the disk as what it does not account for.
    EXPECT_EQ(partsOf(ContainerDiskBreakdown::make(sized(0, 0, 0), GB)),
              (std::vector<std::pair<Kind, std::int64_t>>{{Kind::unaccounted, GB}}));

    // Damaged reports near the limit saturate instead of overflowing.
    auto huge = ContainerDiskBreakdown::make(sized(kMax, kMax, kMax, kMax), kMax);
    ASSERT_TRUE(huge);
    // The counted sum stops at the limit and equals the disk size, so nothing is left for system
    // or empty space. Each part still keeps its own full size, so in this case the parts add up to
    // more than the total.
    EXPECT_EQ(huge->total, kMax);
    EXPECT_EQ(partsOf(huge), (std::vector<std::pair<Kind, std::int64_t>>{
                                 {Kind::volumes, kMax}, {Kind::images, kMax}, {Kind::buildCache, kMax}}));
}

TEST(ContainerDiskBreakdown, CountsImagesFromLayersContainersAndUnusedImages) {
    // Returns the size of the images part, or 0 when there is none, so an expected 0 in the table
    // means either that the part is absent or that its size is zero. Volumes and build cache are
    // zero to keep them out of the way.
    auto images = [](std::int64_t imageBytes, std::int64_t containerBytes, std::vector<ContainerImage> list) {
        ContainerStorageSnapshot s = sized(0, imageBytes, 0);
        s.containerBytes = containerBytes;
        s.images = std::move(list);
        auto parts = ContainerDiskBreakdown::contents(s);
        for (const auto& p : parts)
            if (p.kind == Kind::images) return p.bytes;
        return std::int64_t{0};
    };
    // The third value is the full size, the fourth the number of containers using the image, and
    // the last the unique size if known. A container count of 0 makes an image unused.
    const ContainerImage usedFull{"a", {}, 100, 1, std::nullopt}, usedUnique{"b", {}, 100, 1, 30},
        unusedUnique{"c", {}, 500, 0, 400}, unusedFull{"d", {}, 500, 0, std::nullopt}, negative{"e", {}, -50, 1, -7};
    struct Case {
        std::int64_t imageBytes, containerBytes;
        std::vector<ContainerImage> list;
        std::int64_t expected;
    };
    // The first row adds 100 for the image without a unique size and 30 for the other, giving 130.
    // In the fourth row the unused image's 400 beats the layer total of 10; in the fifth, one
    // unknown unique size makes the whole unused total unreliable, so the result falls back to 10.
    // The last row would overflow and stops at the limit.
    const Case cases[] = {
        {0, 0, {usedFull, usedUnique}, 130},             // no layer total: unique sizes, else full sizes
        {0, 0, {negative}, 0},                            // a negative size counts 0
        {1000, 20, {usedFull}, 1020},                     // the layer total plus what containers wrote
        {10, 0, {unusedUnique}, 400},                     // unused images' unique total when larger
        {10, 0, {unusedUnique, unusedFull}, 10},          // one unused image without a unique size: ignored
        {0, -500, {usedFull}, 0},                         // a negative base shows nothing
        {kMax, kMax, {usedFull}, kMax},
    };
    for (const Case& c : cases) EXPECT_EQ(images(c.imageBytes, c.containerBytes, c.list), c.expected);

    ContainerStorageSnapshot cache = sized(0, 0, 5);
    // With 5 in one build cache field and 9 in the other, the part must show 9, not 5 and not
    // their sum. It is the only part, since zero volumes and images are left out.
    cache.buildCacheTotalBytes = 9;
    ASSERT_EQ(ContainerDiskBreakdown::contents(cache).size(), 1u);
    EXPECT_EQ(ContainerDiskBreakdown::contents(cache)[0].bytes, 9);
}

TEST(ContainerStorageSnapshot, ListsUnusedImagesAndClearableRepositories) {
    ContainerStorageSnapshot s;
    // The fourth value is the container count, so "a" and "c" are unused and "b", with 3, is not.
    // Whether the unique size is known makes no difference.
    s.images = {{"a", {}, 1, 0, std::nullopt}, {"b", {}, 1, 3, std::nullopt}, {"c", {}, 1, 0, 1}};
    ASSERT_EQ(s.unusedImages().size(), 2u);
    EXPECT_EQ(s.unusedImages()[1].id, "c");

    RegistryInventory first, second;
    // Only repositories with an entry in the third field count as clearable. "tagsonly" has just a
    // tag, and "layersonly" below is left out despite its size of 9, so neither tags nor size
    // decide it.
    first.repositories = {{"with", {}, {"sha256:m"}, {}, 5, std::nullopt}, {"tagsonly", {{"t", "sha256:m"}}, {}, {}, 0, std::nullopt}};
    second.repositories = {{"layersonly", {}, {}, {"sha256:l"}, 9, std::nullopt}, {"other", {}, {"sha256:n"}, {}, 1, std::nullopt}};
    s.registries = {first, second};
    const auto clearable = s.clearableRepositories();
    ASSERT_EQ(clearable.size(), 2u);
    // Compared by address: each result points into the snapshot's own registry list and not to a
    // copy. The snapshot must therefore outlive the results, and its registries must not be
    // replaced while they are in use.
    EXPECT_EQ(clearable[0].registry, &s.registries[0]);
    EXPECT_EQ(clearable[0].repository->name, "with");
    EXPECT_EQ(clearable[1].registry, &s.registries[1]);
    EXPECT_EQ(clearable[1].repository->name, "other");
}

}  // namespace
}  // namespace dravik
