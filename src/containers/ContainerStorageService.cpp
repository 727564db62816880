#include "containers/ContainerStorageService.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "cleanup/ErrorDescription.h"
#include "containers/LocalContainerCommandRunner.h"
#include "core/FinderOrder.h"
#include "core/TextRules.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/UnixSocketProbe.h"

namespace dravik {
namespace {

constexpr double kListingTimeout = 90;
constexpr double kRemoveTimeout = 30;
constexpr double kStateTimeout = 60;
constexpr double kApiTimeout = 95;
constexpr double kWorkerPoll = 0.25;
constexpr std::size_t kEngineMessageCharacters = 400;
constexpr std::size_t kFailureCharacters = 1200;

// One line of JSON per container, its keys those of ContainerInstance.
constexpr const char* kDetailsTemplate =
    "{\"id\":{{json .Id}},\"name\":{{json .Name}},\"imageID\":{{json .Image}},"
    "\"imageName\":{{json .Config.Image}},\"running\":{{json .State.Running}},"
    "\"paused\":{{json .State.Paused}},\"mounts\":{{json .Mounts}},"
    "\"logType\":{{json .HostConfig.LogConfig.Type}},"
    "\"logOptions\":{{if .HostConfig.LogConfig.Config}}{{json .HostConfig.LogConfig.Config}}{{else}}{}{{end}}}";

bool isExecutableFile(const std::string& path) {
    const auto status = statFollow(path);
    return status && status->type == FileType::regular && isAccessible(path, {.execute = true});
}

std::string inside(const std::string& folder, const std::string& component) {
    if (!folder.empty() && folder.back() == '/') return folder + component;
    return folder + "/" + component;
}

// The non-empty parts of `text` between line feeds.
std::vector<std::string> nonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool isFullContainerID(const std::string& line) {
    return line.size() == 64 &&
           std::all_of(line.begin(), line.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// Helper names go into a name filter's regular expression unescaped.
void requireHelperName(const std::string& name) {
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    if (!plain) throw std::invalid_argument("a helper container name of lower-case letters, digits and '-' only");
}

std::uint64_t deadlineAfter(std::uint64_t start, double seconds) {
    if (!(seconds > 0)) return start;
    const double ns = seconds * 1e9;
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - start;
    if (ns >= static_cast<double>(room)) return std::numeric_limits<std::uint64_t>::max();
    return start + static_cast<std::uint64_t>(ns);
}

// The boundaries of the user-perceived characters of `text`, first to last.
std::vector<int32_t> characterBoundaries(const icu::UnicodeString& text) {
    std::vector<int32_t> bounds;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !clusters) {
        // Without break rules, code points stand in for characters.
        for (int32_t at = 0; at < text.length(); at = text.moveIndex32(at, 1)) bounds.push_back(at);
        bounds.push_back(text.length());
        return bounds;
    }
    clusters->setText(text);
    for (int32_t at = clusters->first(); at != icu::BreakIterator::DONE; at = clusters->next()) bounds.push_back(at);
    return bounds;
}

icu::UnicodeString unicodeOf(const std::string& text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

}  // namespace

void from_json(const Json& j, EngineInfo& info) {
    json::ObjectReader(j).required("ID", info.ID);
}

void from_json(const Json& j, WorkerState& state) {
    json::ObjectReader r(j);
    r.required("Running", state.Running);
    r.required("Status", state.Status);
    r.required("ExitCode", state.ExitCode);
}

ContainerStorageService::ContainerStorageService(std::shared_ptr<ContainerCommandRunning> runner, std::string home,
                                                 Tools tools, TrashMover trash,
                                                 StoppedRegistryStore& stoppedRegistries, Clock& clock)
    : m_runner(std::move(runner)),
      m_home(std::move(home)),
      m_tools(std::move(tools)),
      m_trash(std::move(trash)),
      m_stoppedRegistries(stoppedRegistries),
      m_clock(clock) {}

std::string ContainerStorageService::defaultDockerPath(const std::string& searchPath) {
    if (auto found = findExecutable("docker", searchPath)) return *found;
    for (const char* candidate : {"/usr/local/bin/docker", "/opt/homebrew/bin/docker",
                                  "/Applications/Docker.app/Contents/Resources/bin/docker",
                                  "/Applications/OrbStack.app/Contents/MacOS/xbin/docker"}) {
        if (isExecutableFile(candidate)) return candidate;
    }
    return kFallbackDocker;
}

std::shared_ptr<ContainerStorageService> ContainerStorageService::makeDefault(StoppedRegistryStore& stoppedRegistries) {
    const char* path = std::getenv("PATH");
    Tools tools;
    tools.searchPath = path ? path : "";
    tools.dockerPath = defaultDockerPath(tools.searchPath);
    // No Trash mover yet: the leftover-disk operations that use it bring it.
    return std::make_shared<ContainerStorageService>(std::make_shared<LocalContainerCommandRunner>(), Paths::home(),
                                                     std::move(tools), TrashMover{}, stoppedRegistries,
                                                     Clock::system());
}

std::string ContainerStorageService::socketPath(const ContainerEngine& engine) const {
    const std::string& location = engine.socketLocation;
    if (!location.empty() && location.front() == '/') return location;
    return inside(m_home, location);
}

std::optional<std::string> ContainerStorageService::lookUp(const std::optional<std::string>& given,
                                                           const std::vector<std::string>& candidates,
                                                           const char* name) const {
    if (given) return given;
    if (auto found = findExecutable(name, m_tools.searchPath)) return found;
    for (const auto& candidate : candidates) {
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> ContainerStorageService::orbctl() const {
    return lookUp(m_tools.orbctlPath,
                  {"/usr/local/bin/orbctl", inside(m_home, ".orbstack/bin/orbctl"),
                   "/Applications/OrbStack.app/Contents/MacOS/bin/orbctl",
                   inside(m_home, "Applications/OrbStack.app/Contents/MacOS/bin/orbctl")},
                  "orbctl");
}

std::optional<std::string> ContainerStorageService::colima() const {
    return lookUp(m_tools.colimaPath, {"/opt/homebrew/bin/colima", "/usr/local/bin/colima"}, "colima");
}

std::vector<ContainerEngine> ContainerStorageService::discoverEngines(std::stop_token) {
    std::vector<ContainerEngine> engines = ContainerEngine::allCases();
    std::set<std::string> sockets;
    for (const auto& engine : engines) sockets.insert(socketPath(engine));

    const auto listing = listDirectoryContents(inside(m_home, ".docker/contexts/meta"));
    if (!listing) return engines;
    for (const auto& entry : *listing) {
        // Only a regular file, read without blocking and within the limit:
        // a FIFO or a huge file must not hold discovery up.
        bool truncated = false;
        const auto bytes = readRegularFile(inside(inside(m_home, ".docker/contexts/meta"), entry.name) + "/meta.json",
                                           kContextFileLimit, &truncated);
        if (!bytes || truncated) continue;
        Json meta;
        try {
            meta = json::parse(*bytes);
        } catch (const json::DecodeError&) {
            continue;
        }
        if (!meta.is_object()) continue;
        const auto name = meta.find("Name");
        if (name == meta.end() || !name->is_string()) continue;
        const auto endpoints = meta.find("Endpoints");
        if (endpoints == meta.end() || !endpoints->is_object()) continue;
        const auto docker = endpoints->find("docker");
        if (docker == endpoints->end() || !docker->is_object()) continue;
        const auto host = docker->find("Host");
        if (host == docker->end() || !host->is_string()) continue;
        const auto& text = host->get_ref<const std::string&>();
        if (!text.starts_with("unix:///")) continue;
        // A NUL would cut the path short and name another socket.
        if (text.find('\n') != std::string::npos || text.find('\0') != std::string::npos) continue;
        std::string socket = text.substr(7);
        if (!sockets.insert(socket).second) continue;
        engines.push_back(ContainerEngine{name->get<std::string>(), std::move(socket), {}});
    }
    return engines;
}

bool ContainerStorageService::acceptsConnections(const ContainerEngine& engine, std::stop_token) {
    return unixSocketAcceptsConnections(socketPath(engine));
}

std::vector<ContainerDiskLocation> ContainerStorageService::allocatedLocations(const ContainerEngine& engine,
                                                                               std::stop_token) {
    std::vector<ContainerDiskLocation> locations;
    std::set<std::pair<std::uint64_t, std::uint64_t>> identities;
    for (const auto& file : engine.diskFiles(m_home)) {
        const auto status = statNoFollow(file);
        if (!status || status->type != FileType::regular) continue;
        if (!identities.insert({status->device, status->inode}).second) continue;
        locations.push_back(ContainerDiskLocation{file, status->allocatedSize});
    }
    std::stable_sort(locations.begin(), locations.end(), [](const auto& a, const auto& b) {
        if (a.allocatedBytes != b.allocatedBytes) return a.allocatedBytes > b.allocatedBytes;
        return localizedStandardLess(a.path, b.path);
    });
    return locations;
}

std::optional<std::int64_t> ContainerStorageService::allocatedBytes(const ContainerEngine& engine,
                                                                    std::stop_token stop) {
    const auto locations = allocatedLocations(engine, std::move(stop));
    if (locations.empty()) return std::nullopt;
    std::int64_t total = 0;
    for (const auto& location : locations) {
        total = location.allocatedBytes > std::numeric_limits<std::int64_t>::max() - total
                    ? std::numeric_limits<std::int64_t>::max()
                    : total + location.allocatedBytes;
    }
    return total;
}

std::string ContainerStorageService::apiText(const ContainerEngine& engine, const std::string& path,
                                             std::stop_token stop) {
    const ContainerCommandResult result =
        m_runner->run(m_tools.curlPath,
                      {"--silent", "--show-error", "--fail-with-body", "--noproxy", "*", "--max-time", "90",
                       "--unix-socket", socketPath(engine), "http://localhost" + path},
                      kApiTimeout, std::move(stop));
    if (result.status != 0) throw apiError(engine, result);
    return result.output;
}

ContainerStorageError ContainerStorageService::apiError(const ContainerEngine& engine,
                                                        const ContainerCommandResult& result) {
    const std::string& name = engine.rawValue;
    if (result.status != 22) {
        return ContainerStorageError("Dravik couldn\u2019t connect to " + name +
                                     ". Make sure it\u2019s running, then try again. If a cleanup was underway, its "
                                     "receipt below lists the confirmed changes.");
    }
    std::optional<std::string> message;
    for (const auto& line : nonEmptyLines(result.output)) {
        try {
            const Json body = json::parse(line);
            if (!body.is_object()) continue;
            std::string text;
            json::ObjectReader(body).required("message", text);
            message = std::move(text);
            break;
        } catch (const json::DecodeError&) {
            continue;  // curl's own line, or a body that is no engine message
        }
    }
    const std::string generic = name + " answered with an error. Restart it, then try again.";
    if (!message) return ContainerStorageError(generic);
    const std::string trimmed = trimmedWhitespaceAndNewlines(*message);
    if (containsCaseFolded(trimmed, "input/output error")) {
        return ContainerStorageError(name + "\u2019s Linux disk has errors, so it can\u2019t list its storage. Restart " +
                                     name + " to repair it.");
    }
    if (trimmed.empty()) return ContainerStorageError(generic);
    return ContainerStorageError(name + " answered with an error: " + firstCharacters(trimmed, kEngineMessageCharacters));
}

std::string ContainerStorageService::command(const ContainerEngine& engine, const std::vector<std::string>& arguments,
                                             double timeout, std::stop_token stop) {
    std::vector<std::string> full{"--host", "unix://" + socketPath(engine)};
    full.insert(full.end(), arguments.begin(), arguments.end());
    const ContainerCommandResult result = m_runner->run(m_tools.dockerPath, full, timeout, std::move(stop));
    std::string output = trimmedWhitespaceAndNewlines(result.output);
    if (result.status != 0) throw ContainerStorageError(lastCharacters(output, kFailureCharacters));
    return output;
}

std::vector<std::string> ContainerStorageService::containerIDs(const ContainerEngine& engine,
                                                               const std::vector<std::string>& arguments,
                                                               std::stop_token stop) {
    std::vector<std::string> ids = nonEmptyLines(command(engine, arguments, kListingTimeout, std::move(stop)));
    for (const auto& id : ids) {
        if (!isFullContainerID(id)) throw ContainerStorageError(kInvalidIdentities);
    }
    return ids;
}

std::vector<ContainerInstance> ContainerStorageService::instances(const ContainerEngine& engine, std::stop_token stop) {
    const std::vector<std::string> listing{"container", "ls", "--all", "--quiet", "--no-trunc"};
    std::vector<std::string> ids = containerIDs(engine, listing, stop);
    if (ids.empty()) return {};
    for (int attempt = 1;; ++attempt) {
        std::vector<std::string> arguments{"container", "inspect", "--format", kDetailsTemplate};
        arguments.insert(arguments.end(), ids.begin(), ids.end());
        std::string output;
        try {
            output = command(engine, arguments, kListingTimeout, stop);
        } catch (const ContainerStorageError& failed) {
            // A container removed since the listing fails the inspect:
            // try again with what is left, when something did vanish.
            std::vector<std::string> fresh = containerIDs(engine, listing, stop);
            const std::set<std::string> now(fresh.begin(), fresh.end());
            const bool vanished = std::any_of(ids.begin(), ids.end(), [&](const auto& id) { return !now.contains(id); });
            if (attempt == 3 || !vanished) throw;
            if (fresh.empty()) return {};
            ids = std::move(fresh);
            continue;
        }
        std::vector<ContainerInstance> containers;
        for (const auto& line : nonEmptyLines(output)) {
            ContainerInstance container;
            json::decode(json::parse(line), container);
            containers.push_back(std::move(container));
        }
        return containers;
    }
}

ContainerStorageService::LeftoverSweep ContainerStorageService::removeLeftoverHelpers(const ContainerEngine& engine,
                                                                                      std::stop_token stop) {
    const std::string filter = std::string("label=") + kHelperLabel;
    const auto all = containerIDs(engine, {"container", "ls", "--all", "--quiet", "--no-trunc", "--filter", filter}, stop);
    const auto runningIDs = containerIDs(engine, {"container", "ls", "--quiet", "--no-trunc", "--filter", filter}, stop);
    const std::set<std::string> running(runningIDs.begin(), runningIDs.end());
    LeftoverSweep sweep;
    for (const auto& id : all) {
        if (running.contains(id)) continue;
        try {
            command(engine, {"rm", id}, kRemoveTimeout, stop);
            ++sweep.removed;
        } catch (const ContainerStorageError&) {
            // Left for the next sweep; a stop of the caller is no such failure.
            if (stop.stop_requested()) throw;
        } catch (const std::system_error&) {
            if (stop.stop_requested()) throw;
        }
    }
    sweep.running = static_cast<int>(running.size());
    return sweep;
}

std::string ContainerStorageService::removedLeftoversNote(int count, const ContainerEngine& engine) {
    const std::string what =
        count == 1 ? std::string("a Dravik helper container") : std::to_string(count) + " Dravik helper containers";
    return "Removed " + what + " left by an interrupted run. If that run stopped a registry, start it in " +
           engine.rawValue + ".";
}

void ContainerStorageService::removeHelper(const ContainerEngine& engine, const std::string& name,
                                           std::stop_token stop) {
    requireHelperName(name);
    const std::string found =
        command(engine, {"container", "ls", "--all", "--quiet", "--filter", "name=^/" + name + "$"}, kListingTimeout, stop);
    if (found.empty()) return;
    command(engine, {"rm", "--force", name}, kRemoveTimeout, stop);
}

WorkerState ContainerStorageService::workerState(const ContainerEngine& engine, const std::string& name,
                                                 std::stop_token stop) {
    const std::string output =
        command(engine, {"container", "inspect", "--format", "{{json .State}}", name}, kStateTimeout, std::move(stop));
    WorkerState state;
    json::decode(json::parse(output), state);
    return state;
}

std::string ContainerStorageService::worker(const ContainerEngine& engine, const std::string& name,
                                            const std::vector<std::string>& arguments, double timeout,
                                            const std::string& failure, std::stop_token stop) {
    requireHelperName(name);
    std::string result;
    std::exception_ptr error;
    try {
        std::vector<std::string> create{"create", "--name", name};
        create.insert(create.end(), arguments.begin(), arguments.end());
        command(engine, create, kListingTimeout, stop);
        command(engine, {"start", name}, kListingTimeout, stop);
        // The continuous clock: a change of the wall clock must neither cut
        // a working helper short nor keep the wait going for good.
        const std::uint64_t deadline = deadlineAfter(m_clock.continuousNanoseconds(), timeout);
        for (;;) {
            const WorkerState state = workerState(engine, name, stop);
            if (!state.Running && (state.Status == "exited" || state.Status == "dead")) {
                std::string log = command(engine, {"logs", name}, kStateTimeout, stop);
                if (state.ExitCode == 0) {
                    result = std::move(log);
                } else {
                    error = std::make_exception_ptr(
                        ContainerStorageError(log.empty() ? failure : lastCharacters(log, kFailureCharacters)));
                }
                break;
            }
            if (m_clock.continuousNanoseconds() >= deadline) {
                error = std::make_exception_ptr(ContainerStorageError(kHelperTimedOut));
                break;
            }
            if (!m_clock.sleepFor(kWorkerPoll, stop)) throw CancellationError();
        }
    } catch (const std::exception&) {
        error = std::current_exception();  // thrown below, after the removal
    }
    // The removal runs even when the caller stopped, so that no helper is
    // left behind; its own time-outs bound it. Its failure replaces the
    // outcome: a run succeeds only when the helper is gone again.
    removeHelper(engine, name, std::stop_token{});
    if (error) std::rethrow_exception(error);
    return result;
}

bool ContainerStorageService::cleaning(std::stop_token) const {
    std::lock_guard lock(m_mutex);
    return m_cleaning;
}

bool ContainerStorageService::ownsOrbStackStart(std::stop_token) const {
    std::lock_guard lock(m_mutex);
    return m_ownsOrbStackStart;
}

std::string ContainerStorageService::describe(const std::exception& error) {
    if (const auto* own = dynamic_cast<const ContainerStorageError*>(&error)) return own->message();
    if (const auto* data = dynamic_cast<const json::DecodeError*>(&error)) {
        return data->reason() == "missing required key" ? kMissingData : kUnreadableData;
    }
    if (dynamic_cast<const CancellationError*>(&error)) return LocalContainerCommandRunner::kInterrupted;
    return localizedDescription(error);
}

std::string ContainerStorageService::firstCharacters(const std::string& text, std::size_t count) {
    const icu::UnicodeString unicode = unicodeOf(text);
    const auto bounds = characterBoundaries(unicode);
    if (bounds.size() <= count + 1) return repairedUTF8(text);
    std::string out;
    unicode.tempSubStringBetween(0, bounds[count]).toUTF8String(out);
    return out;
}

std::string ContainerStorageService::lastCharacters(const std::string& text, std::size_t count) {
    const icu::UnicodeString unicode = unicodeOf(text);
    const auto bounds = characterBoundaries(unicode);
    if (bounds.size() <= count + 1) return repairedUTF8(text);
    std::string out;
    unicode.tempSubStringBetween(bounds[bounds.size() - 1 - count], unicode.length()).toUTF8String(out);
    return out;
}

}  // namespace dravik
