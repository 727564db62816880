#pragma once

// Runs one command line through the person's login shell, as a login and
// interactive shell, so that the PATH its start-up files set applies.
//
// Threads: a plain value; run() and which() may be called from any number
// of threads at once and block their caller until the shell ends or the
// time-out stops it (20 s by default): never call them on the main thread.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace dravik {

class ProcessRunner;

class AgentShell {
public:
    static constexpr double kDefaultTimeout = 20;
    static constexpr const char* kTimedOut = "Timed out.";

    struct Result {
        // The shell's exit status; -1 when it could not start, did not end
        // in time or was stopped.
        std::int32_t status = -1;
        // Standard output and error together, trimmed, without the shell's
        // own job-control noise; or the failure text.
        std::string output;
        bool operator==(const Result&) const = default;
    };

    // The login shell (loginShell()) and the default time-out, over the
    // system's process runner.
    AgentShell();
    AgentShell(std::string shellPath, double timeout, ProcessRunner* runner = nullptr);

    std::string shellPath;
    double timeout = kDefaultTimeout;  // seconds, on the continuous clock

    // Runs {shellPath, "-l", "-i", "-c", line} with the process's own
    // environment, standard input from /dev/null, output and error on one
    // pipe, in a session of its own (no controlling terminal, so that an
    // interactive shell never stops for it). A stop request ends the shell
    // as a time-out does.
    Result run(const std::string& line, std::stop_token stop = {}) const;

    // The absolute path of `name` as "command -v" finds it in the login
    // shell (the last line of its answer); nothing for an alias, a
    // function, a missing command or a failed shell.
    std::optional<std::string> which(const std::string& name, std::stop_token stop = {}) const;

    // `output` without the lines an interactive shell prints when it has no
    // terminal (job-control warnings, bash's closing "logout"), trimmed.
    static std::string withoutShellNoise(std::string_view output, std::string_view shellPath);

private:
    ProcessRunner* m_runner;  // non-owning; the system runner lives for the whole process
};

// `text` wrapped in single quotes for the shell, every single quote inside
// it written as '\''. Nothing else is escaped.
std::string shellQuoted(std::string_view text);

}  // namespace dravik
