#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "containers/ContainerCommandRunning.h"
#include "containers/ContainerDiskLocation.h"
#include "containers/ContainerEngine.h"
#include "containers/ContainerInstance.h"
#include "containers/ContainerStorageError.h"
#include "core/json/JsonCoding.h"

namespace dravik {

class Clock;
struct ContainerCleanupReceipt;
class StoppedRegistryStore;

// The daemon identity an engine's "/info" answers with.
struct EngineInfo {
    std::string ID;
};
void from_json(const Json& j, EngineInfo& info);

// The state of a helper container as the engine prints `.State`.
struct WorkerState {
    bool Running = false;
    std::string Status;
    int ExitCode = 0;
};
void from_json(const Json& j, WorkerState& state);

// All input and output with container engines: discovery, the Engine API
// over each engine's socket, the docker tool and short-lived helper
// containers. The application makes one (makeDefault) and shares it.
//
// Threads: the blocking operations run on worker threads, never on the
// main thread, any number side by side: one may wait on a child process or
// a sleep while another is answered. One mutex guards the changing state
// (`cleaning`, `ownsOrbStackStart`, `onCheckpoint`); it is never held across
// a child process, a sleep or a callback. `stop` is the caller's
// cancellation: it ends a running child (the runner's "timed out or was
// interrupted" error) and a sleep (CancellationError).
class ContainerStorageService {
public:
    using TrashMover = std::function<std::string(const std::string& path)>;
    using CheckpointCallback = std::function<void(const ContainerCleanupReceipt&)>;

    struct Tools {
        std::string dockerPath;
        std::optional<std::string> orbctlPath;  // nothing: looked up at each use
        std::optional<std::string> colimaPath;  // nothing: looked up at each use
        std::string curlPath = "/usr/bin/curl";
        // Where orbctl and colima are looked for when not given: the
        // application's PATH first, then the fixed candidates.
        std::string searchPath;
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
    // empty `trash` leaves the Trash mover to whoever adds the leftover-disk
    // operations.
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

    // The four known engines, then each Docker context on a local socket
    // that no earlier engine uses. Never fails.
    std::vector<ContainerEngine> discoverEngines(std::stop_token stop = {});
    // Whether something listens on the engine's socket. Never fails.
    bool acceptsConnections(const ContainerEngine& engine, std::stop_token stop = {});

    // The engine's disk image files that exist as regular files, each file
    // once, largest allocation first. Never fails.
    std::vector<ContainerDiskLocation> allocatedLocations(const ContainerEngine& engine, std::stop_token stop = {});
    // Their sum; nothing when no disk image file exists.
    std::optional<std::int64_t> allocatedBytes(const ContainerEngine& engine, std::stop_token stop = {});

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

private:
    std::optional<std::string> lookUp(const std::optional<std::string>& given,
                                      const std::vector<std::string>& candidates, const char* name) const;
    WorkerState workerState(const ContainerEngine& engine, const std::string& name, std::stop_token stop);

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
};

}  // namespace dravik
