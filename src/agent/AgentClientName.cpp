/*
 * Turns the name a client reported into one to show, by looking for known parts in its lowercased
 * form.
 */
#include "agent/AgentClientName.h"

#include <array>
#include <string_view>
#include <utility>

#include "core/TextRules.h"

namespace dravik::AgentClientName {

std::string display(const std::optional<std::string>& name) {
    if (!name || name->empty()) return "An AI agent";
    const std::string lower = lowercased(*name);
    // Tried in order: a name holding both "cursor" and "claude" is Cursor.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kContained{{
        {"claude-code", "Claude Code"},
        {"claude code", "Claude Code"},
        {"codex", "Codex"},
        {"cursor", "Cursor"},
        {"claude", "Claude"},
    }};
    // A part may stand anywhere, so "my-codex-build" shows as Codex. The longer "claude-code" has
    // to come before "claude", which would match it too.
    for (const auto& [part, shown] : kContained)
        if (lower.find(part) != std::string::npos) return std::string(shown);
    // Only as a prefix, unlike the parts above.
    if (lower.starts_with("local-agent-mode")) return "Claude";
    return *name;
}

}  // namespace dravik::AgentClientName
