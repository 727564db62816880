// Connects and disconnects Codex and Claude Desktop over and over in the
// home folder of its environment, so that a test can kill it at any moment
// of a write. Counts its rounds in "<HOME>/rounds" (one byte per round).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "agent/AgentConnections.h"
#include "platform/Paths.h"

int main(int argc, char** argv) {
    using namespace dravik;
    const std::string executable = argc > 1 ? argv[1] : "/opt/dravik/bin/dravik";
    const AgentConnections connections{executable, Paths::home(), AgentShell("/bin/sh", 20)};
    const std::string rounds = Paths::home() + "/rounds";
    for (;;) {
        for (bool connect : {true, false}) {
            for (AgentClient client : {AgentClient::codex, AgentClient::claudeDesktop}) {
                if (connect)
                    connections.connect(client);
                else
                    connections.disconnect(client);
            }
        }
        if (FILE* f = std::fopen(rounds.c_str(), "a")) {
            std::fputc('.', f);
            std::fclose(f);
        }
    }
}
