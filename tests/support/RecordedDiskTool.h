#pragma once

// A disk tool that answers from recorded transcripts instead of running
// anything. A manifest (JSON) maps argument vectors to an exit status and
// the output to give:
//
//   {"calls": [
//     {"arguments": ["list", "-plist"], "output": "list.plist"},
//     {"arguments": ["info", "-plist", "disk9"], "status": 1, "text": "Could not find disk: disk9\n"},
//     {"arguments": ["eraseVolume", "ExFAT", "X", "disk4s2"], "text": "Finished erase\n",
//      "then": "after-erase.json"},
//     {"arguments": ["list", "-plist"], "answers": [{"output": "a.plist"}, {"output": "b.plist"}]}
//   ]}
//
// "output" names a file beside the manifest, "text" gives the output itself;
// "status" defaults to 0 and "executable" to /usr/sbin/diskutil. "answers"
// are given one per call, the last one again and again. "then" loads another
// manifest once that answer was given, whose entries replace those with the
// same arguments (the layout after an action). Arguments nobody recorded get
// status 1 and "Could not find disk: <last argument>". Every call is logged
// with its standard input; nothing can be launched from it.
//
// Threads: every member may be called from any thread.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/DiskTool.h"

namespace dravik {

class RecordedDiskTool final : public DiskTool {
public:
    struct Call {
        std::string executable;
        std::vector<std::string> arguments;
        std::optional<std::string> input;
        bool operator==(const Call&) const = default;
    };

    RecordedDiskTool() = default;
    // Loads `manifest`; throws std::runtime_error when it cannot be read.
    explicit RecordedDiskTool(const std::string& manifest) { load(manifest); }

    // Adds the manifest's entries, replacing those with the same arguments.
    void load(const std::string& manifest);
    // One answer for `arguments` of diskutil, replacing what was recorded.
    void answer(const std::vector<std::string>& arguments, int status, std::string output);

    DiskToolResult run(const std::string& executable, const std::vector<std::string>& arguments,
                       const std::optional<std::string>& input) override;
    DiskToolLaunch launchCommand(const std::string& executable, const std::vector<std::string>& arguments) override;

    std::vector<Call> calls() const;
    // Only the argument vectors of the calls, in order.
    std::vector<std::vector<std::string>> arguments() const;
    void clearCalls();

private:
    struct Answer {
        int status = 0;
        std::string output;
        std::optional<std::string> then;  // a manifest to load after answering
    };
    struct Entry {
        std::vector<Answer> answers;
        std::size_t next = 0;
    };
    using Key = std::pair<std::string, std::vector<std::string>>;

    void loadLocked(const std::string& manifest);

    mutable std::mutex m_mutex;
    std::map<Key, Entry> m_entries;
    std::vector<Call> m_calls;
};

}  // namespace dravik
