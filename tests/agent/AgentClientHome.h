#pragma once

// A home folder for the agent-client tests: profile files that put
// $HOME/bin first on PATH for every login shell (Debian's /etc/profile
// resets PATH, so a command found there proves the login PATH), the
// stand-in "claude" and "codex" from fixtures/bin on request, and the
// stand-in's call log.

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Environment.h"
#include "TempTree.h"
#include "agent/AgentConnections.h"

#ifndef DRAVIK_AGENT_FIXTURES
#define DRAVIK_AGENT_FIXTURES DRAVIK_TEST_DIR "/fixtures"
#endif

namespace dravik::test {

class AgentClientHome {
public:
    // `homeName`: the home folder's name inside the temporary folder, which
    // may hold quotes, spaces, dollars and backslashes.
    explicit AgentClientHome(const std::string& homeName = "home") : env(tree.root()) {
        home = tree.makeDir(homeName);
        env.set("HOME", home);
        env.unset("CLAUDE_CONFIG_DIR");
        env.unset("CODEX_HOME");
        // A locale every machine has, so that no shell warns about it.
        env.set("LC_ALL", "C.UTF-8");
        env.set("LANG", "C.UTF-8");
        const std::string profile = "PATH=\"$HOME/bin:$PATH\"\nexport PATH\n";
        for (const char* name : {".profile", ".bash_profile", ".zprofile"}) write(name, profile);
        write(".zshrc", "# present, so that zsh asks nothing on its first start\n");
        std::filesystem::create_directories(home + "/bin");
    }

    std::string path(const std::string& relative) const { return home + "/" + relative; }

    void write(const std::string& relative, const std::string& bytes) const {
        std::filesystem::create_directories(std::filesystem::path(path(relative)).parent_path());
        std::ofstream out(path(relative), std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    std::optional<std::string> read(const std::string& relative) const {
        std::ifstream in(path(relative), std::ios::binary);
        if (!in) return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void installClaude() const { install("claude"); }
    void installCodex() const { install("codex"); }
    // How the stand-in's "mcp add" fails (see fixtures/bin/claude).
    void setClaudeMode(const std::string& mode) const { write("claude-mode", mode); }

    struct Call {
        std::string configDir;  // "<unset>" when the variable was not set
        std::vector<std::string> arguments;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls() const {
        std::vector<Call> out;
        std::vector<std::string> fields;
        const std::string log = read("claude-calls.log").value_or("");
        std::size_t start = 0;
        for (std::size_t nul; (nul = log.find('\0', start)) != std::string::npos; start = nul + 1)
            fields.push_back(log.substr(start, nul - start));
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i] != "CALL" || i + 1 >= fields.size()) continue;
            Call call{fields[++i], {}};
            while (++i < fields.size() && fields[i] != "END") call.arguments.push_back(fields[i]);
            out.push_back(std::move(call));
        }
        return out;
    }

    AgentConnections connections(const std::string& shellPath, const std::string& executable,
                                 double timeout = AgentShell::kDefaultTimeout) const {
        return AgentConnections{executable, home, AgentShell(shellPath, timeout)};
    }

    TempTree tree;
    EnvironmentGuard env;
    std::string home;

private:
    void install(const std::string& name) const {
        const std::string target = path("bin/" + name);
        std::filesystem::copy_file(std::string(DRAVIK_AGENT_FIXTURES) + "/bin/" + name, target,
                                   std::filesystem::copy_options::overwrite_existing);
        std::filesystem::permissions(target, std::filesystem::perms(0755));
    }
};

}  // namespace dravik::test
