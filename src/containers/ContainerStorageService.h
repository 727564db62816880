#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "containers/ContainerCommandRunning.h"
#include "containers/ContainerDiskLocation.h"
#include "containers/ContainerEngine.h"
#include "containers/ContainerInstance.h"
#include "containers/ContainerStorageError.h"
#include "containers/ContainerStorageServicing.h"
#include "containers/ContainerStorageSnapshot.h"
#include "containers/LeftoverDiskRemoval.h"
#include "containers/RegistryInventory.h"
#include "containers/StoppedRegistry.h"
#include "core/json/JsonCoding.h"
#include "platform/ContainerEngineHomes.h"

namespace dravik {

class Clock;
class ContainerCleanupPlan;
struct ContainerCleanupReceipt;
class StoppedRegistryStore;

// What an engine's "/info" tells of it: the ID its daemon answers with,
// the host it runs on (host name and kernel release), its storage root and,
// from Podman only, the version of its image builder. All but ID may be
// absent.
struct EngineInfo {
    std::string ID;
    std::optional<std::string> Name;
    std::optional<std::string> KernelVersion;
    std::optional<std::string> DockerRootDir;
    std::optional<std::string> BuildahVersion;
};
void from_json(const Json& j, EngineInfo& info);

// The state of a helper container as the engine prints `.State`.
struct WorkerState {
    bool Running = false;
    std::string Status;
    int ExitCode = 0;
};
void from_json(const Json& j, WorkerState& state);

// An engine's "/system/df" answer: a required key must be there with its
// type, null counts as absent, other keys are ignored, and a size is only
// ever a JSON integer.
struct DiskUsage {
    struct Image {
        std::string Id;
        std::optional<std::vector<std::string>> RepoTags;
        std::optional<std::vector<std::string>> RepoDigests;
        std::int64_t Size = 0;
        std::optional<std::int64_t> SharedSize;
        std::int64_t Containers = 0;
    };
    struct Container {
        std::optional<std::int64_t> SizeRw;
    };
    struct Volume {
        struct Usage {
            std::int64_t Size = 0;
        };
        std::string Name;
        std::optional<std::string> CreatedAt;
        std::optional<std::map<std::string, std::string>> Labels;
        std::optional<Usage> UsageData;
    };
    struct Cache {
        std::int64_t Size = 0;
        std::optional<bool> Shared;
        std::optional<bool> InUse;
    };
    std::optional<std::int64_t> LayersSize;
    std::optional<std::vector<Image>> Images;
    std::optional<std::vector<Container>> Containers;
    std::optional<std::vector<Volume>> Volumes;
    std::optional<std::vector<Cache>> BuildCache;
};
void from_json(const Json& j, DiskUsage::Image& image);
void from_json(const Json& j, DiskUsage::Container& container);
void from_json(const Json& j, DiskUsage::Volume::Usage& usage);
void from_json(const Json& j, DiskUsage::Volume& volume);
void from_json(const Json& j, DiskUsage::Cache& cache);
void from_json(const Json& j, DiskUsage& usage);

// One image of an engine's "/images/json" answer: its ID and references.
struct ImageListEntry {
    std::string Id;
    std::optional<std::vector<std::string>> RepoTags;
    std::optional<std::vector<std::string>> RepoDigests;
};
void from_json(const Json& j, ImageListEntry& entry);

// A container's run state and restart policy, as registry work reads them.
struct RegistryRuntime {
    bool running = false;
    std::string startedAt;
    std::optional<std::string> restartPolicy;
    std::optional<std::int64_t> maximumRetryCount;

