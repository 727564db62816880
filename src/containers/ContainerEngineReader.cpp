/*
 * Builds a storage snapshot of one container engine from its API answers, its command output and
 * df figures. A read starts the identity, the disk usage and the container listing on threads of
 * their own while the calling thread sweeps leftover helpers, then joins the answers and works
 * through the rest in order. A failure of the identity, the disk usage or the container read ends
 * the snapshot, while one unreadable registry volume only becomes an issue note. The daemon
 * identity ties the parts together: it goes into the snapshot, selects the stopped-registry
 * records that belong to this engine, and is compared again by the check that the engine has not
 * changed. Sums and differences of sizes saturate at the 64-bit limits instead of wrapping.
 */
#include "containers/ContainerEngineReader.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <future>
#include <limits>
#include <map>
#include <set>
#include <system_error>
#include <tuple>
#include <utility>

#include "containers/ContainerEngineAccess.h"
#include "containers/ContainerEngineDiscovery.h"
#include "containers/ContainerServiceSetup.h"
#include "containers/ContainerVolume.h"
#include "containers/RegistryInventoryParser.h"
#include "containers/StoppedRegistryStore.h"
#include "core/TextRules.h"
#include "platform/Clock.h"
#include "platform/SystemInfo.h"
#include "platform/Uuid.h"

namespace dravik {
namespace {

using containerservice::inside;
using containerservice::nonEmptyLines;
using LeftoverSweep = ContainerEngineAccess::LeftoverSweep;

// Limits handed over with each single command, not for the read as a whole. The volume inventory
// has the longest one, as it walks all blobs and links of a registry.
constexpr double kOrbStackDfTimeout = 10;
constexpr double kColimaDfTimeout = 15;
constexpr double kVolumeInspectTimeout = 90;
constexpr double kInventoryTimeout = 180;
constexpr double kForcedRemoveTimeout = 15;
constexpr double kRuntimeTimeout = 30;

// Lists a registry volume: a line per blob data file and per digest link.
constexpr const char* kInventoryScript =
    "set -eu\n"
    "root=/var/lib/registry/docker/registry/v2\n"
    "test -d \"$root/blobs/sha256\"\n"
    "test -d \"$root/repositories\"\n"
    "find \"$root/blobs/sha256\" -type f -name data -exec stat -c 'B %s %Y %n' {} +\n"
    "find \"$root/repositories\" -type f -name link -exec grep -H -E '^sha256:[a-f0-9]{64}$' {} +";

// The json function of the template quotes and escapes each value, so the output is one JSON
// object that registryRuntime can parse as it stands.
constexpr const char* kRuntimeTemplate =
    "{\"running\":{{json .State.Running}},\"startedAt\":{{json .State.StartedAt}},"
    "\"restartPolicy\":{{json .HostConfig.RestartPolicy.Name}},"
    "\"maximumRetryCount\":{{json .HostConfig.RestartPolicy.MaximumRetryCount}}}";

// An addition can overflow only when both operands have the same sign, so the sign of b alone
// tells which limit was passed: the maximum for b above 0, else the minimum.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<std::int64_t>::max()
                                                         : std::numeric_limits<std::int64_t>::min();
    return sum;
}

// Taking away a negative b moves the result up, so an overflow with b below 0 ends at the maximum
// and one with b above 0 at the minimum.
std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
    std::int64_t difference;
    if (__builtin_sub_overflow(a, b, &difference)) return b < 0 ? std::numeric_limits<std::int64_t>::max()
                                                                : std::numeric_limits<std::int64_t>::min();
    return difference;
}

// Turns the 1024-byte blocks of df -k into bytes. An overflow gives the maximum whatever the sign,
// so blocks must not be negative; both callers pass only values above 0.
std::int64_t kilobytes(std::int64_t blocks) {
    std::int64_t bytes;
    if (__builtin_mul_overflow(blocks, std::int64_t{1024}, &bytes)) return std::numeric_limits<std::int64_t>::max();
    return bytes;
}

