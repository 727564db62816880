#pragma once

#include <optional>
#include <string>

namespace dravik {

// How the application names an agent from the name its MCP client reported.
namespace AgentClientName {

// "An AI agent" for no name or an empty one; the product's own name for the
// clients it knows ("Claude Code", "Codex", "Cursor", "Claude"); any other
// name unchanged.
std::string display(const std::optional<std::string>& name);

}  // namespace AgentClientName
}  // namespace dravik