    // The policy as the engine's --restart option takes it back.
    std::string restartArgument() const;
};
void from_json(const Json& j, RegistryRuntime& runtime);

// A volume's creation time and labels as the engine prints them again
// before a cleanup; either may be absent or null.
struct VolumeIdentity {
    std::optional<std::string> CreatedAt;
    std::optional<std::map<std::string, std::string>> Labels;
};
void from_json(const Json& j, VolumeIdentity& identity);

// All input and output with container engines: discovery, the Engine API
// over each engine's socket, the docker tool and short-lived helper
// containers. The application makes one (makeDefault) and shares it.
//
// Threads: the blocking operations run on worker threads, never on the
// main thread, any number side by side: one may wait on a child process or
// a sleep while another is answered. One mutex guards the changing state
// (`cleaning`, `ownsOrbStackStart`, `onCheckpoint`); it is never held across
// a child process, a sleep or a callback, except by the two leftover-disk
// calls, which hold it around their Trash moves. `stop` is the caller's
// cancellation: it ends a running child (the runner's "timed out or was
// interrupted" error) and a sleep (CancellationError).
class ContainerStorageService : public ContainerStorageServicing {
public:
    using TrashMover = std::function<std::string(const std::string& path)>;

    struct Tools {
        std::string dockerPath;
        std::optional<std::string> orbctlPath;  // nothing: looked up at each use
        std::optional<std::string> colimaPath;  // nothing: looked up at each use
        std::string curlPath = "/usr/bin/curl";
        // Where orbctl and colima are looked for when not given: the
        // application's PATH first, then the fixed candidates.
        std::string searchPath;
        // Where this computer's own engines live (ContainerEngineHomes.h);
        // nothing: only the known engines and the Docker contexts.
        std::optional<ContainerEngineSettings> engineHomes;
        // curl's limit for one Engine API request, in seconds, and the
        // runner's, which is a little longer.
        double apiMaxTime = 90;
    };

    static constexpr const char* kHelperLabel = "com.tessik.container-helper=true";
    static constexpr const char* kFallbackDocker = "/usr/local/bin/docker";
    static constexpr const char* kHelperTimedOut = "Dravik\u2019s helper timed out. Refresh before trying again.";
    static constexpr const char* kInvalidIdentities = "The engine returned invalid container identities.";
    static constexpr const char* kUnreadableData =
        "The data couldn\u2019t be read because it isn\u2019t in the correct format.";
    static constexpr const char* kMissingData = "The data couldn\u2019t be read because it is missing.";
    // Only a regular "meta.json" up to this size is read.
    static constexpr std::size_t kContextFileLimit = 1 << 20;

    // Non-owning: `stoppedRegistries` and `clock` outlive the service. An
    // empty `trash` gives the default Trash mover.
    ContainerStorageService(std::shared_ptr<ContainerCommandRunning> runner, std::string home, Tools tools,
                            TrashMover trash, StoppedRegistryStore& stoppedRegistries, Clock& clock);

    // The application's service: the local runner, the person's home, the
    // docker tool on the application's PATH or at a known place, the system
    // clock and the application's one stopped-registry store.
    static std::shared_ptr<ContainerStorageService> makeDefault(StoppedRegistryStore& stoppedRegistries);
    // The docker tool makeDefault picks: on `searchPath` first, then the
    // known places, else kFallbackDocker.
    static std::string defaultDockerPath(const std::string& searchPath);

    // The engine's socket: an absolute location unchanged, any other inside home.
    std::string socketPath(const ContainerEngine& engine) const;
    // orbctl and colima as given, else the first executable candidate.
    std::optional<std::string> orbctl() const;
    std::optional<std::string> colima() const;

    // The four known engines, then this computer's own engines where they
    // are present, then each Docker context on a local socket; one engine
    // per socket, the first that names it (two paths to one socket, by a
    // link or the same file, are one socket). A later place of an engine's
    // socket adds its disk images to that engine. Never fails.
    std::vector<ContainerEngine> discoverEngines(std::stop_token stop = {});
    // Whether something listens on the engine's socket. Never fails.
    bool acceptsConnections(const ContainerEngine& engine, std::stop_token stop = {});
    // What a connect to the engine's socket finds. Never fails.
    UnixSocketState socketState(const ContainerEngine& engine, std::stop_token stop = {}) override;
    // Whether the engine is installed on this computer as its place says
    // (ContainerEngineHome::installedWhen), or the person named its socket in
    // DOCKER_HOST. Never fails.
    bool hasInstallation(const ContainerEngine& engine, std::stop_token stop = {}) override;
    // Colima's default profile, whose own tool reaches its machine: at the
    // Mac's place, or where Colima keeps it on this computer.
    bool isColimaDefault(const ContainerEngine& engine) const;
    // The same socket, however it is reached: the device and inode of an
    // existing socket, else its path with links resolved.
    static std::string socketIdentity(const std::string& path);