// The space-separated fields of a line, empty ones dropped.
std::vector<std::string> fieldsOf(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        // Two spaces in a row give end == start, which is skipped: "a  b" yields "a" and "b". This
        // matters for df, which pads its columns with runs of spaces.
        if (end > start) fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// A decimal integer with an optional sign and nothing else.
std::optional<std::int64_t> decimal(const std::string& text) {
    std::int64_t value = 0;
    // std::from_chars accepts a minus but no plus, so a leading plus is stepped over first. A lone
    // "+" and an empty text then leave nothing to read and give no value.
    const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
    const char* end = text.data() + text.size();
    if (begin == end) return std::nullopt;
    const auto [at, error] = std::from_chars(begin, end, value);
    // Stopping before the end means trailing characters, so "12K" is refused rather than read as
    // 12. A number outside the 64-bit range comes back as an error and is refused too.
    if (error != std::errc() || at != end) return std::nullopt;
    return value;
}

}  // namespace

// The cleanup state is looked at once, before the first request to the engine. Callers of
// readSnapshot have to make that check themselves.
ContainerStorageSnapshot ContainerEngineReader::analyze(const ContainerEngine& engine, std::stop_token stop) const {
    if (m_state.cleaning()) throw ContainerStorageError(ContainerServiceState::kWaitForCleanup);
    return readSnapshot(engine, std::move(stop));
}

// The result is compared as a whole string, by requireDaemon and against the stored
// stopped-registry records. Changing how it is put together makes records written with the earlier
// form match no engine, so their registries would no longer be listed for restoring.
std::string ContainerEngineReader::daemonIdentity(const ContainerEngine& engine, const EngineInfo& info,
                                                    std::stop_token stop) const {
    if (!isPodman(info)) {
        if (info.ID.empty()) throw ContainerStorageError(kNoStableIdentity);
        return info.ID;
    }
    // Podman's ID is new at every answer. What stays while it is the same
    // engine: where it is reached, where it keeps its storage, and the boot
    // of the kernel it runs on when that is this computer's (a reboot may
    // bring up another configuration on the same socket).
    if (!info.DockerRootDir || info.DockerRootDir->empty()) throw ContainerStorageError(kNoStableIdentity);
    std::string identity = "podman " + m_discovery.socketPath(engine) + " " + *info.DockerRootDir;
    // Without a readable boot ID the identity simply ends after the storage root. For an engine in
    // a virtual machine the boot is left out as well, since this computer's boot says nothing
    // about that kernel.
    if (storesOnThisComputer(engine, info, std::move(stop)))
        if (const auto boot = bootSessionID()) identity += " boot " + *boot;
    return identity;
}

std::vector<DiskUsage::Image> ContainerEngineReader::imagesOf(const DiskUsage& usage) {
    // Podman lists an image once per tag and writes its ID without the
    // "sha256:" that Docker and its own image list put first.
    std::vector<DiskUsage::Image> images;
    // Maps an ID to its index in images. An index stays right while the vector grows, where a
    // pointer or reference to an element would not.
    std::map<std::string, std::size_t> byID;
    for (DiskUsage::Image entry : usage.Images.value_or(std::vector<DiskUsage::Image>{})) {
        // Done before the lookup, so that a bare ID of 64 hex digits and the same ID with its
        // prefix fall on one record. Anything that does not form a digest keeps its ID unchanged.
        if (entry.Id.size() == 64 && RegistryInventoryParser::isDigest("sha256:" + entry.Id))
            entry.Id = "sha256:" + entry.Id;
        // images.size() is the index the entry will have if it is new. For one image listed under
        // two tags, the first pass stores index 0 and appends; the second finds index 0 and only
        // merges its references.
        const auto [at, added] = byID.emplace(entry.Id, images.size());
        if (added) {
            images.push_back(std::move(entry));
            continue;
        }
        // Only tags and digests are merged. Size, shared size and container count stay those of
        // the first entry, so an image with three tags is not counted three times.
        auto& known = images[at->second];
        for (auto* list : {&entry.RepoTags, &entry.RepoDigests}) {
            auto& into = list == &entry.RepoTags ? known.RepoTags : known.RepoDigests;
            for (auto& reference : list->value_or(std::vector<std::string>{})) {
                // The list is created only once there is a reference to put in, so an image
                // without any keeps an absent list.
                if (!into) into.emplace();
                if (std::find(into->begin(), into->end(), reference) == into->end()) into->push_back(reference);
            }
        }
    }
    return images;
}

