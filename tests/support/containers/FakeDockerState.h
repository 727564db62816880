#pragma once

// The engine model behind the fake docker tool (fake-docker) and the fake
// Engine API: one JSON file in a state folder, read and written under an
// flock so that commands running side by side see one engine.
//
// state.json:
//   "daemonID": the engine's ID;
//   "containers": [{ "id" (64 hex digits), "name" ("/name"), "image"
//     ("sha256:…"), "imageName", "labels" {…}, "mounts" [{"Type", "Name",
//     "Destination"}], "status" (created, running, paused, exited, dead),
//     "exitCode", "startedAt", "restartPolicy", "log", "logType",
//     "logOptions" {…} }];
//     "entrypoint", "cmd" [… after the image];
//   "volumes": [{ "name", "createdAt", "labels" {…}, "size" (null: no
//     UsageData), "folder" (the host folder a helper mounts) }];
//   "buildCache": the "BuildCache" records of /system/df, as given;
//   "images": [{ "id", "tags" […], "size", "sharedSize" }];
//   "onStart": how a started container goes on: { "status" (default
//     "exited"), "exitCode", "log" };
//   "scripts": scripted outcomes, matched on the arguments after --host:
//     [{ "argv" […], "times" (default 1), "status", "output",
//        "removeContainers" […ids] (removed first), "passThrough" (then run
//        the command normally instead of answering "status"/"output") }];
//     instead of "argv", "match" […regular expressions, one per argument];
//     side effects run first: "daemonID", "startContainer" (an id),
//     "addContainer" {…}, "removePaths" […files];
//   a container's "startsRunning" (keeps running when started), and the
//     "serverPid", "serverPort" and "env" of a registry `run` started.
// log: one JSON array of arguments per invocation, in order.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace dravik::test {

class FakeDockerState {
public:
    using Json = nlohmann::ordered_json;

    explicit FakeDockerState(std::string folder) : m_folder(std::move(folder)) {}

    const std::string& folder() const { return m_folder; }
    std::string statePath() const { return m_folder + "/state.json"; }
    std::string logPath() const { return m_folder + "/log"; }

    // Holds the folder's lock for its lifetime.
    class Lock {
    public:
        explicit Lock(const std::string& folder) : m_fd(::open((folder + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
            if (m_fd < 0 || ::flock(m_fd, LOCK_EX) != 0) throw std::runtime_error("cannot lock " + folder);
        }
        ~Lock() { ::close(m_fd); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        int m_fd;
    };

    Json load() const {
        std::ifstream in(statePath());
        if (!in) return emptyState();
        std::stringstream text;
        text << in.rdbuf();
        Json state = Json::parse(text.str());
        for (const char* list : {"containers", "volumes", "images", "scripts"})
            if (!state.contains(list)) state[list] = Json::array();
        if (!state.contains("daemonID")) state["daemonID"] = "FAKE:DAEMON";
        return state;
    }
    void save(const Json& state) const {
        const std::string temporary = statePath() + ".new";
        {
            std::ofstream out(temporary, std::ios::trunc);
            out << state.dump(1);
            out.close();
            // A full disk must not leave an empty engine behind.
            if (!out) throw std::runtime_error("cannot write " + temporary);
        }
        if (::rename(temporary.c_str(), statePath().c_str()) != 0) throw std::runtime_error("cannot save the state");
    }
    void write(const Json& state) const {
        Lock lock(m_folder);
        save(state);
    }
    Json read() const {
        Lock lock(m_folder);
        return load();
    }

    // Every logged invocation's arguments, in order.
    std::vector<std::vector<std::string>> log() const {
        Lock lock(m_folder);
        std::vector<std::vector<std::string>> calls;
        std::ifstream in(logPath());
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) calls.push_back(Json::parse(line).get<std::vector<std::string>>());
        return calls;
    }

    // Each logged invocation from the `from`th on, its arguments after
    // "--host" and its value joined by spaces.
    std::vector<std::string> commandLines(std::size_t from = 0) const {
        std::vector<std::string> lines;
        const auto calls = log();
        for (std::size_t i = from; i < calls.size(); ++i) {
            std::string line;
            for (std::size_t j = 2; j < calls[i].size(); ++j) line += (j > 2 ? " " : "") + calls[i][j];
            lines.push_back(line);
        }
        return lines;
    }

    static Json emptyState() {
        return Json{{"daemonID", "FAKE:DAEMON"},
                    {"containers", Json::array()},
                    {"volumes", Json::array()},
                    {"images", Json::array()},
                    {"scripts", Json::array()}};
    }

    // What the Engine API answers for "/info" and "/system/df". The daemon's
    // host name and kernel only when the state gives them ("hostName",
    // "kernelVersion").
    std::string info() const {
        const Json state = read();
        Json answer{{"ID", state["daemonID"]}};
        if (state.contains("hostName")) answer["Name"] = state["hostName"];
        if (state.contains("kernelVersion")) answer["KernelVersion"] = state["kernelVersion"];
        return answer.dump();
    }
    std::string systemDf() const {
        const Json state = read();
        Json images = Json::array(), containers = Json::array(), volumes = Json::array();
        std::int64_t layers = 0;
        for (const auto& image : state["images"]) {
            int users = 0;
            for (const auto& container : state["containers"])
                if (container.value("image", "") == image["id"]) ++users;
            Json entry{{"Id", image["id"]}, {"RepoTags", image.value("tags", Json::array())},
                       {"RepoDigests", image.value("digests", Json::array())},
                       {"Size", image.value("size", 0)}, {"SharedSize", image.value("sharedSize", 0)},
                       {"Containers", users}};
            layers += image.value("size", std::int64_t{0});
            images.push_back(entry);
        }
        for (const auto& container : state["containers"])
            containers.push_back(Json{{"Id", container["id"]}, {"SizeRw", container.value("sizeRw", 0)}});
        for (const auto& volume : state["volumes"])
            volumes.push_back(Json{{"Name", volume["name"]}, {"CreatedAt", volume.value("createdAt", "")},
                                   {"Labels", volume.value("labels", Json::object())},
                                   {"UsageData", volume.contains("size") && volume["size"].is_null()
                                                     ? Json(nullptr)
                                                     : Json{{"Size", volume.value("size", 0)}, {"RefCount", 0}}}});
        return Json{{"LayersSize", layers}, {"Images", images}, {"Containers", containers}, {"Volumes", volumes},
                    {"BuildCache", state.value("buildCache", Json::array())}}
            .dump();
    }

private:
    std::string m_folder;
};

}  // namespace dravik::test
