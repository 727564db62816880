#pragma once

#include <cstddef>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "containers/ContainerCommandRunning.h"
#include "containers/ContainerEngine.h"
#include "containers/ContainerEngineAnswers.h"
#include "containers/ContainerInstance.h"
#include "containers/ContainerStorageError.h"
#include "core/json/JsonCoding.h"

namespace dravik {

class ContainerEngineDiscovery;
struct ContainerServiceEnvironment;

// Talking to one engine: a GET of its Engine API through curl, the docker
// tool against its socket, its container listings and details, and
// short-lived helper containers that are created, waited for and removed
// again on every path.
//
// Threads: any worker thread, never the main thread, any number of calls
// side by side; it holds no state that changes. Every call blocks on a
// child process (and a helper's wait on the clock's sleeps); `stop` ends a
// running child (the runner's "timed out or was interrupted" error) and a
// sleep (CancellationError).
class ContainerEngineAccess {
public:
    static constexpr const char* kHelperLabel = "com.tessik.container-helper=true";
    static constexpr const char* kHelperTimedOut = "Dravik\u2019s helper timed out. Refresh before trying again.";
    static constexpr const char* kInvalidIdentities = "The engine returned invalid container identities.";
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

    ContainerEngineAccess(const ContainerServiceEnvironment& environment, const ContainerEngineDiscovery& discovery)
        : m_env(environment), m_discovery(discovery) {}

    // One GET of the Engine API through curl, its JSON answer decoded as
    // T (a json::DecodeError when it does not decode).
    template <class T>
    T api(const ContainerEngine& engine, const std::string& path, std::stop_token stop) const {
        const std::string text = apiText(engine, path, std::move(stop));
        T value{};
        json::decode(json::parse(text), value);
        return value;
    }
    // The answer of a successful GET as text; apiError's error otherwise.
    std::string apiText(const ContainerEngine& engine, const std::string& path, std::stop_token stop) const;
    // The error for a failed API call.
    static ContainerStorageError apiError(const ContainerEngine& engine, const ContainerCommandResult& result);
    // Runs docker against the engine's socket; the trimmed output, or the
    // end of it as the error on a nonzero exit.
    std::string command(const ContainerEngine& engine, const std::vector<std::string>& arguments, double timeout,
                        std::stop_token stop) const;

    // Full container IDs of a listing, in order.
    std::vector<std::string> containerIDs(const ContainerEngine& engine, const std::vector<std::string>& arguments,
                                          std::stop_token stop) const;
    // Every container with its details, in listing order.
    std::vector<ContainerInstance> instances(const ContainerEngine& engine, std::stop_token stop) const;
    // The same for the containers of a listing just made (kAllContainers).
    std::vector<ContainerInstance> instancesOf(const ContainerEngine& engine, std::vector<std::string> ids,
                                               std::stop_token stop) const;
    // The details of `ids` from the Engine API, shaped as the details
    // template shapes them; nothing when an answer failed or did not read.
    std::optional<std::vector<ContainerInstance>> inspectThroughApi(const ContainerEngine& engine,
                                                                    const std::vector<std::string>& ids,
                                                                    std::stop_token stop) const;

    struct LeftoverSweep {
        int removed = 0;
        int running = 0;
        bool operator==(const LeftoverSweep&) const = default;
    };
    // Removes stopped helpers left by an interrupted run; counts running ones.
    LeftoverSweep removeLeftoverHelpers(const ContainerEngine& engine, std::stop_token stop) const;
    static std::string removedLeftoversNote(int count, const ContainerEngine& engine);
    // Removes the helper of that name, running or not, when it exists.
    void removeHelper(const ContainerEngine& engine, const std::string& name, std::stop_token stop) const;
    // Creates, starts and waits for a helper, then removes it on every path;
    // its log output on exit status 0.
    std::string worker(const ContainerEngine& engine, const std::string& name,
                       const std::vector<std::string>& arguments, double timeout, const std::string& failure,
                       std::stop_token stop) const;

    // The first `count` user-perceived characters of UTF-8 text, and the last.
    static std::string firstCharacters(const std::string& text, std::size_t count);
    static std::string lastCharacters(const std::string& text, std::size_t count);

private:
    // curl's arguments for the engine's socket, before the address: `fail`
    // is "--fail-with-body" or "--fail".
    std::vector<std::string> curlArguments(const ContainerEngine& engine, const std::string& fail) const;
    WorkerState workerState(const ContainerEngine& engine, const std::string& name, std::stop_token stop) const;

    const ContainerServiceEnvironment& m_env;
    const ContainerEngineDiscovery& m_discovery;
};

}  // namespace dravik