// Joins two answers by image ID where Podman answers, then turns the raw entries into the
// snapshot's records. With Docker the disk usage alone is enough and no further request is made.
std::vector<ContainerImage> ContainerEngineReader::readImages(const ContainerEngine& engine, const EngineInfo& info,
                                                                const DiskUsage& usage, std::stop_token stop) const {
    std::vector<DiskUsage::Image> entries = imagesOf(usage);
    if (isPodman(info)) {
        // Podman's disk usage names an image by its tag alone ("1"); its
        // image list has the whole references, as Docker's disk usage does.
        std::map<std::string, ImageListEntry> listed;
        for (auto& entry : m_access.api<std::vector<ImageListEntry>>(engine, "/images/json", stop)) {
            // The key is copied out before the entry is moved into the map, so it cannot be read
            // from an entry that has already given up its strings.
            std::string id = entry.Id;
            listed.emplace(std::move(id), std::move(entry));
        }
        for (auto& entry : entries) {
            // The match relies on the prefix imagesOf has put before bare IDs. An image missing
            // from the list, such as one removed between the two requests, loses its short tags
            // too and ends up without names.
            const auto found = listed.find(entry.Id);
            entry.RepoTags = found == listed.end() ? std::nullopt : found->second.RepoTags;
            entry.RepoDigests = found == listed.end() ? std::nullopt : found->second.RepoDigests;
        }
    }
    std::vector<ContainerImage> images;
    images.reserve(entries.size());
    for (auto& entry : entries) {
        std::optional<std::int64_t> unique;
        // A missing or negative shared size means unknown, and the unique size then stays unset
        // instead of showing 0. With a size of 500 and 200 shared, 300 is unique; with 600 shared
        // the result is held at 0.
        if (entry.SharedSize && *entry.SharedSize >= 0)
            unique = std::max<std::int64_t>(saturatingSubtract(entry.Size, *entry.SharedSize), 0);
        ContainerImage image{std::move(entry.Id), entry.RepoTags.value_or(std::vector<std::string>{}), entry.Size,
                             entry.Containers, unique, entry.RepoDigests.value_or(std::vector<std::string>{})};
        // An untagged image may be listed with placeholders for names.
        std::erase(image.names, "<none>:<none>");
        std::erase(image.digests, "<none>@<none>");
        images.push_back(std::move(image));
    }
    return images;
}

