#include "containers/ContainerStorageService.h"

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <future>
#include <tuple>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "cleanup/ErrorDescription.h"
#include "containers/ContainerVolume.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/RegistryInventoryParser.h"
#include "containers/StoppedRegistryStore.h"
#include "core/FinderOrder.h"
#include "core/TextRules.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/ContainerEngineHomes.h"
#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Processes.h"
#include "platform/SystemInfo.h"
#include "platform/UnixSocketProbe.h"
#include "platform/Uuid.h"

namespace dravik {
namespace {

constexpr double kListingTimeout = 90;
constexpr double kRemoveTimeout = 30;
constexpr double kStateTimeout = 60;
// The runner's limit beyond curl's own, so that curl's time-out speaks first.
constexpr double kApiGrace = 5;
constexpr double kWorkerPoll = 0.25;
constexpr std::size_t kEngineMessageCharacters = 400;
constexpr std::size_t kFailureCharacters = 1200;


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

constexpr const char* kRuntimeTemplate =
    "{\"running\":{{json .State.Running}},\"startedAt\":{{json .State.StartedAt}},"
    "\"restartPolicy\":{{json .HostConfig.RestartPolicy.Name}},"
    "\"maximumRetryCount\":{{json .HostConfig.RestartPolicy.MaximumRetryCount}}}";

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? std::numeric_limits<std::int64_t>::max()
                                                         : std::numeric_limits<std::int64_t>::min();
    return sum;
}

std::int64_t saturatingSubtract(std::int64_t a, std::int64_t b) {
    std::int64_t difference;
    if (__builtin_sub_overflow(a, b, &difference)) return b < 0 ? std::numeric_limits<std::int64_t>::max()
                                                                : std::numeric_limits<std::int64_t>::min();
    return difference;
}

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
        if (end > start) fields.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return fields;
}

// A decimal integer with an optional sign and nothing else.
std::optional<std::int64_t> decimal(const std::string& text) {
    std::int64_t value = 0;
    const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
    const char* end = text.data() + text.size();
    if (begin == end) return std::nullopt;
    const auto [at, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || at != end) return std::nullopt;
    return value;
}

std::string lowercased(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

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
    json::ObjectReader r(j);
    r.required("ID", info.ID);
    r.optional("Name", info.Name);
    r.optional("KernelVersion", info.KernelVersion);
    r.optional("DockerRootDir", info.DockerRootDir);
    r.optional("BuildahVersion", info.BuildahVersion);
}

void from_json(const Json& j, WorkerState& state) {
    json::ObjectReader r(j);
    r.required("Running", state.Running);
    r.required("Status", state.Status);
    r.required("ExitCode", state.ExitCode);
}

void from_json(const Json& j, DiskUsage::Image& image) {
    json::ObjectReader r(j);
    r.required("Id", image.Id);
    r.optional("RepoTags", image.RepoTags);
    r.optional("RepoDigests", image.RepoDigests);
    r.required("Size", image.Size);
    r.optional("SharedSize", image.SharedSize);
    r.required("Containers", image.Containers);
}

void from_json(const Json& j, ImageListEntry& entry) {
    json::ObjectReader r(j);
    r.required("Id", entry.Id);
    r.optional("RepoTags", entry.RepoTags);
    r.optional("RepoDigests", entry.RepoDigests);
}

void from_json(const Json& j, DiskUsage::Container& container) {
    json::ObjectReader(j).optional("SizeRw", container.SizeRw);
}

void from_json(const Json& j, DiskUsage::Volume::Usage& usage) {
    json::ObjectReader(j).required("Size", usage.Size);
}

void from_json(const Json& j, DiskUsage::Volume& volume) {
    json::ObjectReader r(j);
    r.required("Name", volume.Name);
    r.optional("CreatedAt", volume.CreatedAt);
    r.optional("Labels", volume.Labels);
    r.optional("UsageData", volume.UsageData);
}

void from_json(const Json& j, DiskUsage::Cache& cache) {
    json::ObjectReader r(j);
    r.required("Size", cache.Size);
    r.optional("Shared", cache.Shared);
    r.optional("InUse", cache.InUse);
}

