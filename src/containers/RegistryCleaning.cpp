// Registry garbage collection and the restore of a registry it left stopped.
#include <algorithm>
#include <exception>
#include <functional>
#include <optional>
#include <set>
#include <string_view>

#include "containers/RegistryCleaning.h"

#include "containers/ContainerCleanupReceipt.h"
#include "containers/ContainerEngineAccess.h"
#include "containers/ContainerEngineReader.h"
#include "containers/ContainerServiceSetup.h"
#include "containers/RegistryInventoryParser.h"
#include "containers/StoppedRegistryStore.h"
#include "core/TextRules.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Uuid.h"

namespace dravik {
namespace {

constexpr double kUpdateTimeout = 30;
constexpr double kRunStateTimeout = 90;  // stop, start, run, port
constexpr double kCurlTimeout = 20;
constexpr double kCollectionTimeout = 600;

bool isDecimalDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// ^127\.0\.0\.1:[0-9]+$ over the whole text: one mapping, loopback only.
bool isLoopbackAddress(std::string_view text) {
    // Because the rest must be digits to the very end, a second mapping on another line also
    // fails: a line feed is not a digit.
    constexpr std::string_view prefix = "127.0.0.1:";
    return text.starts_with(prefix) && isDecimalDigits(text.substr(prefix.size()));
}

// "/registry/" becomes "registry", and a name made of slashes alone becomes empty. Slashes inside
// the name stay.
std::string withoutSurroundingSlashes(const std::string& name) {
    const auto first = name.find_first_not_of('/');
    if (first == std::string::npos) return {};
    return name.substr(first, name.find_last_not_of('/') - first + 1);
}

// The digests a repository refers to that the blob store does not hold.
std::set<std::string> missingDigests(const RegistryRepository& repository, const RegistryInventory& inventory) {
    // Layers and manifests are looked up in the same blob sizes, so a digest lost from either
    // group counts once.
    std::set<std::string> missing;
    for (const auto* digests : {&repository.layers, &repository.manifests})
        for (const auto& digest : *digests)
            if (!inventory.blobBytes.contains(digest)) missing.insert(digest);
    return missing;
}

// The result points into the inventory's own list, so it is valid only while that inventory lives
// unchanged; null means no such repository.
const RegistryRepository* repositoryNamed(const RegistryInventory& inventory, const std::string& name) {
    const auto found = std::find_if(inventory.repositories.begin(), inventory.repositories.end(),
                                    [&](const auto& repository) { return repository.name == name; });
    return found == inventory.repositories.end() ? nullptr : &*found;
}

}  // namespace

// Decides whether a policy can be handed back to the engine as it was read. "on-failure:3" passes;
// "on-failure:" has no count, "on-failure:1234567" has seven digits where six is the limit, and
// both are refused, as is an empty policy.
bool RegistryCleaning::isRestorablePolicy(std::string_view policy) {
    if (policy == "no" || policy == "always" || policy == "unless-stopped" || policy == "on-failure") return true;
    constexpr std::string_view prefix = "on-failure:";
    if (!policy.starts_with(prefix)) return false;
    const std::string_view count = policy.substr(prefix.size());
    return count.size() <= 6 && isDecimalDigits(count);
}

// Runs curl and returns its output only when the expected status came back. The status code is
// written after the body on a line of its own, so the returned text ends with it. A refused
// connection, a time-out of curl or an HTTP error all end in the same exception.
std::string RegistryCleaning::registryHTTP(const std::string& address, const std::string& path,
                                                  const std::string& method, std::stop_token stop) const {
    // Never through a proxy: the registry answers on this machine only.
    const ContainerCommandResult result =
        m_env.runner->run(m_env.tools.curlPath,
                      {"--silent", "--show-error", "--fail", "--noproxy", "*", "--connect-timeout", "2", "--max-time",
                       "15", "--request", method, "--write-out", "\n%{http_code}", "http://" + address + path},
                      kCurlTimeout, std::move(stop));
    const bool deleting = method == "DELETE";
    // The last non-empty piece between line feeds holds the status.
    std::string_view lastLine;
    // For the output "{}", a line feed and "200", the pieces are "{}" and then "200", and the
    // later one wins. Empty pieces are skipped, so a trailing line feed does not hide the code.
    // The view stays valid because `result` outlives it.
    for (std::size_t start = 0; start <= result.output.size();) {
        std::size_t end = result.output.find('\n', start);
        if (end == std::string::npos) end = result.output.size();
        if (end > start) lastLine = std::string_view(result.output).substr(start, end - start);
        start = end + 1;
    }
    // Both tests matter: curl can succeed with another 2xx code, and a deletion counts as
    // confirmed only on 202, any other request on 200.
    if (result.status == 0 && lastLine == (deleting ? "202" : "200")) return result.output;
    throw ContainerStorageError(std::string("The local registry did not confirm ") +
                                (deleting ? "deletion" : "readiness") + ". Refresh to inspect partial results.");
}

// Finds repositories outside the selection that lost blobs since the review. What was already
// missing then is subtracted: with {a} missing before and {a, b} missing now, only b counts as
// lost. A repository that the review did not know has nothing to subtract, so all its missing
// digests count.
std::vector<std::string> RegistryCleaning::damagedRepositories(const RegistryInventory& after,
                                                                      const RegistryInventory& reviewed,
                                                                      const std::set<std::string>& selected) {
    std::vector<std::string> damaged;
    for (const auto& repository : after.repositories) {
        if (selected.contains(repository.name)) continue;
        std::set<std::string> lost = missingDigests(repository, after);
        if (const auto* before = repositoryNamed(reviewed, repository.name)) {
            for (const auto& digest : missingDigests(*before, reviewed)) lost.erase(digest);
        }
        if (!lost.empty()) damaged.push_back(repository.name);
    }
    std::sort(damaged.begin(), damaged.end());
    return damaged;
}

// Removes the selected repositories in four stages: pause the original registry, delete manifests
// through a temporary one on the same volume, collect garbage in a worker, then compare the new
// inventory with the reviewed one. An error in any stage is held back until the end phase has
// removed the helpers and dealt with the original registry. The receipt is filled along the way,
// so after a throw it still tells what was confirmed.
void RegistryCleaning::cleanRegistry(const ContainerEngine& engine, const std::string& daemonID,
                                            const RegistryInventory& registry, const std::set<std::string>& selected,
                                            ContainerCleanupReceipt& receipt, std::stop_token stop) const {
    // Checks that change nothing: their failures are thrown at once.
    m_reader.requireDaemon(engine, daemonID, stop);
    std::optional<ContainerInstance> listed;
    for (auto& container : m_access.instances(engine, stop))
        if (container.id == registry.container.id) listed = std::move(container);
    if (!listed) throw ContainerStorageError(kRegistryDisappeared);
    const std::string& id = listed->id;
    const std::string name = withoutSurroundingSlashes(listed->name);
    const RegistryRuntime before = m_reader.registryRuntime(engine, id, stop);
    // Read before any change, because this value goes into the stored record and is what the end
    // phase sets again.
    const std::string policy = before.restartArgument();
    if (!isRestorablePolicy(policy))
        throw ContainerStorageError(name + " has a restart setting Dravik can\u2019t put back. Nothing was changed.");
    // The collector's name starts with the temporary registry's name, so the single prefix test
    // during verification leaves out both helpers. The random part keeps runs from sharing names.
    const std::string temporary = "tessik-registry-" + lowercased(Uuid::random().string());
    const std::string collector = temporary + "-gc";
    const std::string volume = registry.volume;

    // What the end phase reads.
    std::exception_ptr workError;
    // Set only when this run is about to stop the registry. Left empty, it tells the end phase
    // that there is nothing to start again.
    std::optional<std::string> startedAtBefore;
    // The start time that verification expects to find unchanged. It is read again after the
    // policy update, so a restart before that point is not held against the cleanup.
    std::string referenceStartedAt = before.startedAt;
    bool temporaryMayExist = false;
    // Raised before the update command is sent, so that a command that fails or times out after
    // taking effect is still undone.
    bool policyToPutBack = false;

    // Begins without a need to start; that is turned on just before a stop, so a registry that was
    // already stopped is not started by a later restore.
    StoppedRegistry record{engine.socketLocation, daemonID, id, name, policy, false};
    auto checkpoint = [this, &receipt] { m_state.reportCheckpoint(receipt); };

    try {
        // Pausing the registry: recorded before each change.
        if (policy == "no") {
            // With the policy "no" there is no setting to change. If the registry is stopped as
            // well, nothing about it is altered and no record is made.
            if (before.running) {
                record.needsStart = true;
                m_stoppedRegistries.remember(record);
                startedAtBefore = before.startedAt;
                m_access.command(engine, {"stop", id}, kRunStateTimeout, stop);
            }
        } else {
            // Remembered before the update, so that an interruption right after it still leaves
            // `restoreRegistry` the original policy.
            m_stoppedRegistries.remember(record);
            policyToPutBack = true;
            m_access.command(engine, {"update", "--restart", "no", id}, kUpdateTimeout, stop);
            // The run state is read again because the registry may have started or stopped since
            // the first look; the stop below follows this newer state.
            const RegistryRuntime paused = m_reader.registryRuntime(engine, id, stop);
            referenceStartedAt = paused.startedAt;
            if (paused.running) {
                record.needsStart = true;
                // Remembered a second time, now with needsStart, and again ahead of the command it
                // describes.
                m_stoppedRegistries.remember(record);
                startedAtBefore = paused.startedAt;
                m_access.command(engine, {"stop", id}, kRunStateTimeout, stop);
            }
        }
        // Compared once the registry is paused and before anything is deleted: the selection was
        // made against the reviewed content, and a push since then would make it apply to
        // something else.
        if (m_reader.registryInventory(engine, *listed, volume, stop).fingerprint != registry.fingerprint)
            throw ContainerStorageError(kRegistryChangedWhilePaused);

        // The same volume, served with deletion enabled on a loopback port
        // that the engine picks.
        temporaryMayExist = true;
        m_access.command(engine,
                         {"run", "--detach", "--name", temporary, "--pull", "never", "--restart", "no", "--label",
                          ContainerEngineAccess::kHelperLabel, "--publish", "127.0.0.1::5000", "--env",
                          "REGISTRY_STORAGE_DELETE_ENABLED=true", "--mount",
                          "type=volume,src=" + volume + ",dst=/var/lib/registry", registry.container.imageID},
                         kRunStateTimeout, stop);
        const std::string address = m_access.command(engine, {"port", temporary, "5000/tcp"}, kRunStateTimeout, stop);
        // Checked before the first request, so that no deletion is sent to an address other than
        // this machine's loopback.
        if (!isLoopbackAddress(address)) throw ContainerStorageError(kTemporaryRegistryNotLocal);
        // The first try comes at once, and each failed one is followed by a pause. A stop during a
        // pause ends in cancellation, even after the last attempt, because it is tested before the
        // attempt count.
        for (int attempt = 1;; ++attempt) {
            try {
                registryHTTP(address, "/v2/", "GET", stop);
                break;
            } catch (const std::exception&) {
                // Not answering yet; a stop ends the wait in the pause below.
            }
            if (!m_env.clock.sleepFor(kReadinessPause, stop)) throw CancellationError();
            if (attempt == kReadinessAttempts) throw ContainerStorageError(kTemporaryRegistryNotReady);
        }

        for (const auto& repository : registry.repositories) {
            if (!selected.contains(repository.name)) continue;
            // Names and digests become part of the request path, so each is checked before use; an
            // odd one ends the work and leaves earlier deletions counted.
            if (!RegistryInventoryParser::validRepository(repository.name))
                throw ContainerStorageError(kInvalidRepositoryIdentity);
            for (const auto& digest : repository.manifests) {  // a std::set: ascending
                if (!RegistryInventoryParser::isDigest(digest)) throw ContainerStorageError(kInvalidManifestIdentity);
                registryHTTP(address, "/v2/" + repository.name + "/manifests/" + digest, "DELETE", stop);
                // Counted only after the registry answered 202, and reported each time, so an
                // interruption loses no confirmed deletion from the checkpoint.
                ++receipt.deletedManifestCount;
                checkpoint();
            }
        }
        // The temporary registry mounts the volume too. Left running, it would trip the check that
        // follows.
        m_access.command(engine, {"stop", temporary}, kRunStateTimeout, stop);

        // Garbage collection, only while nothing else writes to the volume.
        for (const auto& container : m_access.instances(engine, stop)) {
            if (!container.running) continue;
            for (const auto& mount : container.mounts)
                if (mount.Name == volume) throw ContainerStorageError(kVolumeStillWritten);
        }
        // Asked again because time has passed since the first check, and collection must not run
        // against a different engine behind the same socket.
        m_reader.requireDaemon(engine, daemonID, stop);
        // Deleting a manifest removes only the reference to its layers; this step removes the
        // blobs that no remaining manifest uses. The worker has no network and gets the volume at
        // the path where the registry keeps its data.
        m_access.worker(engine, collector,
               {"--pull", "never", "--network", "none", "--label", ContainerEngineAccess::kHelperLabel, "--mount",
                "type=volume,src=" + volume + ",dst=/var/lib/registry", registry.container.imageID, "garbage-collect",
                "/etc/docker/registry/config.yml"},
               kCollectionTimeout, ContainerEngineReader::kNoRegistryLayout, stop);

        // Verifying.
        const RegistryRuntime collected = m_reader.registryRuntime(engine, id, stop);
        bool otherUsers = false;
        for (const auto& container : m_access.instances(engine, stop)) {
            // The registry itself and this run's helpers are expected users. Another container
            // counts even when it is stopped now, since it may have run in between.
            if (container.id != id && container.uses(volume) &&
                !withoutSurroundingSlashes(container.name).starts_with(temporary))
                otherUsers = true;
        }
        const RegistryInventory after = m_reader.registryInventory(engine, *listed, volume, stop);
        // A repository that the review did not list means somebody pushed during the cleanup.
        const bool newRepository = std::any_of(after.repositories.begin(), after.repositories.end(),
                                               [&](const auto& repository) {
                                                   return repositoryNamed(registry, repository.name) == nullptr;
                                               });
        std::optional<std::string> issue;
        // The start time catches a registry that was started and stopped again in between: it is
        // not running now, but the time differs.
        if (collected.running || collected.startedAt != referenceStartedAt)
            issue = name + " was started during cleanup";
        else if (otherUsers || newRepository)
            issue = "Another container used " + name + "\u2019s storage during cleanup";
        // Outside use does not fail the cleanup. It becomes an issue on the receipt that says
        // whether retained images lost layers, and the checks below still run.
        if (issue) {
            const auto damaged = damagedRepositories(after, registry, selected);
            if (damaged.empty()) {
                *issue += ". Every image in it was checked, and none lost layers.";
            } else {
                *issue += ", and images pushed then lost layers: ";
                for (std::size_t i = 0; i < damaged.size(); ++i) *issue += (i ? ", " : "") + damaged[i];
                *issue += ". Push them again.";
            }
            receipt.issues.push_back(*issue);
        }
        // Each reviewed repository must have met its fate. A selected one counts as removed when
        // it is absent or has neither tags nor manifests; one that was kept must show exactly the
        // same tags and manifests. Names added before a throw stay on the receipt.
        for (const auto& reviewed : registry.repositories) {
            const auto* now = repositoryNamed(after, reviewed.name);
            if (selected.contains(reviewed.name)) {
                if (now && (!now->tags.empty() || !now->manifests.empty()))
                    throw ContainerStorageError("Removal could not be verified for " + reviewed.name + ".");
                receipt.removedRepositories.push_back(reviewed.name);
            } else if (!now || now->tags != reviewed.tags || now->manifests != reviewed.manifests) {
                throw ContainerStorageError("Retained registry references changed. Inspect " + reviewed.name +
                                            " before continuing.");
            }
        }
    } catch (const std::exception&) {
        // Held rather than thrown, because the helpers and the paused registry have to be dealt
        // with first.
        workError = std::current_exception();  // thrown after the end phase
    }

    // The end phase puts the registry back as far as it safely can; what it
    // cannot do becomes an issue line and leaves the record in the store.
    // It runs even when the caller stopped, bounded by each command's own
    // time-out: a stop must not leave the deletion-enabled temporary
    // registry serving, or the person's registry paused.
    const std::stop_token unstoppable;
    // Two separate permissions. mayStart falls when a helper could not be removed and may still
    // use the volume; mayForget falls when the policy was not put back, so that the record stays
    // for a later restore.
    bool mayStart = true;
    bool mayForget = true;
    // Keeps one failed step from skipping the next: what a body throws becomes an issue line and
    // the end phase goes on.
    auto step = [&receipt](const std::function<void()>& body) {
        try {
            body();
        } catch (const std::exception& error) {
            receipt.issues.push_back(ContainerStorageServicing::describe(error));
        }
    };
    // Helpers go first, since the outcome decides whether the original registry may start on the
    // same volume.
    step([&] {
        try {
            m_access.removeHelper(engine, collector, unstoppable);
        } catch (const std::exception& error) {
            mayStart = false;
            receipt.issues.push_back(
                "The cleanup worker could not be stopped. The original registry is left stopped to protect its "
                "data. " +
                ContainerStorageServicing::describe(error));
        }
    });
    if (temporaryMayExist) {
        step([&] {
            try {
                m_access.removeHelper(engine, temporary, unstoppable);
            } catch (const std::exception& error) {
                mayStart = false;
                receipt.issues.push_back("Temporary registry " + temporary +
                                         " could not be removed. The original registry is left stopped. " +
                                         ContainerStorageServicing::describe(error));
            }
        });
    }
    // Tried even if a helper could not be removed, because the policy does not depend on mayStart.
    // On failure the person is told which value to set.
    if (policyToPutBack) {
        step([&] {
            try {
                m_access.command(engine, {"update", "--restart", policy, id}, kUpdateTimeout, unstoppable);
            } catch (const std::exception&) {
                mayForget = false;
                receipt.issues.push_back(name + "\u2019s restart setting couldn\u2019t be put back to " + policy +
                                         ". Set it in " + engine.rawValue + ".");
            }
        });
    }
    const std::string notRestarted =
        "The original registry could not be restarted. Open " + engine.rawValue + " to restore it.";
    // Settles the registry's run state and the record. A record is dropped only when the registry
    // is as it was or somebody else has taken it over, and the policy is back.
    step([&] {
        // This run stopped nothing, so no start is due and the policy alone decides about the
        // record.
        if (!startedAtBefore) {
            if (mayForget) m_stoppedRegistries.forget(id);
            return;
        }
        RegistryRuntime now;
        try {
            now = m_reader.registryRuntime(engine, id, unstoppable);
        } catch (const std::exception&) {
            // When a helper blocked the start, its own issue line already says that the registry
            // stays stopped, so none is added here.
            if (mayStart) receipt.issues.push_back(notRestarted);
            return;
        }
        // A different start time means that somebody started it after this run's stop, even if it
        // is stopped again now; starting it would override their choice.
        if (now.running || now.startedAt != *startedAtBefore) {
            // Somebody started it meanwhile: left as they have it.
            if (mayForget) m_stoppedRegistries.forget(id);
            return;
        }
        if (!mayStart) return;  // the record stays, with needsStart
        try {
            // Reached only with the registry stopped, its start time unchanged and both helpers
            // gone. A failed start keeps the record, so it can be tried again later.
            m_access.command(engine, {"start", id}, kRunStateTimeout, unstoppable);
        } catch (const std::exception&) {
            receipt.issues.push_back(notRestarted);
            return;
        }
        if (mayForget) m_stoppedRegistries.forget(id);
    });
    // Reported last so that the issues added by the end phase are in the checkpoint too.
    step(checkpoint);
    // The first failure reaches the caller only now, when the receipt is complete.
    if (workError) std::rethrow_exception(workError);
}

// Puts back the policy and run state of a registry that a cleanup left changed. The argument only
// identifies it: the values used come from the stored record, which may have changed since the
// caller read it. A throw at any point leaves the record in place, so the call can be repeated.
void RegistryCleaning::restoreRegistry(const StoppedRegistry& registry, const ContainerEngine& engine,
                                              std::stop_token stop) const {
    // A running cleanup has a record of its own for the registry it paused; restoring that now
    // would start the registry while its volume is being worked on.
    if (m_state.cleaning()) throw ContainerStorageError(ContainerServiceState::kWaitForCleanup);
    std::optional<StoppedRegistry> record;
    for (auto& stored : m_stoppedRegistries.registries()) {
        if (stored.containerID == registry.containerID && stored.engineID == engine.socketLocation) {
            record = std::move(stored);
            break;
        }
    }
    if (!record) return;  // restored or forgotten meanwhile
    // The same socket can be answered by another engine later, where this container ID would mean
    // nothing.
    m_reader.requireDaemon(engine, record->daemonID, stop);
    // A helper that still runs may be writing to the volume, so the registry is not started beside
    // it.
    if (m_access.removeLeftoverHelpers(engine, stop).running >= 1) throw ContainerStorageError(kHelperStillRunning);
    const RegistryRuntime runtime = m_reader.registryRuntime(engine, record->containerID, stop);
    // A policy the engine would not take back unchanged is not sent.
    if (runtime.restartArgument() != record->restartPolicy && isRestorablePolicy(record->restartPolicy))
        m_access.command(engine, {"update", "--restart", record->restartPolicy, record->containerID}, kUpdateTimeout,
                         stop);
    // Starts it only if a cleanup stopped it and nobody has started it since. One that was stopped
    // before the cleanup stays stopped.
    if (record->needsStart && !runtime.running)
        m_access.command(engine, {"start", record->containerID}, kRunStateTimeout, stop);
    // Comes last, since forgetting earlier would lose the policy and the need to start if a
    // command above failed.
    m_stoppedRegistries.forget(record->containerID);
}

}  // namespace dravik