ContainerStorageSnapshot ContainerEngineReader::readSnapshot(const ContainerEngine& engine,
                                                             std::stop_token stop) const {
    // Every read of the engine is a program start of its own and waits on
    // the engine: the identity with the disk usage, and the helper sweep
    // with the container listing, go side by side. Both tasks are joined
    // before anything leaves this function.
    auto answers = std::async(std::launch::async, [&] {
        // The identity is made from this very answer, and both are handed back together, so the
        // snapshot never pairs the identity of one answer with the details of another.
        EngineInfo info = m_access.api<EngineInfo>(engine, "/info", stop);
        std::string identity = daemonIdentity(engine, info, stop);
        return std::pair{std::move(info), std::move(identity)};
    });
    auto counted = std::async(std::launch::async, [&] { return m_access.api<DiskUsage>(engine, "/system/df", stop); });
    auto listed = std::async(
        std::launch::async, [&] { return m_access.containerIDs(engine, ContainerEngineAccess::kAllContainers, stop); });
    std::optional<LeftoverSweep> sweep;
    try {
        // Runs on the calling thread while the three tasks work. An unset sweep afterwards means
        // the check failed, which is different from a sweep that found nothing.
        sweep = m_access.removeLeftoverHelpers(engine, stop);
    } catch (const std::exception&) {
        // A failed check only drops the helper notes and the restore list;
        // the caller's stop still ends the read.
        if (stop.stop_requested()) {
            // The tasks hold references to this call's arguments, so they have to end before the
            // exception leaves. wait() is used instead of get(), which could throw a task's own
            // error in place of this one.
            listed.wait();
            answers.wait();
            counted.wait();
            throw;
        }
    }
    // The containers are inspected while the disk usage is still being
    // counted. A failure of the identity or the disk usage is the one the
    // read ends with, as they come first.
    std::vector<ContainerInstance> containers;
    std::exception_ptr containersFailure;
    try {
        std::vector<std::string> ids = listed.get();
        // Helpers the sweep removed were listed beside it: list again.
        if (sweep && sweep->removed > 0)
            ids = m_access.containerIDs(engine, ContainerEngineAccess::kAllContainers, stop);
        containers = m_access.instancesOf(engine, std::move(ids), stop);
    } catch (const std::exception&) {
        // Kept for later instead of thrown, because the identity and the disk usage have not been
        // collected yet and their errors take precedence.
        containersFailure = std::current_exception();
    }
    std::exception_ptr usageFailure;
    DiskUsage usage;
    try {
        usage = counted.get();
    } catch (const std::exception&) {
        usageFailure = std::current_exception();
    }
    // get() throws the identity's own failure here, ahead of the two that were kept. After it the
    // disk usage failure is raised, then that of the containers.
    auto [info, identity] = answers.get();
    if (usageFailure) std::rethrow_exception(usageFailure);
    if (containersFailure) std::rethrow_exception(containersFailure);

    std::vector<std::string> issues;
    if (sweep) {
        if (sweep->removed >= 1) issues.push_back(ContainerEngineAccess::removedLeftoversNote(sweep->removed, engine));
        if (sweep->running > 0) {
            // One helper gives "A Dravik helper container ... is still running. Remove it", two
            // give "2 Dravik helper containers ... are still running. Remove them".
            const bool one = sweep->running == 1;
            issues.push_back((one ? std::string("A Dravik helper container")
                                  : std::to_string(sweep->running) + " Dravik helper containers") +
                             " from an interrupted cleanup " + (one ? "is" : "are") + " still running. Remove " +
                             (one ? "it" : "them") + " in " + engine.rawValue +
                             ", and start any registry that cleanup stopped.");
        }
    }

    std::vector<ContainerVolume> volumes;
    for (const auto& entry : usage.Volumes.value_or(std::vector<DiskUsage::Volume>{})) {
        // Absent usage data and a negative size both count as 0, so a volume of unknown size stays
        // in the list without lowering the total.
        const std::int64_t size = entry.UsageData ? std::max<std::int64_t>(entry.UsageData->Size, 0) : 0;
        volumes.push_back(ContainerVolume{entry.Name, size, entry.CreatedAt,
                                          entry.Labels.value_or(std::map<std::string, std::string>{})});
    }
    // Largest first, with the name deciding between equal sizes so that the order does not depend
    // on how the engine listed them.
    std::stable_sort(volumes.begin(), volumes.end(), [](const auto& a, const auto& b) {
        if (a.bytes != b.bytes) return a.bytes > b.bytes;
        return a.name < b.name;
    });

    std::vector<RegistryInventory> registries;
    std::set<std::string> taken;
    for (const auto& container : containers) {
        const auto volume = container.registryVolume();
        // Several containers can serve one volume. Only the first of them is used to read it, so
        // its contents are not counted twice and no second helper is started.
        if (!volume || !taken.insert(*volume).second) continue;
        if (usage.Volumes) {
            // Only a size of exactly 0 skips the volume. A negative or missing size is unknown
            // rather than empty, and such a volume is still read.
            const auto listed = std::find_if(usage.Volumes->begin(), usage.Volumes->end(),
                                             [&](const auto& entry) { return entry.Name == *volume; });
            // An empty registry volume holds nothing to list.
            if (listed != usage.Volumes->end() && listed->UsageData && listed->UsageData->Size == 0) continue;
        }
        try {
            registries.push_back(registryInventory(engine, container, *volume, stop));
        } catch (const std::exception& error) {
            // A stop must end the whole read. Any other failure concerns this registry alone and
            // becomes a note, and the loop goes on with the next one.
            if (stop.stop_requested()) throw;
            std::string name = container.name;
            // Strips the slashes around the container name for the note: "/registry" starts at 1
            // and ends at 8, which gives "registry". A name of slashes alone, or an empty one,
            // becomes empty.
            const auto first = name.find_first_not_of('/');
            name =
                first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of('/') - first + 1);
            issues.push_back(name + ": " + ContainerStorageServicing::describe(error));
        }
    }

    ContainerStorageSnapshot snapshot;
    snapshot.id = Uuid::random();
    snapshot.date = m_env.clock.now();
    snapshot.engine = engine;
    snapshot.daemonID = identity;
    snapshot.images = readImages(engine, info, usage, stop);
    snapshot.onThisComputer = storesOnThisComputer(engine, info, stop);
    snapshot.dataRoot = info.DockerRootDir;
    // The total is taken before the next line moves the list away.
    for (const auto& volume : volumes) snapshot.volumeBytes = saturatingAdd(snapshot.volumeBytes, volume.bytes);
    snapshot.volumes = std::move(volumes);
    for (const auto& cache : usage.BuildCache.value_or(std::vector<DiskUsage::Cache>{})) {
        const std::int64_t size = std::max<std::int64_t>(cache.Size, 0);
        // Shared cache counts in neither figure, cache in use only in the total. With 300 idle,
        // 200 in use and 100 shared, buildCacheBytes is 300 and buildCacheTotalBytes is 500.
        const bool shared = cache.Shared.value_or(false), inUse = cache.InUse.value_or(false);
        if (!shared && !inUse) snapshot.buildCacheBytes = saturatingAdd(snapshot.buildCacheBytes, size);
        if (!shared) snapshot.buildCacheTotalBytes = saturatingAdd(snapshot.buildCacheTotalBytes, size);
    }
    snapshot.containers = std::move(containers);
    // Registries of equal size keep the order of their containers, as the sort is stable.
    std::stable_sort(registries.begin(), registries.end(),
                     [](const auto& a, const auto& b) { return a.totalBytes() > b.totalBytes(); });
    snapshot.registries = std::move(registries);
    snapshot.issues = std::move(issues);
    // A missing or negative layer size is shown as 0. The sum of the image sizes would not do
    // instead, since layers shared between images would count more than once.
    snapshot.imageBytes = usage.LayersSize && *usage.LayersSize > 0 ? *usage.LayersSize : 0;
    for (const auto& container : usage.Containers.value_or(std::vector<DiskUsage::Container>{}))
        snapshot.containerBytes =
            saturatingAdd(snapshot.containerBytes, std::max<std::int64_t>(container.SizeRw.value_or(0), 0));

    // Runs only after a sweep that succeeded and left no helper running. Otherwise the list stays
    // empty and the store is not touched, since the call below also updates and forgets records.
    // It needs the container list already moved into the snapshot.
    if (sweep && sweep->running == 0)
        snapshot.unrestoredRegistries = unrestoredRegistries(engine, snapshot.daemonID, snapshot.containers, stop);
    // These figures are extras: a tool that is missing, fails or prints something unexpected
    // leaves the field unset and the snapshot stays valid.
    if (engine.socketLocation == ".orbstack/run/docker.sock") snapshot.usedInsideDisk = usedInsideOrbStack(stop);
    else if (m_discovery.isColimaDefault(engine)) snapshot.usedInsideDisk = usedInsideColima(stop);
    return snapshot;
}