    // The engine's disk image files that exist as regular files, each file
    // once, largest allocation first. Never fails.
    std::vector<ContainerDiskLocation> allocatedLocations(const ContainerEngine& engine, std::stop_token stop = {});
    // Their sum; nothing when no disk image file exists.
    std::optional<std::int64_t> allocatedBytes(const ContainerEngine& engine, std::stop_token stop = {}) override;

    // --- Engine access for the service's operations ---

    // One GET of the Engine API through curl, its JSON answer decoded as
    // T (a json::DecodeError when it does not decode).
    template <class T>
    T api(const ContainerEngine& engine, const std::string& path, std::stop_token stop) {
        const std::string text = apiText(engine, path, std::move(stop));
        T value{};
        json::decode(json::parse(text), value);
        return value;
    }
    // The answer of a successful GET as text; apiError's error otherwise.
    std::string apiText(const ContainerEngine& engine, const std::string& path, std::stop_token stop);
    // The error for a failed API call.
    static ContainerStorageError apiError(const ContainerEngine& engine, const ContainerCommandResult& result);
    // Runs docker against the engine's socket; the trimmed output, or the
    // end of it as the error on a nonzero exit.
    std::string command(const ContainerEngine& engine, const std::vector<std::string>& arguments, double timeout,
                        std::stop_token stop);

    // --- Containers and helper containers ---

    // Full container IDs of a listing, in order.
    std::vector<std::string> containerIDs(const ContainerEngine& engine, const std::vector<std::string>& arguments,
                                          std::stop_token stop);
    // Every container with its details, in listing order.
    std::vector<ContainerInstance> instances(const ContainerEngine& engine, std::stop_token stop);
    // The same for the containers of a listing just made (kAllContainers).
    std::vector<ContainerInstance> instancesOf(const ContainerEngine& engine, std::vector<std::string> ids,
                                               std::stop_token stop);
    static inline const std::vector<std::string> kAllContainers{"container", "ls", "--all", "--quiet", "--no-trunc"};
    // One line of JSON per container, its keys those of ContainerInstance.
    static constexpr const char* kDetailsTemplate =
        "{\"id\":{{json .Id}},\"name\":{{json .Name}},\"imageID\":{{json .Image}},"
        "\"imageName\":{{json .Config.Image}},\"running\":{{json .State.Running}},"
        "\"paused\":{{json .State.Paused}},\"mounts\":{{json .Mounts}},"
        "\"logType\":{{json .HostConfig.LogConfig.Type}},"
        "\"logOptions\":{{if .HostConfig.LogConfig.Config}}{{json .HostConfig.LogConfig.Config}}{{else}}{}{{end}}}";
    // Up to this many containers are inspected with the docker tool; more
    // through the Engine API in one curl (inspectThroughApi).
    static constexpr std::size_t kInspectChunk = 32;
    // The details of `ids` from the Engine API, shaped as the details
    // template shapes them; nothing when an answer failed or did not read.
    std::optional<std::vector<ContainerInstance>> inspectThroughApi(const ContainerEngine& engine,
                                                                    const std::vector<std::string>& ids,
                                                                    std::stop_token stop);
    struct LeftoverSweep {
        int removed = 0;
        int running = 0;
        bool operator==(const LeftoverSweep&) const = default;
    };
    // Removes stopped helpers left by an interrupted run; counts running ones.
    LeftoverSweep removeLeftoverHelpers(const ContainerEngine& engine, std::stop_token stop);
    static std::string removedLeftoversNote(int count, const ContainerEngine& engine);
    // Removes the helper of that name, running or not, when it exists.
    void removeHelper(const ContainerEngine& engine, const std::string& name, std::stop_token stop);
    // Creates, starts and waits for a helper, then removes it on every path;
    // its log output on exit status 0.
    std::string worker(const ContainerEngine& engine, const std::string& name,
                       const std::vector<std::string>& arguments, double timeout, const std::string& failure,
                       std::stop_token stop);

