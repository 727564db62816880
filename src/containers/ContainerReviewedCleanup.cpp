// The reviewed cleanup of a container engine: volume re-checks and
// deletion, returning empty space, and the run that carries out a plan.
#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "containers/ContainerReviewedCleanup.h"

#include "containers/ContainerCleanupPlan.h"
#include "containers/ContainerCleanupReceipt.h"
#include "containers/ContainerEngineAccess.h"
#include "containers/ContainerEngineDiscovery.h"
#include "containers/ContainerEngineReader.h"
#include "containers/ContainerServiceSetup.h"
#include "containers/RegistryCleaning.h"
#include "containers/RegistryInventoryParser.h"
#include "core/TextRules.h"
#include "core/json/JsonCoding.h"
#include "platform/Clock.h"
#include "platform/SystemInfo.h"
#include "platform/Uuid.h"

namespace dravik {
namespace {

constexpr double kVolumeIdentityTimeout = 90;
constexpr double kContainerStopTimeout = 120;
constexpr double kContainerRemoveTimeout = 60;
constexpr double kVolumeRemoveTimeout = 120;
constexpr double kImageTagsTimeout = 30;
constexpr double kImageCheckTimeout = 30;
constexpr double kPullTimeout = 300;
constexpr double kTrimTimeout = 1800;
constexpr double kPulledImageRemoveTimeout = 60;
constexpr double kImageRemoveTimeout = 90;
constexpr double kBuilderPruneTimeout = 600;
// Reaching the limit already counts as too old: runCleanup refuses a plan whose snapshot is 900
// seconds old and still takes one of 899.
constexpr double kMaximumPlanAge = 900;  // seconds
constexpr std::size_t kColimaMessageCharacters = 400;

// The name without the engine's "/" at either end.
std::string shownName(const ContainerInstance& container) {
    const auto first = container.name.find_first_not_of('/');
    if (first == std::string::npos) return {};
    return container.name.substr(first, container.name.find_last_not_of('/') - first + 1);
}

// Container IDs come without the algorithm prefix, so it is added to reuse the digest check. A
// shortened ID or a name fails, which keeps deleteVolumes from stopping or removing a container by
// an ambiguous reference.
bool isFullContainerID(const std::string& id) { return RegistryInventoryParser::isDigest("sha256:" + id); }

// A paused container counts as running, so deleteVolumes stops it before the removal; an unknown
// paused state counts as not paused.
bool runs(const ContainerInstance& container) { return container.running || container.paused.value_or(false); }

}  // namespace

// Tells whether the volume now under this name is the one reviewed, since a volume has no ID and a
// new one can take over its name. Creation time and labels are compared only where the snapshot
// recorded them; with neither, a readable answer is enough. A failed command or an unreadable
// answer throws, which ends the run from checkVolume but only keeps the volume in deleteVolumes.
bool ContainerReviewedCleanup::isReviewed(const ContainerEngine& engine, const ContainerVolume& volume,
                                         std::stop_token stop) const {
    const std::string output =
        m_access.command(engine, {"volume", "inspect", volume.name, "--format", kVolumeIdentityTemplate},
                         kVolumeIdentityTimeout, std::move(stop));
    VolumeIdentity identity;
    json::decode(json::parse(output), identity);
    if (volume.created && identity.CreatedAt != volume.created) return false;
    if (!volume.labels) return true;
    // An answer without labels equals a reviewed empty map, so a volume that never had labels is
    // not taken for a replaced one.
    return identity.Labels.value_or(std::map<std::string, std::string>{}) == *volume.labels;
}

// Throws unless the volume and its users still match the review. It runs before any selected item
// is deleted, so one failing volume stops the whole plan. The name is checked first because the
// identity check already passes it to the engine's command line.
void ContainerReviewedCleanup::checkVolume(const ContainerEngine& engine, const ContainerVolume& volume,
                                          const std::vector<ContainerInstance>& reviewed,
                                          const std::vector<ContainerInstance>& current, std::stop_token stop) const {
    const std::string name = volume.displayName();
    if (!isPassableVolumeName(volume.name))
        throw ContainerStorageError(name + " has a name Dravik can\u2019t safely pass on. Delete it in " +
                                    engine.rawValue + ".");
    if (!isReviewed(engine, volume, std::move(stop)))
        throw ContainerStorageError(name + " was replaced since the analysis. Nothing was deleted. Analyze again.");
    std::vector<const ContainerInstance*> users;
    for (const auto& container : current)
        if (container.uses(volume.name)) users.push_back(&container);
    // Users are compared by ID as sets, so order does not matter but one container more or less
    // does: reviewed {a, b} against current {a} is refused, even though fewer containers use the
    // volume.
    std::set<std::string> now, then;
    for (const auto* user : users) now.insert(user->id);
    for (const auto& user : reviewed) then.insert(user.id);
    if (now != then)
        throw ContainerStorageError("The containers using " + name + " changed. Nothing was deleted. Analyze again.");
    // With the same users on both sides, only a start since the review still matters: the person
    // agreed to remove a stopped container, not one now at work. One that was running and has
    // stopped passes.
    for (const auto* user : users) {
        if (!runs(*user)) continue;
        const auto seen =
            std::find_if(reviewed.begin(), reviewed.end(), [&](const auto& c) { return c.id == user->id; });
        if (seen != reviewed.end() && !runs(*seen))
            throw ContainerStorageError(shownName(*user) + " started since the review and uses " + name +
                                        ". Nothing was deleted. Analyze again.");
    }
}

// Builds the error for runCleanup to throw. A helper of an interrupted run is looked for first,
// among all the others, because the way out differs: the person has to remove that helper rather
// than a container of their own.
ContainerStorageError ContainerReviewedCleanup::sharedVolumeError(const std::vector<ContainerInstance>& others,
                                                                 const ContainerEngine& engine) {
    for (const auto& container : others) {
        const std::string name = shownName(container);
        if (name.starts_with("tessik-inspect-") || name.starts_with("tessik-registry-"))
            return ContainerStorageError(
                "Dravik\u2019s helper " + name +
                ", left by an interrupted run, still uses this registry volume. Remove it in " + engine.rawValue +
                ", then analyze again.");
    }
    std::string list;
    for (const auto& container : others) {
        if (!list.empty()) list += ", ";
        list += shownName(container) + (container.running ? " (running)" : " (stopped)");
    }
    return ContainerStorageError("Another container also uses this registry volume: " + list +
                                 ". Cleanup needs the volume to itself, even when the other container is stopped. "
                                 "Remove that container in " +
                                 engine.rawValue + ", then analyze again.");
}

// Removes the containers first, since an engine refuses to delete a volume that a container still
// refers to, even a stopped one. Each failure becomes an issue in the receipt and the loop goes
// on, so one stubborn container keeps only the volumes it uses. A checkpoint follows each removal,
// so the work done so far is known if the run breaks off.
void ContainerReviewedCleanup::deleteVolumes(const ContainerEngine& engine, const ContainerCleanupPlan& plan,
                                            ContainerCleanupReceipt& receipt, std::stop_token stop) const {
    // Both lists are set even if nothing gets removed, so an empty list means the step ran, unlike
    // an absent one.
    receipt.removedContainers.emplace();
    receipt.removedVolumes.emplace();
    std::set<std::string> removed;
    for (const auto& container : plan.volumeContainers()) {
        const std::string name = shownName(container);
        if (!isFullContainerID(container.id)) {
            receipt.issues.push_back("Container kept: " + name + ". Its identity couldn\u2019t be checked.");
            continue;
        }
        try {
            // The removal below goes without force, so a running container has to be stopped
            // first. If the stop fails, the removal is not tried and the container stays, as an
            // issue.
            if (runs(container))
                m_access.command(engine, {"container", "stop", container.id}, kContainerStopTimeout, stop);
            m_access.command(engine, {"container", "rm", container.id}, kContainerRemoveTimeout, stop);
        } catch (const std::exception& error) {
            receipt.issues.push_back("Container kept: " + name + ". " + failureReason(engine, error));
            continue;
        }
        removed.insert(container.id);
        receipt.removedContainers->push_back(name);
        m_state.reportCheckpoint(receipt);
    }
    for (const auto& volume : plan.volumes()) {
        // Only containers whose removal succeeded are in the removed set. With a volume used by a
        // and b, where a went and b failed, b is found here and the volume stays with b's name as
        // the reason.
        const auto blocking =
            std::find_if(plan.volumeContainers().begin(), plan.volumeContainers().end(),
                         [&](const auto& c) { return c.uses(volume.name) && !removed.contains(c.id); });
        if (blocking != plan.volumeContainers().end()) {
            receipt.issues.push_back("Volume kept: " + volume.displayName() + ", because " + shownName(*blocking) +
                                     " is still there.");
            continue;
        }
        // The removal goes by name alone, and stopping containers can take up to 120 seconds each,
        // so the identity is read again right before it. Starting from false makes a failed read
        // keep the volume.
        bool same = false;
        try {
            same = isReviewed(engine, volume, stop);
        } catch (const std::exception&) {
            // Unreadable counts as changed, and the volume stays; but an
            // engine that no longer answers is what the receipt says.
            if (!isReachable(engine)) {
                receipt.issues.push_back("Volume kept: " + volume.displayName() + ". " + unreachable(engine));
                continue;
            }
        }
        if (!same) {
            receipt.issues.push_back("Volume kept: " + volume.displayName() +
                                     ". It was replaced or removed since the review.");
            continue;
        }
        try {
            m_access.command(engine, {"volume", "rm", volume.name}, kVolumeRemoveTimeout, stop);
        } catch (const std::exception& error) {
            receipt.issues.push_back("Volume kept: " + volume.displayName() + ". " + failureReason(engine, error));
            continue;
        }
        receipt.removedVolumes->push_back(volume.name);
        m_state.reportCheckpoint(receipt);
    }
}

// Yields an empty set for an image without tags, whether the engine answers null or lists only its
// placeholder.
std::set<std::string> ContainerReviewedCleanup::imageTags(const ContainerEngine& engine, const std::string& imageID,
                                                         std::stop_token stop) const {
    const std::string output = m_access.command(engine, {"image", "inspect", "--format", "{{json .RepoTags}}", imageID},
                                       kImageTagsTimeout, std::move(stop));
    const Json answer = json::parse(output);
    std::vector<std::string> tags;  // null: no tags
    if (!answer.is_null()) json::decode(answer, tags);
    return realTags(tags);
}

// The reference may be an ID or a name, and the callers use both: runCleanup asks by ID to compare
// tags and digests with the review, and removeImage asks by name to see which image that name
// leads to now.
ContainerReviewedCleanup::ImageReferences ContainerReviewedCleanup::imageReferences(const ContainerEngine& engine,
                                                                                 const std::string& reference,
                                                                                 std::stop_token stop) const {
    const std::string output =
        m_access.command(engine, {"image", "inspect", "--format", kImageReferencesTemplate, reference},
                         kImageTagsTimeout, std::move(stop));
    const Json answer = json::parse(output);
    json::ObjectReader r(answer);
    ImageReferences references;
    r.required("Id", references.id);
    std::optional<std::vector<std::string>> tags, digests;  // null: none
    r.optional("RepoTags", tags);
    r.optional("RepoDigests", digests);
    references.tags = realTags(tags.value_or(std::vector<std::string>{}));
    for (auto& digest : digests.value_or(std::vector<std::string>{}))
        if (digest != "<none>@<none>") references.digests.insert(std::move(digest));
    return references;
}

// Returns nothing once the image is gone, or else the reason it stays, ready to follow "Image
// kept". The ID has to start with "sha256:", which runCleanup checks before the call, because the
// prefix is cut off by its length.
std::optional<std::string> ContainerReviewedCleanup::removeImage(const ContainerEngine& engine,
                                                                 const ContainerImage& image,
                                                                 std::stop_token stop) const {
    // An image held by several references is refused by its ID. The
    // reviewed references but the last go by name, each only while it still
    // names this image; the last goes with the image by its ID, so that the
    // engine itself refuses when something came to use the image meanwhile.
    // Podman deletes an image with its last tag: that ends the removal too.
    const std::string hex = image.id.substr(std::string_view("sha256:").size());
    // Engines differ in how they print the ID, so the line is accepted with and without the
    // prefix. Whole lines are compared: an "Untagged:" line does not count as a deletion.
    const auto deleted = [&](const std::string& output) {
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            if (line == "Deleted: " + image.id || line == "Deleted: " + hex) return true;
        return false;
    };
    const std::vector<std::string> references = image.references();
    std::vector<std::string> untagged;
    std::optional<std::string> failure;
    // Stops one short of the end: with three references, two go by name and the last goes with the
    // ID below. Writing i + 1 on the left keeps an empty list from wrapping around; an image with
    // no or one reference goes straight to the ID.
    for (std::size_t i = 0; i + 1 < references.size(); ++i) {
        try {
            if (imageReferences(engine, references[i], stop).id != image.id) {
                failure = references[i] + " names another image since the review.";
                break;
            }
            const std::string output =
                m_access.command(engine, {"image", "rm", references[i]}, kImageRemoveTimeout, stop);
            if (deleted(output)) return std::nullopt;
            // Noted only after the command succeeded, so the list holds exactly the names that
            // have to be given back if a later step fails.
            untagged.push_back(references[i]);
        } catch (const std::exception& error) {
            failure = failureReason(engine, error);
            break;
        }
    }
    // A failure in the loop skips the removal by ID and goes straight to giving the names back.
    if (!failure) {
        try {
            m_access.command(engine, {"image", "rm", image.id}, kImageRemoveTimeout, stop);
            return std::nullopt;
        } catch (const std::exception& error) {
            failure = failureReason(engine, error);
        }
    }
    // The image stays: it gets back the names it lost. A digest cannot be
    // given back; a pull by that digest makes it again.
    std::vector<std::string> lost;
    // Reached only with a failure set, as a successful removal has returned by now. An untagged
    // "app:1" found among the image's names is tagged again; a digest is not among them and goes
    // to the lost list.
    for (const auto& reference : untagged) {
        if (std::find(image.names.begin(), image.names.end(), reference) != image.names.end()) {
            try {
                // A fresh stop token is passed on purpose: with the run's own, a cancelled cleanup
                // could not restore the names it had just taken away.
                m_access.command(engine, {"tag", image.id, reference}, kImageTagsTimeout, std::stop_token{});
                continue;
            } catch (const std::exception&) {
                // Said below: the image stays without this name.
            }
        }
        lost.push_back(reference);
    }
    if (!lost.empty()) {
        std::string names;
        for (const auto& reference : lost) names += (names.empty() ? "" : ", ") + reference;
        *failure += " It no longer has " + names + ".";
    }
    return failure;
}

bool ContainerReviewedCleanup::isReachable(const ContainerEngine& engine) const {
    return m_discovery.socketState(engine) == UnixSocketState::accepting;
}

std::string ContainerReviewedCleanup::unreachable(const ContainerEngine& engine) {
    return engine.rawValue + " stopped answering, so Dravik couldn\u2019t check or change it.";
}

// Asks the engine's socket after the error, so a command that failed because the engine went away
// reads as that, not as the command's own message. It should therefore be called right where the
// error is caught.
std::string ContainerReviewedCleanup::failureReason(const ContainerEngine& engine, const std::exception& error) const {
    return isReachable(engine) ? ContainerStorageServicing::describe(error) : unreachable(engine);
}

// The placeholder an engine lists for an untagged image is dropped, and the set removes order and
// duplicates, so two readings of the same image compare equal.
std::set<std::string> ContainerReviewedCleanup::realTags(const std::vector<std::string>& tags) {
    std::set<std::string> real(tags.begin(), tags.end());
    real.erase("<none>:<none>");
    return real;
}

// Has the engine's virtual machine tell its disk which blocks are free, so that the host can take
// them back. This needs a privileged helper container, except for the default Colima engine, which
// is reached over ssh. Throws if the trim fails.
void ContainerReviewedCleanup::trim(const ContainerEngine& engine, std::stop_token stop) const {
    if (m_discovery.isColimaDefault(engine)) return trimColima(std::move(stop));
    bool pulled = false;
    try {
        m_access.command(engine, {"image", "inspect", "--format", "{{.Id}}", kTrimImage}, kImageCheckTimeout, stop);
    } catch (const std::exception&) {
        // Missing, or the check itself failed: pull it; a failed pull ends the trim.
        m_access.command(engine, {"pull", "--quiet", kTrimImage}, kPullTimeout, stop);
        pulled = true;
    }
    // The random part, 8 characters of a fresh UUID, keeps the helper from colliding with one that
    // another trim left behind.
    const std::string name = "tessik-trim-" + lowercased(Uuid::random().string()).substr(0, 8);
    std::exception_ptr error;
    try {
        // Sharing the host's process IDs lets nsenter enter the mount namespace of process 1,
        // where /var/lib/docker is the machine's real file system; within the container's own
        // mounts fstrim would not find it. The image is present by now, so a pull is ruled out,
        // and the helper needs no network.
        m_access.worker(engine, name,
                        {"--pull", "never", "--network", "none", "--privileged", "--pid", "host", "--label",
                         ContainerEngineAccess::kHelperLabel, kTrimImage, "nsenter", "-t", "1", "-m", "--", "fstrim",
                         "/var/lib/docker"},
                        kTrimTimeout, engine.rawValue + " didn\u2019t accept the trim.", stop);
    } catch (const std::exception&) {
        error = std::current_exception();  // thrown after the pulled image is gone again
    }
    // Only an image this trim brought in is removed again; one that was there before belongs to
    // the person and stays.
    if (pulled) {
        try {
            m_access.command(engine, {"image", "rm", kTrimImage}, kPulledImageRemoveTimeout, stop);
        } catch (const std::exception&) {
            // A pulled image that stays costs space only; the trim's outcome stands.
        }
    }
    if (error) std::rethrow_exception(error);
}

// sudo runs with -n, so it fails at once instead of waiting for a password nobody can type. Any
// status other than 0 becomes an error with the end of the output, at most 400 characters, where
// tools tend to put the cause.
void ContainerReviewedCleanup::trimColima(std::stop_token stop) const {
    const auto tool = m_discovery.colima();
    if (!tool) throw ContainerStorageError(kNoColimaTool);
    const ContainerCommandResult result = m_env.runner->run(
        *tool, {"ssh", "--", "sudo", "-n", "fstrim", "/var/lib/docker"}, kTrimTimeout, std::move(stop));
    if (result.status != 0)
        throw ContainerStorageError(ContainerEngineAccess::lastCharacters(result.output, kColimaMessageCharacters));
}

// Runs the plan and returns a receipt even when it fails: errors from runCleanup end up among the
// issues, next to whatever was already done. The state's mutex covers only the start, not the long
// run; beginCleanup marks the service busy from then on.
ContainerCleanupReceipt ContainerReviewedCleanup::cleanup(const ContainerCleanupPlan& plan,
                                                         const ProgressCallback& progress,
                                                         const CheckpointCallback& checkpoint, std::stop_token stop) {
    const ContainerEngine& engine = plan.snapshot().engine;
    ContainerCleanupReceipt receipt;
    {
        // One stretch: a run asked to start during another operation that
        // holds the mutex (a leftover move) starts only after it.
        const auto held = m_state.hold();
        // The allocated size is measured before anything is deleted, as the baseline for
        // afterAllocated.
        receipt =
            ContainerCleanupReceipt::starting(engine, m_env.clock.now(), m_discovery.allocatedBytes(engine, stop));
        // Whatever such an engine deletes is freed at once: nothing is returned.
        if (plan.snapshot().onThisComputer) receipt.freedSpaceDirectly = true;
        // A refused start returns before Idle exists; otherwise its destructor would end the
        // cleanup that is already under way.
        if (!m_state.beginCleanup(held, checkpoint)) {
            receipt.issues = {kAnotherCleanup};
            return receipt;
        }
    }
    // Every end of a run that started leaves the service idle again.
    struct Idle {
        ContainerServiceState& state;
        ~Idle() { state.endCleanup(); }
    } idle{m_state};
    try {
        runCleanup(plan, progress, checkpoint, receipt, stop);
    } catch (const std::exception& error) {
        receipt.issues.push_back(ContainerStorageServicing::describe(error));
    }
    // Measured after failed runs too, since part of the work may have freed space, and while the
    // service still counts as cleaning.
    receipt.afterAllocated = m_discovery.allocatedBytes(engine, stop);
    return receipt;
}

// Works in two phases: first the plan is checked against the engine as it is now, where a mismatch
// throws before any selected item is touched, then the selected steps run in a fixed order. In the
// second phase most failures become issues and the run goes on, but a failed daemon check throws
// and skips everything after it.
void ContainerReviewedCleanup::runCleanup(const ContainerCleanupPlan& plan, const ProgressCallback& progress,
                                         const CheckpointCallback& checkpoint, ContainerCleanupReceipt& receipt,
                                         std::stop_token stop) {
    const ContainerStorageSnapshot& snapshot = plan.snapshot();
    const ContainerEngine& engine = snapshot.engine;
    const auto report = [&] {
        // Hands out a copy, so the receiver can keep it while this run goes on changing the
        // receipt.
        if (checkpoint) checkpoint(ContainerCleanupReceipt(receipt));
    };
    const auto step = [&](const std::string& text) {
        if (progress) progress(text);
    };

    // Verification: nothing on the engine changes here.
    if (m_env.clock.now() - snapshot.date >= kMaximumPlanAge) throw ContainerStorageError(kPlanExpired);
    step("Checking the engine and selected items\u2026");
    m_reader.requireDaemon(engine, snapshot.daemonID, stop);
    // Comes before the containers are listed, so a helper removed here no longer shows up as
    // another user of a registry volume.
    const ContainerEngineAccess::LeftoverSweep sweep = m_access.removeLeftoverHelpers(engine, stop);
    if (sweep.removed >= 1)
        receipt.issues.push_back(ContainerEngineAccess::removedLeftoversNote(sweep.removed, engine));
    const std::vector<ContainerInstance> current = m_access.instances(engine, stop);

    std::vector<const RegistryInventory*> registries;
    for (const auto& registry : snapshot.registries)
        if (plan.repositories().contains(registry.container.id)) registries.push_back(&registry);
    // The container has to be the same one, with the same image and volume, because a recreated
    // registry can carry the old name over different data. One registry that fails ends the run
    // for all of them.
    for (const RegistryInventory* registry : registries) {
        const auto found = std::find_if(current.begin(), current.end(),
                                        [&](const auto& c) { return c.id == registry->container.id; });
        if (found == current.end() || found->imageID != registry->container.imageID ||
            found->registryVolume() != registry->volume)
            throw ContainerStorageError(kRegistryReplaced);
        if (found->paused.value_or(false))
            throw ContainerStorageError("Unpause the selected registry in " + engine.rawValue +
                                        ", then analyze again.");
        // Collects stopped containers as well: one could be started in the middle of the cleanup
        // and write to the same storage.
        std::vector<ContainerInstance> others;
        for (const auto& container : current) {
            if (container.id == found->id) continue;
            if (std::any_of(container.mounts.begin(), container.mounts.end(),
                            [&](const auto& mount) { return mount.Name == registry->volume; }))
                others.push_back(container);
        }
        if (!others.empty()) throw sharedVolumeError(others, engine);
        // Reads the registry's contents afresh; a different fingerprint means something was pushed
        // or removed since the review, so the selected versions may no longer be what the person
        // saw.
        if (m_reader.registryInventory(engine, *found, registry->volume, stop).fingerprint != registry->fingerprint)
            throw ContainerStorageError(kRegistryChanged);
    }
    for (const auto& volume : plan.volumes())
        checkVolume(engine, volume, snapshot.containersUsing(volume), current, stop);
    report();

    // The work, step by step, each after the identity check.
    for (const RegistryInventory* registry : registries) {
        step("Removing selected versions from " + registry->container.name + "\u2026");
        m_registries.cleanRegistry(engine, snapshot.daemonID, *registry, plan.repositories().at(registry->container.id),
                                   receipt, stop);
    }

    if (!plan.volumes().empty()) {
        step("Deleting the reviewed volumes\u2026");
        // Asked again before each kind of work, as the earlier steps can take minutes and another
        // daemon may answer by then.
        m_reader.requireDaemon(engine, snapshot.daemonID, stop);
        deleteVolumes(engine, plan, receipt, stop);
    }

    if (!plan.images().empty()) {
        step("Removing the reviewed unused Docker images\u2026");
        m_reader.requireDaemon(engine, snapshot.daemonID, stop);
        // Read after the volume step, so an image whose last container has just been removed
        // already counts as unused.
        const DiskUsage usage = m_access.api<DiskUsage>(engine, "/system/df", stop);
        std::set<std::string> unused;
        for (const auto& image : ContainerEngineReader::imagesOf(usage))
            if (image.Containers == 0) unused.insert(image.Id);
        for (const auto& image : plan.images()) {
            const std::string label = image.names.empty() ? image.id : image.names.front();
            if (!RegistryInventoryParser::isDigest(image.id) || !unused.contains(image.id)) {
                receipt.issues.push_back("An image is now in use or missing and was skipped: " + label);
                continue;
            }
            std::optional<ImageReferences> now;
            try {
                now = imageReferences(engine, image.id, stop);
            } catch (const std::exception&) {
                if (!isReachable(engine)) {
                    receipt.issues.push_back("Image kept: " + label + ". " + unreachable(engine));
                    continue;
                }
                // Unreadable references count as changed: the image stays.
            }
            const std::set<std::string> digests(image.digests.begin(), image.digests.end());
            // Any difference keeps the image, additions included: reviewed as {app:1} and now
            // {app:1, app:latest}, it is skipped, because the new tag suggests someone wants it.
            if (!now || now->tags != realTags(image.names) || now->digests != digests) {
                receipt.issues.push_back("An image was tagged or changed since the review and was skipped: " + label);
                continue;
            }
            if (const auto kept = removeImage(engine, image, stop)) {
                receipt.issues.push_back("Image kept: " + label + ". " + *kept);
                continue;
            }
            ++receipt.removedImageCount;
            report();
        }
    }

    if (plan.clearsBuildCache()) {
        step("Clearing the build cache\u2026");
        m_reader.requireDaemon(engine, snapshot.daemonID, stop);
        // A failed prune is noted and does not stop the run, so the space freed by the earlier
        // steps can still be returned below.
        try {
            m_access.command(engine, {"builder", "prune", "--all", "--force"}, kBuilderPruneTimeout, stop);
            receipt.clearedBuildCache = true;
        } catch (const std::exception& error) {
            receipt.issues.push_back("The build cache may be only partly cleared. Analyze again to see what remains. " +
                                     ContainerStorageServicing::describe(error));
        }
        report();
    }

    // An engine on this computer's own storage has no virtual disk to hand
    // space back from, and no privileged helper runs against this computer.
    if (plan.returnsEmptySpace() && !snapshot.onThisComputer) {
        step("Returning empty space to your computer\u2026");
        // Returning space comes last because a trim can only hand back blocks that are already
        // free, including those the steps above released.
        m_reader.requireDaemon(engine, snapshot.daemonID, stop);
        try {
            trim(engine, stop);
            receipt.returnedEmptySpace = true;
        } catch (const std::exception& error) {
            receipt.issues.push_back("Empty space wasn\u2019t returned to your computer. " +
                                     ContainerStorageServicing::describe(error));
        }
        report();
    }
}

bool ContainerReviewedCleanup::cleaning() const { return m_state.cleaning(); }

}  // namespace dravik
