#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "containers/ContainerDiskLocation.h"
#include "containers/ContainerEngine.h"
#include "containers/ContainerServiceSetup.h"
#include "platform/UnixSocketProbe.h"

namespace dravik {

// Finding the container engines and their disk images: the known engines,
// this computer's own, the person's Docker contexts, where each one's
// socket is, whether something listens there, and the engine's disk image
// files. Also where the engines' own tools (orbctl, colima) are.
//
// Threads: any thread, any number of calls side by side; it changes
// nothing of its own. Calls that take `stop` may block on the file system
// or a socket connect; none fails.
class ContainerEngineDiscovery {
public:
    static constexpr const char* kColimaSocket = ".colima/default/docker.sock";
    // Only a regular "meta.json" up to this size is read.
    static constexpr std::size_t kContextFileLimit = 1 << 20;

    explicit ContainerEngineDiscovery(const ContainerServiceEnvironment& environment) : m_env(environment) {}

    // The engine's socket: an absolute location unchanged, any other inside home.
    std::string socketPath(const ContainerEngine& engine) const;
    // orbctl and colima as given, else the first executable candidate.
    std::optional<std::string> orbctl() const;
    std::optional<std::string> colima() const;

    // The four known engines, then this computer's own engines where they
    // are present, then each Docker context on a local socket; one engine
    // per socket, the first that names it (two paths to one socket, by a
    // link or the same file, are one socket). A later place of an engine's
    // socket adds its disk images to that engine.
    std::vector<ContainerEngine> discoverEngines(std::stop_token stop = {}) const;
    // Whether something listens on the engine's socket.
    bool acceptsConnections(const ContainerEngine& engine, std::stop_token stop = {}) const;
    // What a connect to the engine's socket finds.
    UnixSocketState socketState(const ContainerEngine& engine, std::stop_token stop = {}) const;
    // Whether the engine is installed on this computer as its place says
    // (ContainerEngineHome::installedWhen), or the person named its socket in
    // DOCKER_HOST.
    bool hasInstallation(const ContainerEngine& engine, std::stop_token stop = {}) const;
    // Colima's default profile, whose own tool reaches its machine: at the
    // Mac's place, or where Colima keeps it on this computer.
    bool isColimaDefault(const ContainerEngine& engine) const;
    // The same socket, however it is reached: the device and inode of an
    // existing socket, else its path with links resolved.
    static std::string socketIdentity(const std::string& path);

    // The engine's disk image files that exist as regular files, each file
    // once, largest allocation first.
    std::vector<ContainerDiskLocation> allocatedLocations(const ContainerEngine& engine,
                                                          std::stop_token stop = {}) const;
    // Their sum; nothing when no disk image file exists.
    std::optional<std::int64_t> allocatedBytes(const ContainerEngine& engine, std::stop_token stop = {}) const;

private:
    std::optional<std::string> lookUp(const std::optional<std::string>& given,
                                      const std::vector<std::string>& candidates, const char* name) const;

    const ContainerServiceEnvironment& m_env;
};

}  // namespace dravik
