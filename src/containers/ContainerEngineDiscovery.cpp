/*
 * Finds the container engines and their command line tools on this machine, and answers questions
 * about one engine's socket, installation and disk use. Discovery starts from the built-in
 * engines, adds those of the platform's engine homes, then those of Docker's context files; a map
 * keyed by socketIdentity keeps a later source from adding a socket that is already listed. The
 * other queries take a ContainerEngine and match it by its socket location as written, or resolve
 * that location against the home folder.
 */
#include "containers/ContainerEngineDiscovery.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "core/FinderOrder.h"
#include "core/json/JsonCoding.h"
#include "platform/ContainerEngineHomes.h"
#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/Processes.h"

namespace dravik {

using containerservice::inside;
using containerservice::isExecutableFile;

std::string ContainerEngineDiscovery::socketPath(const ContainerEngine& engine) const {
    const std::string& location = engine.socketLocation;
    if (!location.empty() && location.front() == '/') return location;
    return inside(m_env.home, location);
}

// A given path wins at once and is returned without a check that it exists. Otherwise the search
// path is tried, then the candidates in their order, so the first executable one is the answer.
std::optional<std::string> ContainerEngineDiscovery::lookUp(const std::optional<std::string>& given,
                                                           const std::vector<std::string>& candidates,
                                                           const char* name) const {
    if (given) return given;
    if (auto found = findExecutable(name, m_env.tools.searchPath)) return found;
    for (const auto& candidate : candidates) {
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

// The fixed candidates count when the search path lacks their folders: the system-wide link first,
// then the home folder's, then the tool inside the app bundle.
std::optional<std::string> ContainerEngineDiscovery::orbctl() const {
    return lookUp(m_env.tools.orbctlPath,
                  {"/usr/local/bin/orbctl", inside(m_env.home, ".orbstack/bin/orbctl"),
                   "/Applications/OrbStack.app/Contents/MacOS/bin/orbctl",
                   inside(m_env.home, "Applications/OrbStack.app/Contents/MacOS/bin/orbctl")},
                  "orbctl");
}

std::optional<std::string> ContainerEngineDiscovery::colima() const {
    return lookUp(m_env.tools.colimaPath, {"/opt/homebrew/bin/colima", "/usr/local/bin/colima"}, "colima");
}

// Two paths that reach one socket through a link share device and inode, so both give the same
// "file:" key. The prefixes keep such keys apart from path keys. A key holds only for the moment:
// it changes once a missing socket appears.
std::string ContainerEngineDiscovery::socketIdentity(const std::string& path) {
    // A socket that is there is known by its file, however it is reached;
    // one that is not, by where its folder's links lead.
    if (const auto status = statFollow(path))
        return "file:" + std::to_string(status->device) + ":" + std::to_string(status->inode);
    if (auto resolved = resolvingSymlinksInPath(path)) return "path:" + *resolved;
    return "path:" + path;
}

std::vector<ContainerEngine> ContainerEngineDiscovery::discoverEngines(std::stop_token) const {
    std::vector<ContainerEngine> engines = ContainerEngine::allCases();
    std::map<std::string, std::size_t> bySocket;
    // emplace keeps the first index for a key, so of two built-in engines with one socket, both
    // stay in the list but later places merge into the earlier one.
    for (std::size_t i = 0; i < engines.size(); ++i) bySocket.emplace(socketIdentity(socketPath(engines[i])), i);
    const auto resolve = [&](const std::string& location) {
        return !location.empty() && location.front() == '/' ? location : inside(m_env.home, location);
    };

    if (m_env.tools.engineHomes) {
        for (const auto& place : containerEngineHomes(*m_env.tools.engineHomes)) {
            const std::string socket = resolve(place.socket);
            if (place.whenPresent) {
                // One sign is enough. The socket and disk images are tested without following
                // links, so a dangling link counts as present; an installation mark must lead to
                // something that exists.
                const bool present =
                    pathExistsNoFollow(socket) ||
                    std::any_of(place.diskImages.begin(), place.diskImages.end(),
                                [&](const auto& disk) { return pathExistsNoFollow(resolve(disk)); }) ||
                    std::any_of(place.installedWhen.begin(), place.installedWhen.end(),
                                [&](const auto& mark) { return statFollow(resolve(mark)).has_value(); });
                if (!present) continue;
            }
            // engines.size() is the index the new engine gets from the push_back below, so the
            // emplace has to come first. When the key is already known, nothing is inserted and
            // `at` points to the earlier engine.
            const auto [at, added] = bySocket.emplace(socketIdentity(socket), engines.size());
            if (added) {
                // The location is stored as the place writes it, not resolved: isColimaDefault and
                // hasInstallation compare it with place.socket as text.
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

    // Each context has a folder of its own here. Without a readable listing, the engines found so
    // far are the whole answer.
    const auto listing = listDirectoryContents(inside(m_env.home, ".docker/contexts/meta"));
    if (!listing) return engines;
    for (const auto& entry : *listing) {
        // Only a regular file, read without blocking and within the limit:
        // a FIFO or a huge file must not hold discovery up.
        bool truncated = false;
        const auto bytes =
            readRegularFile(inside(inside(m_env.home, ".docker/contexts/meta"), entry.name) + "/meta.json",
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
        // The socket is tested before it is dereferenced. A context for a known socket adds
        // nothing, so the engine keeps its earlier name; a new one starts without storage
        // locations.
        if (!socket || !bySocket.emplace(socketIdentity(*socket), engines.size()).second) continue;
        engines.push_back(ContainerEngine{name->get<std::string>(), std::move(*socket), {}});
    }
    return engines;
}

bool ContainerEngineDiscovery::acceptsConnections(const ContainerEngine& engine, std::stop_token) const {
    return unixSocketAcceptsConnections(socketPath(engine));
}

UnixSocketState ContainerEngineDiscovery::socketState(const ContainerEngine& engine, std::stop_token) const {
    return unixSocketState(socketPath(engine));
}

bool ContainerEngineDiscovery::isColimaDefault(const ContainerEngine& engine) const {
    if (engine.socketLocation == kColimaSocket) return true;
    // On Linux Colima may keep its default profile in the configuration home.
    if (!m_env.tools.engineHomes || engine.rawValue != "Colima") return false;
    // Both sides are compared unresolved, so another spelling of the same path does not match.
    for (const auto& place : containerEngineHomes(*m_env.tools.engineHomes))
        if (place.name == "Colima" && place.socket == engine.socketLocation) return true;
    return false;
}

bool ContainerEngineDiscovery::hasInstallation(const ContainerEngine& engine, std::stop_token) const {
    if (!m_env.tools.engineHomes) return false;
    // Several places may share a socket; a match without any mark present lets the search go on to
    // the next.
    for (const auto& place : containerEngineHomes(*m_env.tools.engineHomes)) {
        if (place.socket != engine.socketLocation) continue;
        // DOCKER_HOST names an engine the person uses, running or not.
        if (!place.whenPresent) return true;
        for (const auto& mark : place.installedWhen) {
            const std::string path = !mark.empty() && mark.front() == '/' ? mark : inside(m_env.home, mark);
            if (statFollow(path)) return true;
        }
    }
    return false;
}

// Links are not followed and only regular files count. Sizes are the allocated ones, so a sparse
// disk image counts for the space it takes up, not for its length.
std::vector<ContainerDiskLocation> ContainerEngineDiscovery::allocatedLocations(const ContainerEngine& engine,
                                                                               std::stop_token) const {
    std::vector<ContainerDiskLocation> locations;
    std::set<std::pair<std::uint64_t, std::uint64_t>> identities;
    for (const auto& file : engine.diskFiles(m_env.home)) {
        const auto status = statNoFollow(file);
        if (!status || status->type != FileType::regular) continue;
        // Device and inode identify the file, so hard links or a path listed twice count once,
        // under the first path met.
        if (!identities.insert({status->device, status->inode}).second) continue;
        locations.push_back(ContainerDiskLocation{file, status->allocatedSize});
    }
    // Largest first; equal sizes go by localized path order.
    std::stable_sort(locations.begin(), locations.end(), [](const auto& a, const auto& b) {
        if (a.allocatedBytes != b.allocatedBytes) return a.allocatedBytes > b.allocatedBytes;
        return localizedStandardLess(a.path, b.path);
    });
    return locations;
}

std::optional<std::int64_t> ContainerEngineDiscovery::allocatedBytes(const ContainerEngine& engine,
                                                                    std::stop_token stop) const {
    const auto locations = allocatedLocations(engine, std::move(stop));
    // No disk file found is reported as nothing, which differs from files that take up 0 bytes.
    if (locations.empty()) return std::nullopt;
    std::int64_t total = 0;
    for (const auto& location : locations) {
        // The room left is compared before adding, since signed overflow is undefined. With a
        // limit of 100 and a total of 90, a file of 20 exceeds the remaining 10 and the total
        // stays at 100.
        total = location.allocatedBytes > std::numeric_limits<std::int64_t>::max() - total
                    ? std::numeric_limits<std::int64_t>::max()
                    : total + location.allocatedBytes;
    }
    return total;
}

}  // namespace dravik
