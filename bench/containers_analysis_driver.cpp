// Driver of containers_analysis_vs_docker_df.sh:
//   containers_analysis_driver SOCKET   reads the engine on SOCKET as the Containers & VMs page does
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "containers/ContainerStorageService.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/StoppedRegistryStore.h"
#include "platform/Clock.h"
#include "platform/Paths.h"

// Exits with 2 on wrong usage, 1 when the read throws and 0 after printing the counts, so a
// calling script can tell a failed read from a timed one.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SOCKET\n", argv[0]);
        return 2;
    }
    using namespace dravik;
    ContainerStorageService::Tools tools;
    const char* path = std::getenv("PATH");
    tools.searchPath = path ? path : "";
    // The search path must be set first, since the docker program is looked up along it.
    tools.dockerPath = ContainerStorageService::defaultDockerPath(tools.searchPath);
    // Declared before the service, so it is destroyed after it.
    StoppedRegistryStore store{nullptr};
    ContainerStorageService service(std::make_shared<LocalContainerCommandRunner>(), Paths::home(), tools, {}, store,
                                    Clock::system());
    try {
        // The engine is made directly from the socket argument, without discovery, and the empty
        // stop token means the read cannot be cancelled.
        const auto snapshot = service.readSnapshot(ContainerEngine{"bench", argv[1], {}}, {});
        std::printf("%zu images, %zu containers, %zu volumes\n", snapshot.images.size(), snapshot.containers.size(),
                    snapshot.volumes.size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", ContainerStorageService::describe(error).c_str());
        return 1;
    }
    return 0;
}
