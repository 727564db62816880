#pragma once

#include <iosfwd>

namespace dravik {

// Stands in for the MCP server until it is built: reads standard input to
// its end (so a client's writes never fail), says on standard error that
// the server is not built, and ends the server mode normally.
class StandInAgentServer {
public:
    static constexpr const char* kMessage = "Dravik's MCP server is not built yet; no tools are served.";
    // Returns the exit status of the server mode (0).
    static int run(std::istream& input, std::ostream& error);
};

}  // namespace dravik
