/*
 * Picks the process's role before any part of the application is built, then runs that role to its
 * end and returns the exit code.
 */
#include "app/DravikMain.h"

#include "agent/AgentAppLink.h"
#include "agent/AgentDataSource.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentStdioLoop.h"
#include "app/TessikNativeApp.h"

namespace dravik::DravikMain {

LaunchMode launchMode(const std::vector<std::string>& arguments) {
    // Only the second element counts: "dravik mcp" serves, "dravik --x mcp" starts the
    // application.
    return arguments.size() > 1 && arguments[1] == "mcp" ? LaunchMode::server : LaunchMode::application;
}

int main(int argc, char** argv) {
    if (launchMode(std::vector<std::string>(argv, argv + argc)) == LaunchMode::server) {
        // No application object, window, model, timer or instance lock in this mode.
        AgentMCPServer server(AgentDataSource::live(), AgentAppLink());
        AgentStdioLoop::run(server);
        return 0;
    }
    return TessikNativeApp::run(argc, argv);
}

}  // namespace dravik::DravikMain
