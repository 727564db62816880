#include "platform/ContainerEngineHomes.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/Paths.h"

namespace dravik {
namespace {

constexpr const char* kDockerEngine = "Docker Engine";
constexpr const char* kRootlessDocker = "Docker Engine (rootless)";
constexpr const char* kPodman = "Podman";
constexpr const char* kSystemPodman = "Podman (system)";
constexpr const char* kDockerHost = "DOCKER_HOST";

std::string inside(const std::string& folder, std::string_view rest) {
    if (!folder.empty() && folder.back() == '/') return folder + std::string(rest);
    return folder + "/" + std::string(rest);
}

}  // namespace

ContainerEngineSettings ContainerEngineSettings::fromEnvironment() {
    ContainerEngineSettings settings;
    settings.home = Paths::home();
    settings.dataHome = Paths::dataHome();
    settings.configHome = Paths::configHome();
    settings.runtimeDirectory = Paths::runtimeDirectory();
    if (const char* host = std::getenv("DOCKER_HOST"); host && *host) settings.dockerHost = host;
    settings.root = ::geteuid() == 0;
    return settings;
}

std::optional<std::string> unixSocketOfDockerHost(std::string_view host) {
    constexpr std::string_view scheme = "unix://";
    if (!host.starts_with(scheme)) return std::nullopt;
    std::string_view path = host.substr(scheme.size());
    if (path.empty() || path.front() != '/') return std::nullopt;
    // A NUL would cut the path short and name another socket.
    if (path.find('\n') != std::string_view::npos || path.find('\0') != std::string_view::npos) return std::nullopt;
    return std::string(path);
}

std::vector<ContainerEngineHome> containerEngineHomes(const ContainerEngineSettings& s) {
    const auto system = [&](std::string_view path) { return s.systemRoot + std::string(path); };
    std::vector<ContainerEngineHome> homes;

    // The system's daemon; Debian links /var/run to /run, others may not.
    const std::vector<std::string> dockerd{system("/usr/sbin/dockerd"), system("/usr/bin/dockerd")};
    homes.push_back({kDockerEngine, system("/var/run/docker.sock"), {}, dockerd});
    homes.push_back({kDockerEngine, system("/run/docker.sock"), {}, {}});
    // A rootless daemon keeps its data in the person's data home. Root's
    // runtime folder holds no such daemon.
    if (!s.root && s.runtimeDirectory)
        homes.push_back({kRootlessDocker, inside(*s.runtimeDirectory, "docker.sock"), {}, {inside(s.dataHome, "docker")}});
    // Docker Desktop for Linux runs its engine in a machine of its own
    // (context "desktop-linux").
    homes.push_back({"Docker Desktop",
                     ".docker/desktop/docker.sock",
                     {".docker/desktop/vms/0/data/Docker.raw"},
                     {system("/opt/docker-desktop")}});
    // Rancher Desktop keeps the Mac's socket; its machine lives in the data home.
    homes.push_back({"Rancher Desktop",
                     ".rd/docker.sock",
                     {inside(s.dataHome, "rancher-desktop/lima/0/diffdisk")},
                     {system("/opt/rancher-desktop")}});
    // Colima uses ~/.colima, or the configuration home when that is absent.
    const std::string colima = inside(s.configHome, "colima");
    homes.push_back({"Colima",
                     inside(colima, "default/docker.sock"),
                     {inside(colima, "_lima/colima/diffdisk"), inside(colima, "_lima/colima/disk"),
                      inside(colima, "_lima/_disks/colima/datadisk")},
                     {}});
    // Podman's Docker-compatible service: the person's, and the system's,
    // which only root may open.
    const std::vector<std::string> podman{system("/usr/bin/podman")};
    if (!s.root && s.runtimeDirectory)
        homes.push_back({kPodman, inside(*s.runtimeDirectory, "podman/podman.sock"), {}, podman});
    homes.push_back({s.root ? kPodman : kSystemPodman, system("/run/podman/podman.sock"), {},
                     s.root ? podman : std::vector<std::string>{}});
    if (s.dockerHost)
        if (auto socket = unixSocketOfDockerHost(*s.dockerHost))
            homes.push_back({kDockerHost, std::move(*socket), {}, {}, false});
    return homes;
}

std::optional<std::string> containerEngineStartCommand(std::string_view name, std::string_view socket) {
    if (name == kDockerEngine) return std::string("sudo systemctl start docker");
    if (name == kRootlessDocker) return std::string("systemctl --user start docker");
    if (name == kSystemPodman || (name == kPodman && socket.ends_with("/run/podman/podman.sock")))
        return std::string("sudo systemctl start podman.socket");
    if (name == kPodman) return std::string("systemctl --user start podman.socket");
    if (name == "Colima") return std::string("colima start");
    return std::nullopt;
}

}  // namespace dravik
