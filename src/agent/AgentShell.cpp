/*
 * Runs a command line in the person's login shell and reduces what comes back to a status and
 * readable text. run() builds the process request, maps each way the process can end to a Result,
 * and passes captured output through withoutShellNoise. which() is built on run() and picks a path
 * out of the answer. No state changes between calls. shellQuoted stands apart and prepares text
 * for use inside such a line.
 */
#include "agent/AgentShell.h"

#include <chrono>
#include <regex>
#include <vector>

#include "core/TextRules.h"
#include "platform/Processes.h"

namespace dravik {
namespace {

// More than any answer of the clients' tools; a shell writing on is stopped.
constexpr std::size_t kOutputLimit = 16u << 20;

// "/bin/bash" gives "bash", and a name without a slash comes back whole. A trailing slash gives an
// empty name, which the caller skips.
std::string_view baseName(std::string_view path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool isJobControlWarning(std::string_view line, std::string_view shellPath) {
    // bash names itself by the base name, dash by the path it was started as.
    for (std::string_view name : {shellPath, baseName(shellPath)}) {
        // The line must be longer than the name plus ": ", which also keeps the substr calls in
        // range.
        if (name.empty() || line.size() <= name.size() + 2 || line.substr(0, name.size()) != name ||
            line.substr(name.size(), 2) != ": ")
            continue;
        const std::string rest(line.substr(name.size() + 2));
        // Built once, on first use; the language makes that initialisation safe across threads,
        // and matching only reads the regex.
        static const std::regex warning(
            R"(cannot set terminal process group \(-?[0-9]+\): Inappropriate ioctl for device|)"
            R"(no job control in this shell|[0-9]+: can't access tty; job control turned off)");
        // The whole remainder has to match, so a tool's line that merely mentions such a warning
        // is kept.
        if (std::regex_match(rest, warning)) return true;
    }
    return false;
}

}  // namespace

AgentShell::AgentShell() : AgentShell(loginShell(), kDefaultTimeout) {}

// Without a runner the system's is used; one passed in is borrowed and must outlive this value and
// its copies.
AgentShell::AgentShell(std::string shellPath, double timeout, ProcessRunner* runner)
    : shellPath(std::move(shellPath)), timeout(timeout), m_runner(runner ? runner : &ProcessRunner::system()) {}

std::string AgentShell::withoutShellNoise(std::string_view output, std::string_view shellPath) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The bound includes the size, so text ending in a line feed yields a last empty line and
    // empty output yields one; the break below then ends the loop.
    while (start <= output.size()) {
        const auto end = output.find('\n', start);
        std::string_view line = output.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!isJobControlWarning(line, shellPath)) lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // bash's interactive login shell says "logout" as it ends.
    while (!lines.empty() && trimmedWhitespaceAndNewlines(lines.back()).empty()) lines.pop_back();
    // Trailing blank lines are gone by now, so "a\nlogout\n" becomes "a". Only an exact final
    // "logout" is dropped; an earlier one stays.
    if (!lines.empty() && lines.back() == "logout") lines.pop_back();
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) joined += '\n';
        joined += lines[i];
    }
    return trimmedWhitespaceAndNewlines(joined);
}

AgentShell::Result AgentShell::run(const std::string& line, std::stop_token stop) const {
    ProcessRequest request;
    request.launch.executable = shellPath;
    // The command line is a single argument that the shell itself parses, so callers quote any
    // text in it that must stay literal.
    request.launch.arguments = {"-l", "-i", "-c", line};
    request.launch.environment = currentEnvironment();
    request.launch.newSession = true;
    request.mergeOutput = true;
    request.outputLimit = kOutputLimit;
    request.timeout = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(timeout));
    ProcessResult result;
    try {
        result = m_runner->run(request, std::move(stop));
    } catch (const std::system_error& error) {
        // The shell could not start (or its pipe could not be made).
        return {-1, error.what()};
    }
    switch (result.end) {
        case ProcessEnd::timedOut: return {-1, kTimedOut};
        case ProcessEnd::cancelled: return {-1, "Cancelled."};
        case ProcessEnd::outputLimitExceeded:
            // The text gathered up to the limit is still returned. A cut can split a character,
            // which is one reason for repairing the UTF-8.
            return {-1, withoutShellNoise(repairedUTF8(result.output), shellPath)};
        case ProcessEnd::exited: break;
    }
    std::int32_t status = -1;
    if (result.status) status = result.status->value;  // the exit code, or the signal that ended it
    return {status, withoutShellNoise(repairedUTF8(result.output), shellPath)};
}

std::optional<std::string> AgentShell::which(const std::string& name, std::stop_token stop) const {
    const Result result = run("command -v " + name, std::move(stop));
    if (result.status != 0) return std::nullopt;
    // Start-up files may print before the answer, so the last non-empty line counts:
    // "Welcome\n/usr/bin/git" gives "/usr/bin/git".
    std::string_view last;
    std::string_view rest = result.output;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view piece = rest.substr(0, end);
        if (!piece.empty()) last = piece;
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
    // For an alias or a function "command -v" prints a definition or a bare name, neither of which
    // starts with a slash.
    if (last.empty() || last.front() != '/') return std::nullopt;
    return std::string(last);
}

// A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
// escaped quote and opens it again: it's becomes 'it'\''s'. Empty text gives '', still one
// argument.
std::string shellQuoted(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    quoted += '\'';
    return quoted;
}

}  // namespace dravik
