/*
 * Runs command-line disk tools and turns each outcome into a status and a text. A tool that is
 * missing, can't be started or prints too much gives status 1 and a readable line rather than an
 * exception. The retrying variant repeats the plain run until it succeeds or time is up. argv must
 * hold at least the tool's name, or at(0) throws.
 */
#include "platform/DiskTools.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "platform/Clock.h"
#include "platform/Processes.h"

namespace dravik::DiskTools {

DiskToolResult run(ProcessRunner& runner, const std::vector<std::string>& argv,
                   const std::optional<std::string>& input) {
    const char* path = std::getenv("PATH");
    // A user's PATH often lacks the sbin folders, where many disk tools live.
    const std::string search = std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
    const auto executable = findExecutable(argv.at(0), search);
    if (!executable) return {1, argv[0] + " isn’t installed.\n"};
    ProcessRequest request;
    request.launch.executable = *executable;
    request.launch.arguments.assign(argv.begin() + 1, argv.end());
    request.launch.environment = currentEnvironment();
    request.input = input;
    request.mergeOutput = true;
    ProcessResult result;
    try {
        result = runner.run(request, std::stop_token());
    } catch (const std::system_error& error) {
        return {1, argv[0] + " couldn’t be started: " + error.what() + "\n"};
    }
    if (!result.status) return {1, result.output + argv[0] + " printed too much and was stopped.\n"};
    const ExitStatus& status = *result.status;
    // An end by signal follows the shell's convention: signal 9 becomes 137.
    return {status.kind == ExitStatus::Kind::exited ? status.value : 128 + status.value, std::move(result.output)};
}

DiskToolResult runWhileRefused(ProcessRunner& runner, Clock& clock, const std::vector<std::string>& argv,
                               double seconds) {
    // Negative seconds count as zero, which still allows one run.
    const std::uint64_t deadline =
        clock.continuousNanoseconds() + static_cast<std::uint64_t>(std::max(seconds, 0.0) * 1e9);
    for (;;) {
        DiskToolResult result = run(runner, argv);
        // The deadline is checked only between runs, so a run under way is never cut short. Any
        // nonzero status counts as refused.
        if (result.status == 0 || clock.continuousNanoseconds() >= deadline) return result;
        clock.sleepFor(0.1, std::stop_token());
    }
}

std::string lastLines(const std::string& output, std::size_t count) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < output.size()) {
        std::size_t end = output.find('\n', begin);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(begin, end - begin);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
        begin = end + 1;
    }
    std::string text;
    // The comparison avoids unsigned wrap when there are fewer lines than asked for. For "a\n\nb
    // \nc" and a count of 2, blank lines are dropped and the result is "b\nc\n".
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
}

}  // namespace dravik::DiskTools