std::optional<std::int64_t> ContainerEngineReader::usedInsideOrbStack(std::stop_token stop) const {
    ContainerCommandResult result;
    try {
        result =
            m_env.runner->run("/bin/df", {"-k", inside(m_env.home, "OrbStack")}, kOrbStackDfTimeout, std::move(stop));
    } catch (const std::exception&) {
        return std::nullopt;  // a failed read leaves the figure out
    }
    if (result.status != 0) return std::nullopt;
    return orbStackUsedBytes(result.output);
}

std::optional<std::int64_t> ContainerEngineReader::usedInsideColima(std::stop_token stop) const {
    const auto tool = m_discovery.colima();
    if (!tool) return std::nullopt;
    ContainerCommandResult result;
    try {
        // Both mount points are asked for because Docker's data may lie on a file system of its
        // own or on the root one. usedBytes copes with either.
        result = m_env.runner->run(*tool, {"ssh", "--", "df", "-k", "/var/lib/docker", "/"}, kColimaDfTimeout,
                               std::move(stop));
    } catch (const std::exception&) {
        return std::nullopt;  // a failed read leaves the figure out
    }
    if (result.status != 0) return std::nullopt;
    return usedBytes(result.output, {"/var/lib/docker", "/"});
}

// Expects a heading and then the row. For "OrbStack:x 1000 250 750" the third field, the used
// blocks, is 250, which gives 256000 bytes. The check on the first field refuses the row of
// another file system, which df would report if the folder were not OrbStack's mount.
std::optional<std::int64_t> ContainerEngineReader::orbStackUsedBytes(const std::string& df) {
    const auto lines = nonEmptyLines(df);
    if (lines.size() < 2) return std::nullopt;
    const auto fields = fieldsOf(lines[1]);
    if (fields.size() < 3 || !fields[0].starts_with("OrbStack:")) return std::nullopt;
    const auto blocks = decimal(fields[2]);
    if (!blocks || *blocks <= 0) return std::nullopt;
    return kilobytes(*blocks);
}

