#pragma once

// The line loop of the "mcp" mode: one JSON-RPC message per line on
// standard input, one reply per line on standard output, nothing else ever
// written there. A line that is not a JSON object gets the parse-error
// reply and the loop goes on; it ends at the end of input or when standard
// output is gone (the client closed its end).
//
// Threads: runs on the calling thread to the end; no other thread.

#include <optional>
#include <string>
#include <string_view>

namespace dravik {

class AgentMCPServer;

namespace AgentStdioLoop {

// Ignores SIGPIPE for the rest of the process, then serves `input` and
// `output` (descriptors, not owned) until input ends or output is closed.
void run(AgentMCPServer& server, int input = 0, int output = 1);

// The reply to one raw line, as the line to write without its line feed;
// nothing when the line is blank or the message needs no reply.
std::optional<std::string> replyLine(AgentMCPServer& server, std::string_view line);

}  // namespace AgentStdioLoop
}  // namespace dravik