    // --- Reading an engine ---

    static constexpr const char* kWaitForCleanup = "Wait for container cleanup to finish.";
    static constexpr const char* kNoStableIdentity = "The local engine has no stable identity.";
    static constexpr const char* kUnsupportedRegistry = "This registry storage layout is not supported for cleanup.";
    static constexpr const char* kNoRegistryLayout = "The registry has no readable standard storage layout.";

    // The identity a cleanup checks before each step, so that another engine
    // behind the same socket is caught: Docker's daemon ID, which stays with
    // its data. Podman answers a new ID at every request, so its identity
    // is made of what stays: its socket, its storage root and, when it
    // runs on this computer's own kernel, this boot. Throws
    // kNoStableIdentity when the answer has none.
    std::string daemonIdentity(const ContainerEngine& engine, const EngineInfo& info, std::stop_token stop);
    // A df answer's images, one record per image with every reference
    // listed for it, each ID with its "sha256:".
    static std::vector<DiskUsage::Image> imagesOf(const DiskUsage& usage);
    // The snapshot's images: from the df answer, their references from
    // Podman's image list where Podman answers.
    std::vector<ContainerImage> readImages(const ContainerEngine& engine, const EngineInfo& info,
                                           const DiskUsage& usage, std::stop_token stop);
    // Whether the answer comes from Podman's Docker-compatible service.
    static bool isPodman(const EngineInfo& info) { return info.BuildahVersion.has_value(); }

    // The engine's whole storage, read afresh; refused while a cleanup runs.
    ContainerStorageSnapshot analyze(const ContainerEngine& engine, std::stop_token stop);
    // The same without the cleanup check (the model checks `cleaning` itself).
    ContainerStorageSnapshot readSnapshot(const ContainerEngine& engine, std::stop_token stop);
    // Bytes in use inside OrbStack's or Colima's Linux disk; nothing when
    // they cannot be read. Never fail.
    std::optional<std::int64_t> usedInsideOrbStack(std::stop_token stop);
    std::optional<std::int64_t> usedInsideColima(std::stop_token stop);
    // The used bytes of OrbStack's df line (its second line), if any.
    static std::optional<std::int64_t> orbStackUsedBytes(const std::string& df);
    // The used bytes of df rows whose mount point is in `mounts`, each file
    // system once; nothing when the total is not above 0.
    static std::optional<std::int64_t> usedBytes(const std::string& df, const std::set<std::string>& mounts);

    // What a registry volume holds, read by a read-only helper container.
    RegistryInventory registryInventory(const ContainerEngine& engine, const ContainerInstance& container,
                                        const std::string& volume, std::stop_token stop);
    // The run state and restart policy of one container.
    RegistryRuntime registryRuntime(const ContainerEngine& engine, const std::string& id, std::stop_token stop);
    // The stored stopped registries of this engine and daemon that are not
    // back as they were; forgets those that are, or whose container is
    // gone. Never fails.
    std::vector<StoppedRegistry> unrestoredRegistries(const ContainerEngine& engine, const std::string& daemonID,
                                                      const std::vector<ContainerInstance>& containers,
                                                      std::stop_token stop);

    // --- Changing state ---

    bool cleaning(std::stop_token stop = {}) const;
    bool ownsOrbStackStart(std::stop_token stop = {}) const;

    // The one sentence shown for a failure of the service: an own error's
    // message, a fixed sentence for data that does not decode, the runner's
    // interruption sentence for a stop, else the system's description.
    static std::string describe(const std::exception& error);

    // The first `count` user-perceived characters of UTF-8 text, and the last.
    static std::string firstCharacters(const std::string& text, std::size_t count);
    static std::string lastCharacters(const std::string& text, std::size_t count);