void from_json(const Json& j, DiskUsage& usage) {
    json::ObjectReader r(j);
    r.optional("LayersSize", usage.LayersSize);
    r.optional("Images", usage.Images);
    r.optional("Containers", usage.Containers);
    r.optional("Volumes", usage.Volumes);
    r.optional("BuildCache", usage.BuildCache);
}

void from_json(const Json& j, RegistryRuntime& runtime) {
    json::ObjectReader r(j);
    r.required("running", runtime.running);
    r.required("startedAt", runtime.startedAt);
    r.optional("restartPolicy", runtime.restartPolicy);
    r.optional("maximumRetryCount", runtime.maximumRetryCount);
}

std::string RegistryRuntime::restartArgument() const {
    if (!restartPolicy || restartPolicy->empty()) return "no";
    if (*restartPolicy == "on-failure" && maximumRetryCount && *maximumRetryCount >= 1)
        return "on-failure:" + std::to_string(*maximumRetryCount);
    return *restartPolicy;
}

ContainerStorageService::ContainerStorageService(std::shared_ptr<ContainerCommandRunning> runner, std::string home,
                                                 Tools tools, TrashMover trash,
                                                 StoppedRegistryStore& stoppedRegistries, Clock& clock)
    : m_runner(std::move(runner)),
      m_home(std::move(home)),
      m_tools(std::move(tools)),
      m_trash(trash ? std::move(trash) : defaultTrashMover(m_home)),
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
    tools.engineHomes = ContainerEngineSettings::fromEnvironment();
    // No Trash mover given: the default one.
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

std::string ContainerStorageService::socketIdentity(const std::string& path) {
    // A socket that is there is known by its file, however it is reached;
    // one that is not, by where its folder's links lead.
    if (const auto status = statFollow(path))
        return "file:" + std::to_string(status->device) + ":" + std::to_string(status->inode);
    if (auto resolved = resolvingSymlinksInPath(path)) return "path:" + *resolved;
    return "path:" + path;
}

std::vector<ContainerEngine> ContainerStorageService::discoverEngines(std::stop_token) {
    std::vector<ContainerEngine> engines = ContainerEngine::allCases();
    std::map<std::string, std::size_t> bySocket;
    for (std::size_t i = 0; i < engines.size(); ++i) bySocket.emplace(socketIdentity(socketPath(engines[i])), i);
    const auto resolve = [&](const std::string& location) {
        return !location.empty() && location.front() == '/' ? location : inside(m_home, location);
    };

    if (m_tools.engineHomes) {
        for (const auto& place : containerEngineHomes(*m_tools.engineHomes)) {
            const std::string socket = resolve(place.socket);
            if (place.whenPresent) {
                const bool present =
                    pathExistsNoFollow(socket) ||
                    std::any_of(place.diskImages.begin(), place.diskImages.end(),
                                [&](const auto& disk) { return pathExistsNoFollow(resolve(disk)); }) ||
                    std::any_of(place.installedWhen.begin(), place.installedWhen.end(),
                                [&](const auto& mark) { return statFollow(resolve(mark)).has_value(); });
                if (!present) continue;
            }
            const auto [at, added] = bySocket.emplace(socketIdentity(socket), engines.size());
            if (added) {
                engines.push_back(ContainerEngine{place.name, place.socket, place.diskImages});
                continue;
            }
            // The same engine reached through another place: where this
            // place keeps its disk images, the engine keeps them too.
            auto& known = engines[at->second].storageLocations;
            for (const auto& disk : place.diskImages)
                if (std::find(known.begin(), known.end(), disk) == known.end()) known.push_back(disk);
        }
    }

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
        auto socket = unixSocketOfDockerHost(host->get_ref<const std::string&>());
        if (!socket || !bySocket.emplace(socketIdentity(*socket), engines.size()).second) continue;
        engines.push_back(ContainerEngine{name->get<std::string>(), std::move(*socket), {}});
    }
    return engines;
}