std::optional<std::int64_t> ContainerEngineReader::usedBytes(const std::string& df,
                                                               const std::set<std::string>& mounts) {
    std::int64_t total = 0;
    std::set<std::string> seen;
    for (const auto& line : nonEmptyLines(df)) {
        const auto fields = fieldsOf(line);
        // The last field is the mount point. The heading ends in "on", from "Mounted on", and so
        // drops out here without a check of its own.
        if (fields.size() < 6 || !mounts.contains(fields.back())) continue;
        const auto blocks = decimal(fields[2]);
        if (!blocks || *blocks < 0) continue;
        // The first field names the file system. With 400 blocks used on one for Docker and 100 on
        // another for the root, the total is 500 blocks or 512000 bytes. If both paths lie on one
        // file system, df prints its row twice and the second is ignored.
        if (seen.insert(fields[0]).second) total = saturatingAdd(total, *blocks);
    }
    if (total <= 0) return std::nullopt;
    return kilobytes(total);
}

RegistryInventory ContainerEngineReader::registryInventory(const ContainerEngine& engine,
                                                             const ContainerInstance& container,
                                                             const std::string& volume, std::stop_token stop) const {
    // The volume name becomes part of a comma-separated mount option and the image ID an argument
    // of its own, so both are checked before any command is built. The volume must also be the one
    // this container serves.
    if (container.registryVolume() != volume || !isPassableVolumeName(volume) ||
        !RegistryInventoryParser::isDigest(container.imageID))
        throw ContainerStorageError(kUnsupportedRegistry);
    // Starting a container with a named volume creates that volume if it is missing. Asking for it
    // first keeps a read from bringing back a volume that has just been deleted; the answer itself
    // is not used.
    m_access.command(engine, {"volume", "inspect", volume, "--format", "{{.Name}}"}, kVolumeInspectTimeout, stop);
    // A fresh random name lets runs go side by side, and lets the removal below name this helper
    // and no other.
    const std::string name = "tessik-inspect-" + lowercased(Uuid::random().string());
    try {
        // The helper runs the registry's own image, which the engine already has, so nothing is
        // pulled. It gets no network, a read-only root and a read-only mount, so listing the
        // volume cannot change it. The image has to contain a shell for this.
        const std::string output = m_access.worker(
            engine, name,
            {"--pull", "never", "--network", "none", "--read-only", "--label", ContainerEngineAccess::kHelperLabel,
             "--entrypoint", "/bin/sh", "--mount", "type=volume,src=" + volume + ",dst=/var/lib/registry,readonly",
             container.imageID, "-c", kInventoryScript},
            kInventoryTimeout, kNoRegistryLayout, stop);
        return RegistryInventoryParser::parse(output, container, volume);
    } catch (const std::exception&) {
        // The helper goes on every path; this removal's own outcome is not
        // the caller's concern, the first error is.
        try {
            // Uses a stop token of its own that is never triggered: after a stop the caller's
            // token would end this command too and leave the helper behind. The short limit keeps
            // the wait bounded.
            m_access.command(engine, {"rm", "--force", name}, kForcedRemoveTimeout, std::stop_token{});
        } catch (const std::exception&) {
        }
        throw;
    }
}