    // --- Starting and stopping OrbStack ---

    static constexpr const char* kWaitBeforeStart = "Wait for cleanup to finish.";
    static constexpr const char* kNoOrbctlToStart =
        "OrbStack\u2019s command-line tool wasn\u2019t found. Start OrbStack in its app instead.";
    static constexpr const char* kNoOrbctlToStop =
        "OrbStack\u2019s command-line tool wasn\u2019t found. Quit OrbStack in its app instead.";
    static constexpr const char* kOrbStackChangingState =
        "OrbStack is changing state. Check its app before starting it here.";
    static constexpr const char* kSelectionNotSaved =
        "The current Docker selection could not be saved. Start OrbStack in its app instead.";
    static constexpr const char* kOrbStackNotStopped = "OrbStack could not be stopped. Check its app.";

    // Starts OrbStack with orbctl when it is cleanly stopped and puts the
    // docker tool's current context back afterwards; returns at once when
    // it runs. Throws ContainerStorageError, the runner's or the engine's
    // error; from the start on, `ownsOrbStackStart` stays true whatever
    // follows, and the context is put back before anything is thrown.
    void startOrbStack(std::stop_token stop = {}) override;
    // Stops OrbStack when this service started it; does nothing otherwise.
    // Throws; a failed stop leaves `ownsOrbStackStart` true.
    void stopOrbStack(std::stop_token stop = {}) override;

    // --- Disk images an uninstalled engine left behind ---

    static constexpr const char* kTrashNotConfirmed = "The system did not confirm the move to Trash.";

    // The engine's disk image files with their identities, for review.
    // Throws ContainerStorageError when the engine answers on its socket or
    // has no disk image left.
    LeftoverDiskRemoval leftoverDisks(const ContainerEngine& engine, std::stop_token stop = {}) override;
    // Moves the reviewed files to the Trash, one after another, each only
    // while it is still the reviewed file. Never fails: what was kept or
    // not confirmed becomes an issue line. Both calls hold the service's
    // mutex throughout (the Trash mover included), so no other call that
    // takes it interleaves.
    LeftoverDiskOutcome trashLeftoverDisks(const LeftoverDiskRemoval& removal, std::stop_token stop = {}) override;
    // The mover used when none is given: the person's Trash (EngineTrash.h);
    // an unconfirmed move throws kTrashNotConfirmed.
    static TrashMover defaultTrashMover(std::string home);

    // The two flags as the container model asks for them.
    bool cleaning(std::stop_token stop) override { return std::as_const(*this).cleaning(stop); }
    bool ownsOrbStackStart(std::stop_token stop) override { return std::as_const(*this).ownsOrbStackStart(stop); }
    // --- A reviewed cleanup: re-checks, volume deletion, empty space, the run ---

    static constexpr const char* kVolumeIdentityTemplate = "{\"CreatedAt\":{{json .CreatedAt}},\"Labels\":{{json .Labels}}}";
    static constexpr const char* kTrimImage = "alpine:3.20";
    static constexpr const char* kColimaSocket = ".colima/default/docker.sock";
    static constexpr const char* kAnotherCleanup = "Another container cleanup is already running.";
    static constexpr const char* kPlanExpired = "The plan expired. Analyze again.";
    static constexpr const char* kRegistryReplaced =
        "A selected registry was replaced or its volume changed. Analyze again.";
    static constexpr const char* kRegistryChanged =
        "The registry changed since analysis. Refresh and review the new versions.";
    static constexpr const char* kNoColimaTool = "Colima\u2019s command-line tool wasn\u2019t found.";

