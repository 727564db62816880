#include "app/DravikMain.h"

#include <iostream>

#include "agent/StandInAgentServer.h"
#include "app/TessikNativeApp.h"
#include "platform/Paths.h"

namespace dravik::DravikMain {

LaunchMode launchMode(const std::vector<std::string>& arguments) {
    return arguments.size() > 1 && arguments[1] == "mcp" ? LaunchMode::server : LaunchMode::application;
}

int main(int argc, char** argv) {
    if (launchMode(std::vector<std::string>(argv, argv + argc)) == LaunchMode::server) {
        // No application object, window, model or timer in this mode.
        Paths::applicationSupportDirectory();
        return StandInAgentServer::run(std::cin, std::cerr);
    }
    return TessikNativeApp::run(argc, argv);
}

}  // namespace dravik::DravikMain