RegistryRuntime ContainerEngineReader::registryRuntime(const ContainerEngine& engine, const std::string& id,
                                                         std::stop_token stop) const {
    const std::string output = m_access.command(engine, {"container", "inspect", "--format", kRuntimeTemplate, id},
                                                kRuntimeTimeout, std::move(stop));
    RegistryRuntime runtime;
    json::decode(json::parse(output), runtime);
    return runtime;
}

std::vector<StoppedRegistry> ContainerEngineReader::unrestoredRegistries(
    const ContainerEngine& engine, const std::string& daemonID, const std::vector<ContainerInstance>& containers,
    std::stop_token stop) const {
    std::vector<StoppedRegistry> result;
    // Each record is a copy, so changing it below has no effect on the store until remember is
    // called.
    for (StoppedRegistry record : m_stoppedRegistries.registries()) {
        // Records of other engines, or of another daemon behind the same socket, are passed over
        // but kept, since they still count when that engine is read.
        if (record.engineID != engine.socketLocation || record.daemonID != daemonID) continue;
        const bool exists = std::any_of(containers.begin(), containers.end(),
                                        [&](const auto& container) { return container.id == record.containerID; });
        if (!exists) {
            m_stoppedRegistries.forget(record.containerID);
            continue;
        }
        RegistryRuntime runtime;
        try {
            runtime = registryRuntime(engine, record.containerID, stop);
        } catch (const std::exception&) {
            if (stop.stop_requested()) throw;
            result.push_back(record);  // unread: still to be restored
            continue;
        }
        // Still down and meant to run: the record is listed without comparing the restart policy.
        if (!runtime.running && record.needsStart) {
            result.push_back(record);
            continue;
        }
        // The change is stored, so a registry that someone started and later stopped again is no
        // longer reported as one to be started. Its restart policy may still be open.
        if (runtime.running && record.needsStart) {
            record.needsStart = false;  // someone started it
            m_stoppedRegistries.remember(record);
        }
        // Only the restart policy is left to compare here. If "always" was recorded and the
        // container now has "no", the record stays in the list even though the registry runs.
        if (runtime.restartArgument() == record.restartPolicy) {
            m_stoppedRegistries.forget(record.containerID);
            continue;
        }
        result.push_back(record);
    }
    return result;
}

// Asks the engine anew on each call, since an earlier answer could not show a change. The answer
// is returned so that the caller need not request it again.
EngineInfo ContainerEngineReader::requireDaemon(const ContainerEngine& engine, const std::string& daemonID,
                                                  std::stop_token stop) const {
    EngineInfo info = m_access.api<EngineInfo>(engine, "/info", stop);
    if (daemonIdentity(engine, info, stop) != daemonID) throw ContainerStorageError(kEngineChanged);
    return info;
}
bool ContainerEngineReader::storesOnThisComputer(const ContainerEngine& engine, const EngineInfo& info,
                                                   std::stop_token stop) const {
    // A disk image file means the data lies inside that image, not directly on this file system,
    // and settles the question before the host is compared.
    if (!m_discovery.allocatedLocations(engine, std::move(stop)).empty()) return false;
    const std::optional<HostIdentity> host = hostIdentity();
    // Both the name and the kernel release have to match, as a virtual machine may carry the
    // host's name. The test for an empty name keeps two missing names from passing as equal.
    return host && !host->hostName.empty() && info.Name == host->hostName && info.KernelVersion == host->kernelRelease;
}

}  // namespace dravik