bool ContainerStorageService::acceptsConnections(const ContainerEngine& engine, std::stop_token) {
    return unixSocketAcceptsConnections(socketPath(engine));
}

UnixSocketState ContainerStorageService::socketState(const ContainerEngine& engine, std::stop_token) {
    return unixSocketState(socketPath(engine));
}

bool ContainerStorageService::isColimaDefault(const ContainerEngine& engine) const {
    if (engine.socketLocation == kColimaSocket) return true;
    // On Linux Colima may keep its default profile in the configuration home.
    if (!m_tools.engineHomes || engine.rawValue != "Colima") return false;
    for (const auto& place : containerEngineHomes(*m_tools.engineHomes))
        if (place.name == "Colima" && place.socket == engine.socketLocation) return true;
    return false;
}

bool ContainerStorageService::hasInstallation(const ContainerEngine& engine, std::stop_token) {
    if (!m_tools.engineHomes) return false;
    for (const auto& place : containerEngineHomes(*m_tools.engineHomes)) {
        if (place.socket != engine.socketLocation) continue;
        // DOCKER_HOST names an engine the person uses, running or not.
        if (!place.whenPresent) return true;
        for (const auto& mark : place.installedWhen) {
            const std::string path = !mark.empty() && mark.front() == '/' ? mark : inside(m_home, mark);
            if (statFollow(path)) return true;
        }
    }
    return false;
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

std::vector<std::string> ContainerStorageService::curlArguments(const ContainerEngine& engine,
                                                                const std::string& fail) const {
    // Whole seconds as curl is given them elsewhere ("90"); a fraction for a shorter test limit.
    const double limit = m_tools.apiMaxTime;
    std::string maxTime = limit == static_cast<double>(static_cast<long long>(limit))
                              ? std::to_string(static_cast<long long>(limit))
                              : std::to_string(limit);
    return {"--silent", "--show-error", fail, "--noproxy", "*", "--max-time", maxTime, "--unix-socket",
            socketPath(engine)};
}

std::string ContainerStorageService::apiText(const ContainerEngine& engine, const std::string& path,
                                             std::stop_token stop) {
    std::vector<std::string> arguments = curlArguments(engine, "--fail-with-body");
    arguments.push_back("http://localhost" + path);
    const ContainerCommandResult result =
        m_runner->run(m_tools.curlPath, arguments, m_tools.apiMaxTime + kApiGrace, std::move(stop));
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
    return instancesOf(engine, containerIDs(engine, kAllContainers, stop), stop);
}

std::vector<ContainerInstance> ContainerStorageService::instancesOf(const ContainerEngine& engine,
                                                                    std::vector<std::string> ids, std::stop_token stop) {
    if (ids.empty()) return {};
    // The docker tool asks the engine for each container in turn and takes
    // longer over it than the engine: many are read in one curl over the
    // socket instead, each answer on a line of its own, and shaped as the
    // template shapes it. Should any answer fail (a container went
    // meanwhile) or not read, the list goes the docker tool's way below,
    // which knows what to do then.
    if (ids.size() > kInspectChunk) {
        if (auto containers = inspectThroughApi(engine, ids, stop)) return std::move(*containers);
        if (stop.stop_requested()) throw CancellationError();
    }
    for (int attempt = 1;; ++attempt) {
        std::vector<std::string> arguments{"container", "inspect", "--format", kDetailsTemplate};
        arguments.insert(arguments.end(), ids.begin(), ids.end());
        std::string output;
        try {
            output = command(engine, arguments, kListingTimeout, stop);
        } catch (const ContainerStorageError& failed) {
            // A container removed since the listing fails the inspect:
            // try again with what is left, when something did vanish.
            std::vector<std::string> fresh = containerIDs(engine, kAllContainers, stop);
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

std::optional<std::vector<ContainerInstance>> ContainerStorageService::inspectThroughApi(
    const ContainerEngine& engine, const std::vector<std::string>& ids, std::stop_token stop) {
    std::vector<std::string> arguments = curlArguments(engine, "--fail");
    arguments.insert(arguments.end(), {"--write-out", "\\n"});
    for (const auto& id : ids) {
        if (!isFullContainerID(id)) return std::nullopt;
        arguments.push_back("http://localhost/containers/" + id + "/json");
    }
    ContainerCommandResult result;
    try {
        result = m_runner->run(m_tools.curlPath, arguments, m_tools.apiMaxTime + kApiGrace, std::move(stop));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (result.status != 0) return std::nullopt;
    std::vector<ContainerInstance> containers;
    containers.reserve(ids.size());
    try {
        for (const auto& line : nonEmptyLines(result.output)) {
            const Json raw = json::parse(line);
            const auto field = [](const Json& object, const char* key) {
                if (!object.is_object()) return Json();
                const auto found = object.find(key);
                return found == object.end() ? Json() : *found;
            };
            const Json state = field(raw, "State"), log = field(field(raw, "HostConfig"), "LogConfig");
            const Json options = field(log, "Config");
            // The keys and values the details template writes.
            const Json shaped{{"id", field(raw, "Id")},
                              {"name", field(raw, "Name")},
                              {"imageID", field(raw, "Image")},
                              {"imageName", field(field(raw, "Config"), "Image")},
                              {"running", field(state, "Running")},
                              {"paused", field(state, "Paused")},
                              {"mounts", field(raw, "Mounts")},
                              {"logType", field(log, "Type")},
                              {"logOptions", options.is_object() && !options.empty() ? options : Json::object()}};
            ContainerInstance container;
            json::decode(shaped, container);
            containers.push_back(std::move(container));
        }
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
    if (containers.size() != ids.size()) return std::nullopt;
    return containers;
}

ContainerStorageService::LeftoverSweep ContainerStorageService::removeLeftoverHelpers(const ContainerEngine& engine,
                                                                                      std::stop_token stop) {
    const std::string filter = std::string("label=") + kHelperLabel;
    // The two listings side by side: each is a program start of its own.
    auto allHelpers = std::async(std::launch::async, [&] {
        return containerIDs(engine, {"container", "ls", "--all", "--quiet", "--no-trunc", "--filter", filter}, stop);
    });
    std::vector<std::string> runningIDs;
    std::exception_ptr failure;
    try {
        runningIDs = containerIDs(engine, {"container", "ls", "--quiet", "--no-trunc", "--filter", filter}, stop);
    } catch (const std::exception&) {
        failure = std::current_exception();  // thrown once the other listing is over
    }
    const auto all = allHelpers.get();
    if (failure) std::rethrow_exception(failure);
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

ContainerStorageSnapshot ContainerStorageService::analyze(const ContainerEngine& engine, std::stop_token stop) {
    if (cleaning()) throw ContainerStorageError(kWaitForCleanup);
    return readSnapshot(engine, std::move(stop));
}

std::string ContainerStorageService::daemonIdentity(const ContainerEngine& engine, const EngineInfo& info,
                                                    std::stop_token stop) {
    if (!isPodman(info)) {
        if (info.ID.empty()) throw ContainerStorageError(kNoStableIdentity);
        return info.ID;
    }
    // Podman's ID is new at every answer. What stays while it is the same
    // engine: where it is reached, where it keeps its storage, and the boot
    // of the kernel it runs on when that is this computer's (a reboot may
    // bring up another configuration on the same socket).
    if (!info.DockerRootDir || info.DockerRootDir->empty()) throw ContainerStorageError(kNoStableIdentity);
    std::string identity = "podman " + socketPath(engine) + " " + *info.DockerRootDir;
    if (storesOnThisComputer(engine, info, std::move(stop)))
        if (const auto boot = bootSessionID()) identity += " boot " + *boot;
    return identity;
}

std::vector<DiskUsage::Image> ContainerStorageService::imagesOf(const DiskUsage& usage) {
    // Podman lists an image once per tag and writes its ID without the
    // "sha256:" that Docker and its own image list put first.
    std::vector<DiskUsage::Image> images;
    std::map<std::string, std::size_t> byID;
    for (DiskUsage::Image entry : usage.Images.value_or(std::vector<DiskUsage::Image>{})) {
        if (entry.Id.size() == 64 && RegistryInventoryParser::isDigest("sha256:" + entry.Id)) entry.Id = "sha256:" + entry.Id;
        const auto [at, added] = byID.emplace(entry.Id, images.size());
        if (added) {
            images.push_back(std::move(entry));
            continue;
        }
        auto& known = images[at->second];
        for (auto* list : {&entry.RepoTags, &entry.RepoDigests}) {
            auto& into = list == &entry.RepoTags ? known.RepoTags : known.RepoDigests;
            for (auto& reference : list->value_or(std::vector<std::string>{})) {
                if (!into) into.emplace();
                if (std::find(into->begin(), into->end(), reference) == into->end()) into->push_back(reference);
            }
        }
    }
    return images;
}

std::vector<ContainerImage> ContainerStorageService::readImages(const ContainerEngine& engine, const EngineInfo& info,
                                                                const DiskUsage& usage, std::stop_token stop) {
    std::vector<DiskUsage::Image> entries = imagesOf(usage);
    if (isPodman(info)) {
        // Podman's disk usage names an image by its tag alone ("1"); its
        // image list has the whole references, as Docker's disk usage does.
        std::map<std::string, ImageListEntry> listed;
        for (auto& entry : api<std::vector<ImageListEntry>>(engine, "/images/json", stop)) {
            std::string id = entry.Id;
            listed.emplace(std::move(id), std::move(entry));
        }
        for (auto& entry : entries) {
            const auto found = listed.find(entry.Id);
            entry.RepoTags = found == listed.end() ? std::nullopt : found->second.RepoTags;
            entry.RepoDigests = found == listed.end() ? std::nullopt : found->second.RepoDigests;
        }
    }
    std::vector<ContainerImage> images;
    images.reserve(entries.size());
    for (auto& entry : entries) {
        std::optional<std::int64_t> unique;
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

ContainerStorageSnapshot ContainerStorageService::readSnapshot(const ContainerEngine& engine, std::stop_token stop) {
    // Every read of the engine is a program start of its own and waits on
    // the engine: the identity with the disk usage, and the helper sweep
    // with the container listing, go side by side. Both tasks are joined
    // before anything leaves this function.
    auto answers = std::async(std::launch::async, [&] {
        EngineInfo info = api<EngineInfo>(engine, "/info", stop);
        std::string identity = daemonIdentity(engine, info, stop);
        return std::pair{std::move(info), std::move(identity)};
    });
    auto counted = std::async(std::launch::async, [&] { return api<DiskUsage>(engine, "/system/df", stop); });
    auto listed = std::async(std::launch::async, [&] { return containerIDs(engine, kAllContainers, stop); });
    std::optional<LeftoverSweep> sweep;
    try {
        sweep = removeLeftoverHelpers(engine, stop);
    } catch (const std::exception&) {
        // A failed check only drops the helper notes and the restore list;
        // the caller's stop still ends the read.
        if (stop.stop_requested()) {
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
        if (sweep && sweep->removed > 0) ids = containerIDs(engine, kAllContainers, stop);
        containers = instancesOf(engine, std::move(ids), stop);
    } catch (const std::exception&) {
        containersFailure = std::current_exception();
    }
    std::exception_ptr usageFailure;
    DiskUsage usage;
    try {
        usage = counted.get();
    } catch (const std::exception&) {
        usageFailure = std::current_exception();
    }
    auto [info, identity] = answers.get();
    if (usageFailure) std::rethrow_exception(usageFailure);
    if (containersFailure) std::rethrow_exception(containersFailure);

    std::vector<std::string> issues;
    if (sweep) {
        if (sweep->removed >= 1) issues.push_back(removedLeftoversNote(sweep->removed, engine));
        if (sweep->running > 0) {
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
        const std::int64_t size = entry.UsageData ? std::max<std::int64_t>(entry.UsageData->Size, 0) : 0;
        volumes.push_back(ContainerVolume{entry.Name, size, entry.CreatedAt,
                                          entry.Labels.value_or(std::map<std::string, std::string>{})});
    }
    std::stable_sort(volumes.begin(), volumes.end(), [](const auto& a, const auto& b) {
        if (a.bytes != b.bytes) return a.bytes > b.bytes;
        return a.name < b.name;
    });

    std::vector<RegistryInventory> registries;
    std::set<std::string> taken;
    for (const auto& container : containers) {
        const auto volume = container.registryVolume();
        if (!volume || !taken.insert(*volume).second) continue;
        if (usage.Volumes) {
            const auto listed = std::find_if(usage.Volumes->begin(), usage.Volumes->end(),
                                             [&](const auto& entry) { return entry.Name == *volume; });
            // An empty registry volume holds nothing to list.
            if (listed != usage.Volumes->end() && listed->UsageData && listed->UsageData->Size == 0) continue;
        }
        try {
            registries.push_back(registryInventory(engine, container, *volume, stop));
        } catch (const std::exception& error) {
            if (stop.stop_requested()) throw;
            std::string name = container.name;
            const auto first = name.find_first_not_of('/');
            name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of('/') - first + 1);
            issues.push_back(name + ": " + describe(error));
        }
    }

    ContainerStorageSnapshot snapshot;
    snapshot.id = Uuid::random();
    snapshot.date = m_clock.now();
    snapshot.engine = engine;
    snapshot.daemonID = identity;
    snapshot.images = readImages(engine, info, usage, stop);
    snapshot.onThisComputer = storesOnThisComputer(engine, info, stop);
    snapshot.dataRoot = info.DockerRootDir;
    for (const auto& volume : volumes) snapshot.volumeBytes = saturatingAdd(snapshot.volumeBytes, volume.bytes);
    snapshot.volumes = std::move(volumes);
    for (const auto& cache : usage.BuildCache.value_or(std::vector<DiskUsage::Cache>{})) {
        const std::int64_t size = std::max<std::int64_t>(cache.Size, 0);
        const bool shared = cache.Shared.value_or(false), inUse = cache.InUse.value_or(false);
        if (!shared && !inUse) snapshot.buildCacheBytes = saturatingAdd(snapshot.buildCacheBytes, size);
        if (!shared) snapshot.buildCacheTotalBytes = saturatingAdd(snapshot.buildCacheTotalBytes, size);
    }
    snapshot.containers = std::move(containers);
    std::stable_sort(registries.begin(), registries.end(),
                     [](const auto& a, const auto& b) { return a.totalBytes() > b.totalBytes(); });
    snapshot.registries = std::move(registries);
    snapshot.issues = std::move(issues);
    snapshot.imageBytes = usage.LayersSize && *usage.LayersSize > 0 ? *usage.LayersSize : 0;
    for (const auto& container : usage.Containers.value_or(std::vector<DiskUsage::Container>{}))
        snapshot.containerBytes = saturatingAdd(snapshot.containerBytes, std::max<std::int64_t>(container.SizeRw.value_or(0), 0));

    if (sweep && sweep->running == 0)
        snapshot.unrestoredRegistries = unrestoredRegistries(engine, snapshot.daemonID, snapshot.containers, stop);
    if (engine.socketLocation == ".orbstack/run/docker.sock") snapshot.usedInsideDisk = usedInsideOrbStack(stop);
    else if (isColimaDefault(engine)) snapshot.usedInsideDisk = usedInsideColima(stop);
    return snapshot;
}

std::optional<std::int64_t> ContainerStorageService::usedInsideOrbStack(std::stop_token stop) {
    ContainerCommandResult result;
    try {
        result = m_runner->run("/bin/df", {"-k", inside(m_home, "OrbStack")}, kOrbStackDfTimeout, std::move(stop));
    } catch (const std::exception&) {
        return std::nullopt;  // a failed read leaves the figure out
    }
    if (result.status != 0) return std::nullopt;
    return orbStackUsedBytes(result.output);
}

std::optional<std::int64_t> ContainerStorageService::usedInsideColima(std::stop_token stop) {
    const auto tool = colima();
    if (!tool) return std::nullopt;
    ContainerCommandResult result;
    try {
        result = m_runner->run(*tool, {"ssh", "--", "df", "-k", "/var/lib/docker", "/"}, kColimaDfTimeout,
                               std::move(stop));
    } catch (const std::exception&) {
        return std::nullopt;  // a failed read leaves the figure out
    }
    if (result.status != 0) return std::nullopt;
    return usedBytes(result.output, {"/var/lib/docker", "/"});
}

std::optional<std::int64_t> ContainerStorageService::orbStackUsedBytes(const std::string& df) {
    const auto lines = nonEmptyLines(df);
    if (lines.size() < 2) return std::nullopt;
    const auto fields = fieldsOf(lines[1]);
    if (fields.size() < 3 || !fields[0].starts_with("OrbStack:")) return std::nullopt;
    const auto blocks = decimal(fields[2]);
    if (!blocks || *blocks <= 0) return std::nullopt;
    return kilobytes(*blocks);
}

std::optional<std::int64_t> ContainerStorageService::usedBytes(const std::string& df,
                                                               const std::set<std::string>& mounts) {
    std::int64_t total = 0;
    std::set<std::string> seen;
    for (const auto& line : nonEmptyLines(df)) {
        const auto fields = fieldsOf(line);
        if (fields.size() < 6 || !mounts.contains(fields.back())) continue;
        const auto blocks = decimal(fields[2]);
        if (!blocks || *blocks < 0) continue;
        if (seen.insert(fields[0]).second) total = saturatingAdd(total, *blocks);
    }
    if (total <= 0) return std::nullopt;
    return kilobytes(total);
}

RegistryInventory ContainerStorageService::registryInventory(const ContainerEngine& engine,
                                                             const ContainerInstance& container,
                                                             const std::string& volume, std::stop_token stop) {
    if (container.registryVolume() != volume || !isPassableVolumeName(volume) ||
        !RegistryInventoryParser::isDigest(container.imageID))
        throw ContainerStorageError(kUnsupportedRegistry);
    command(engine, {"volume", "inspect", volume, "--format", "{{.Name}}"}, kVolumeInspectTimeout, stop);
    const std::string name = "tessik-inspect-" + lowercased(Uuid::random().string());
    try {
        const std::string output =
            worker(engine, name,
                   {"--pull", "never", "--network", "none", "--read-only", "--label", kHelperLabel, "--entrypoint",
                    "/bin/sh", "--mount", "type=volume,src=" + volume + ",dst=/var/lib/registry,readonly",
                    container.imageID, "-c", kInventoryScript},
                   kInventoryTimeout, kNoRegistryLayout, stop);
        return RegistryInventoryParser::parse(output, container, volume);
    } catch (const std::exception&) {
        // The helper goes on every path; this removal's own outcome is not
        // the caller's concern, the first error is.
        try {
            command(engine, {"rm", "--force", name}, kForcedRemoveTimeout, std::stop_token{});
        } catch (const std::exception&) {
        }
        throw;
    }
}

RegistryRuntime ContainerStorageService::registryRuntime(const ContainerEngine& engine, const std::string& id,
                                                         std::stop_token stop) {
    const std::string output =
        command(engine, {"container", "inspect", "--format", kRuntimeTemplate, id}, kRuntimeTimeout, std::move(stop));
    RegistryRuntime runtime;
    json::decode(json::parse(output), runtime);
    return runtime;
}

std::vector<StoppedRegistry> ContainerStorageService::unrestoredRegistries(
    const ContainerEngine& engine, const std::string& daemonID, const std::vector<ContainerInstance>& containers,
    std::stop_token stop) {
    std::vector<StoppedRegistry> result;
    for (StoppedRegistry record : m_stoppedRegistries.registries()) {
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
        if (!runtime.running && record.needsStart) {
            result.push_back(record);
            continue;
        }
        if (runtime.running && record.needsStart) {
            record.needsStart = false;  // someone started it
            m_stoppedRegistries.remember(record);
        }
        if (runtime.restartArgument() == record.restartPolicy) {
            m_stoppedRegistries.forget(record.containerID);
            continue;
        }
        result.push_back(record);
    }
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