    // Whether the engine's volume still has the reviewed creation time and
    // labels; throws when the engine cannot be asked or the answer does not
    // decode.
    bool isReviewed(const ContainerEngine& engine, const ContainerVolume& volume, std::stop_token stop);
    // Returns when `volume` may still go: a passable name, the reviewed
    // identity, the same users as at review (`reviewed`) among `current`, and
    // none started since. Throws the first failed test; changes nothing.
    void checkVolume(const ContainerEngine& engine, const ContainerVolume& volume,
                     const std::vector<ContainerInstance>& reviewed, const std::vector<ContainerInstance>& current,
                     std::stop_token stop);
    // The error for a registry volume that `others` (at least one) also mount.
    static ContainerStorageError sharedVolumeError(const std::vector<ContainerInstance>& others,
                                                   const ContainerEngine& engine);
    // Stops and removes the plan's volume containers, then removes its
    // volumes, each after a last check. Every refusal is an issue line of
    // `receipt`, every removal a checkpoint; never throws.
    void deleteVolumes(const ContainerEngine& engine, const ContainerCleanupPlan& plan,
                       ContainerCleanupReceipt& receipt, std::stop_token stop);
    // The image's current tags without the "<none>:<none>" placeholder; throws.
    std::set<std::string> imageTags(const ContainerEngine& engine, const std::string& imageID, std::stop_token stop);
    // An image as the engine holds it now: its ID and every reference.
    struct ImageReferences {
        std::string id;
        std::set<std::string> tags;     // without "<none>:<none>"
        std::set<std::string> digests;  // repository@digest references
    };
    static constexpr const char* kImageReferencesTemplate =
        "{\"Id\":{{json .Id}},\"RepoTags\":{{json .RepoTags}},\"RepoDigests\":{{json .RepoDigests}}}";
    // The image an ID or reference names, with its references; throws.
    ImageReferences imageReferences(const ContainerEngine& engine, const std::string& reference, std::stop_token stop);
    // Removes a reviewed unused image with every reference the review
    // showed; nothing when it is gone, else why it stays (with the names it
    // took along given back where they can be).
    std::optional<std::string> removeImage(const ContainerEngine& engine, const ContainerImage& image,
                                           std::stop_token stop);
    // Whether the engine's socket still answers.
    bool isReachable(const ContainerEngine& engine);
    // A receipt's reason when the engine no longer answers.
    static std::string unreachable(const ContainerEngine& engine);
    // A failed step's reason: the error's, or unreachable when the engine
    // no longer answers.
    std::string failureReason(const ContainerEngine& engine, const std::exception& error);
    static std::set<std::string> realTags(const std::vector<std::string>& tags);
    // Whether the engine keeps its data on this computer's own file system,
    // as a native dockerd does: it has no disk image here and runs under this
    // computer's host name and kernel. Its deleted data is freed at once, so
    // nothing is trimmed there.
    bool storesOnThisComputer(const ContainerEngine& engine, const EngineInfo& info, std::stop_token stop);
    // Gives the engine's freed blocks back to its disk image: Colima's own
    // tool on Colima's default socket, a privileged helper elsewhere. Throws.
    void trim(const ContainerEngine& engine, std::stop_token stop);
    void trimColima(std::stop_token stop);
    // Carries out one reviewed plan on its engine and returns what it did;
    // never throws. `progress` and `checkpoint` run on the calling thread
    // and the run goes on only after each returns; `checkpoint` gets a copy
    // of the receipt after every confirmed change. One run at a time per
    // service: a second call gets a one-line receipt.
    ContainerCleanupReceipt cleanup(const ContainerCleanupPlan& plan, const ProgressCallback& progress,
                                    const CheckpointCallback& checkpoint, std::stop_token stop = {}) override;
    // --- Registry garbage collection and restore ---

    static constexpr const char* kEngineChanged = "The engine changed. Analyze again before cleanup.";
    static constexpr const char* kRegistryDisappeared = "The registry disappeared.";
    static constexpr const char* kRegistryChangedWhilePaused = "The registry changed while being paused. Analyze again.";
    static constexpr const char* kTemporaryRegistryNotLocal = "The temporary registry is not restricted to this computer.";
    static constexpr const char* kTemporaryRegistryNotReady = "The temporary registry did not become ready.";
    static constexpr const char* kInvalidRepositoryIdentity = "Invalid repository identity.";
    static constexpr const char* kInvalidManifestIdentity = "Invalid manifest identity.";
    static constexpr const char* kVolumeStillWritten =
        "A container is still writing to this registry volume. Garbage collection was not run.";
    static constexpr const char* kHelperStillRunning =
        "A Dravik helper from an interrupted cleanup is still running. Wait for it to finish, then start the registry.";
    static constexpr int kReadinessAttempts = 20;
    static constexpr double kReadinessPause = 0.25;

