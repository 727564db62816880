/*
 * Turns manifests into a map from executable and arguments to a list of answers, and serves run()
 * from that map. Each call is logged, looked up and answered under one mutex, so the log order is
 * the order in which answers were handed out. An answer can pull in a further manifest, which
 * changes what later calls get.
 */
#include "RecordedDiskTool.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace dravik {
namespace {

constexpr const char* kDiskutil = "/usr/sbin/diskutil";

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("Cannot read " + path);
    std::ostringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    // For example "data/list.json" gives "data", and a bare "list.json" gives ".", so the names in
    // a manifest resolve beside it.
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

}  // namespace

void RecordedDiskTool::load(const std::string& manifest) {
    std::lock_guard lock(m_mutex);
    loadLocked(manifest);
}

// The caller must hold m_mutex. run() gets here with the lock already taken, and going through
// load() would lock it a second time.
void RecordedDiskTool::loadLocked(const std::string& manifest) {
    const nlohmann::json document = nlohmann::json::parse(readFile(manifest));
    const std::string folder = folderOf(manifest);
    auto answerOf = [&](const nlohmann::json& item) {
        Answer answer;
        answer.status = item.value("status", 0);
        if (item.contains("output")) answer.output = readFile(folder + "/" + item.at("output").get<std::string>());
        // When an item has both "output" and "text", "text" wins, though the output file must
        // still be readable.
        if (item.contains("text")) answer.output = item.at("text").get<std::string>();
        if (item.contains("then")) answer.then = folder + "/" + item.at("then").get<std::string>();
        return answer;
    };
    for (const nlohmann::json& item : document.at("calls")) {
        Entry entry;
        if (item.contains("answers"))
            for (const nlohmann::json& answer : item.at("answers")) entry.answers.push_back(answerOf(answer));
        else
            entry.answers.push_back(answerOf(item));
        // run() takes size() - 1 as the last index, which would wrap around for an empty list.
        if (entry.answers.empty()) throw std::runtime_error(manifest + " records a call without an answer");
        Key key{item.value("executable", std::string(kDiskutil)), item.at("arguments").get<std::vector<std::string>>()};
        // The whole entry is replaced, so its count of given answers starts again at 0.
        m_entries[std::move(key)] = std::move(entry);
    }
}

void RecordedDiskTool::answer(const std::vector<std::string>& arguments, int status, std::string output) {
    std::lock_guard lock(m_mutex);
    Entry entry;
    entry.answers.push_back({status, std::move(output), std::nullopt});
    m_entries[{kDiskutil, arguments}] = std::move(entry);
}

DiskToolResult RecordedDiskTool::run(const std::string& executable, const std::vector<std::string>& arguments,
                                     const std::optional<std::string>& input) {
    std::lock_guard lock(m_mutex);
    // Logged before the lookup, so calls that nobody recorded show up too.
    m_calls.push_back({executable, arguments, input});
    auto found = m_entries.find({executable, arguments});
    if (found == m_entries.end())
        return {1, "Could not find disk: " + (arguments.empty() ? std::string() : arguments.back()) + "\n"};
    Entry& entry = found->second;
    // With two answers, successive calls use index 0, 1, 1 and so on. The answer is copied because
    // loading the next manifest may replace this very entry and destroy its list.
    const Answer answer = entry.answers[std::min(entry.next, entry.answers.size() - 1)];
    // Counted before the load: afterwards the entry may hold the new manifest's answers, and the
    // first of them would be skipped.
    ++entry.next;
    if (answer.then) loadLocked(*answer.then);
    return {answer.status, answer.output};
}

DiskToolLaunch RecordedDiskTool::launchCommand(const std::string& executable, const std::vector<std::string>&) {
    return {{}, "A recorded " + executable + " has nothing to launch."};
}

std::vector<RecordedDiskTool::Call> RecordedDiskTool::calls() const {
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<std::vector<std::string>> RecordedDiskTool::arguments() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::vector<std::string>> all;
    for (const Call& call : m_calls) all.push_back(call.arguments);
    return all;
}

void RecordedDiskTool::clearCalls() {
    std::lock_guard lock(m_mutex);
    m_calls.clear();
}

}  // namespace dravik
