#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// Where the container engines of a Linux computer keep their API socket
// and, for those that run in a virtual machine, its disk images. A path
// that begins with "/" is absolute; any other is inside the home folder.
struct ContainerEngineHome {
    std::string name;  // what the person calls it
    std::string socket;
    std::vector<std::string> diskImages;
    // Programs or folders whose presence means the engine is installed
    // here, so that it counts as stopped, not missing, while nothing
    // listens on its socket.
    std::vector<std::string> installedWhen;
    // Offered only while its socket, a disk image or one of `installedWhen`
    // is there; DOCKER_HOST's engine is offered whenever the variable names a
    // socket.
    bool whenPresent = true;

    bool operator==(const ContainerEngineHome&) const = default;
};

// What the places depend on: the person's folders, DOCKER_HOST and whether
// Dravik runs as root. `systemRoot` is put in front of every system path
// (empty on the live system; a test's own folder in tests).
struct ContainerEngineSettings {
    std::string home;
    std::string dataHome;    // $XDG_DATA_HOME, else ~/.local/share
    std::string configHome;  // $XDG_CONFIG_HOME, else ~/.config
    std::optional<std::string> runtimeDirectory;  // $XDG_RUNTIME_DIR
    std::optional<std::string> dockerHost;        // $DOCKER_HOST
    bool root = false;
    std::string systemRoot;

    // The running process's, from its environment.
    static ContainerEngineSettings fromEnvironment();
};

// The engines a Linux desktop has, each where its own tools put it: the
// system's Docker daemon (/var/run/docker.sock, also /run/docker.sock), a
// rootless one ($XDG_RUNTIME_DIR/docker.sock), Docker Desktop for Linux
// (~/.docker/desktop), Rancher Desktop (~/.rd/docker.sock, its machine
// under the data home), Colima under the configuration home, Podman's
// Docker-compatible service (the person's $XDG_RUNTIME_DIR/podman and the
// system's /run/podman), and last the unix socket DOCKER_HOST names (TCP
// and SSH hosts are left out: Dravik reads only local sockets). Two places
// may be one socket; whoever lists the engines keeps the first.
std::vector<ContainerEngineHome> containerEngineHomes(const ContainerEngineSettings& settings);

// The command that starts the engine of that name and socket from a
// terminal, where a fixed one does.
std::optional<std::string> containerEngineStartCommand(std::string_view name, std::string_view socket);

// DOCKER_HOST's socket: the absolute path of a "unix://" address without a
// line feed or NUL; nothing for any other value.
std::optional<std::string> unixSocketOfDockerHost(std::string_view host);

}  // namespace dravik