    // Deletes the selected repositories of a reviewed registry: pauses the
    // registry, deletes their manifests through a temporary registry on a
    // loopback port, collects the freed blobs in a helper, verifies the
    // result and puts the registry back as it was. Counts each confirmed
    // deletion in `receipt` and reports it through the checkpoint callback.
    // Before any change a failure is thrown at once; after it the registry
    // is put back first, problems doing so become issue lines, and the
    // error that ended the work is thrown last. The paused registry is kept
    // in the stopped-registry store until it is back.
    void cleanRegistry(const ContainerEngine& engine, const std::string& daemonID, const RegistryInventory& registry,
                       const std::set<std::string>& selected, ContainerCleanupReceipt& receipt, std::stop_token stop);
    // One request to a temporary registry at `address` ("127.0.0.1:port");
    // curl's whole output when it answered 202 (DELETE) or 200 (others).
    std::string registryHTTP(const std::string& address, const std::string& path, const std::string& method,
                             std::stop_token stop);
    // The kept repositories of `after` that lack a layer or manifest they
    // did not lack at review, sorted by name.
    static std::vector<std::string> damagedRepositories(const RegistryInventory& after,
                                                        const RegistryInventory& reviewed,
                                                        const std::set<std::string>& selected);
    // Gives a registry that a cleanup left stopped its stored restart policy
    // and running state back, then forgets its record. The record is read
    // from the store (by container ID and the engine's socket location);
    // without one nothing happens. Refused while a cleanup runs.
    void restoreRegistry(const StoppedRegistry& registry, const ContainerEngine& engine, std::stop_token stop) override;
    // Whether the engine's --restart option takes the policy back unchanged:
    // ^(no|always|unless-stopped|on-failure(:[0-9]{1,6})?)$
    static bool isRestorablePolicy(std::string_view policy);

private:
    // curl's arguments for the engine's socket, before the address: `fail`
    // is "--fail-with-body" or "--fail".
    std::vector<std::string> curlArguments(const ContainerEngine& engine, const std::string& fail) const;
    std::optional<std::string> lookUp(const std::optional<std::string>& given,
                                      const std::vector<std::string>& candidates, const char* name) const;
    WorkerState workerState(const ContainerEngine& engine, const std::string& name, std::stop_token stop);
    // "<device>:<inode>" in decimal of a regular file, links not followed;
    // nothing for anything else.
    static std::optional<std::string> fileIdentity(const std::string& path);
    // The running cleanup's checkpoint, read under the mutex and called
    // outside it; nothing outside a run.
    void reportCheckpoint(const ContainerCleanupReceipt& receipt);
    // Throws kEngineChanged when the engine's daemon is no longer
    // `daemonID`; its answer otherwise.
    EngineInfo requireDaemon(const ContainerEngine& engine, const std::string& daemonID, std::stop_token stop);
    void runCleanup(const ContainerCleanupPlan& plan, const ProgressCallback& progress,
                    const CheckpointCallback& checkpoint, ContainerCleanupReceipt& receipt, std::stop_token stop);

    const std::shared_ptr<ContainerCommandRunning> m_runner;
    const std::string m_home;
    const Tools m_tools;
    const TrashMover m_trash;
    StoppedRegistryStore& m_stoppedRegistries;
    Clock& m_clock;

    mutable std::mutex m_mutex;
    bool m_cleaning = false;
    bool m_ownsOrbStackStart = false;
    CheckpointCallback m_onCheckpoint;

    // Lets the tests set `cleaning` and `onCheckpoint` as a cleanup run does.
    friend struct ContainerStorageServiceTesting;
};

}  // namespace dravik
