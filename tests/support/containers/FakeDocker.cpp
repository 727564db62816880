// fake-docker: the docker tool as the container service's tests need it,
// over the engine model of FakeDockerState.h.
//
//   fake-docker --state DIR [--host unix://…] COMMAND …
//
// It logs every invocation, then answers from the state's scripts or from
// the model: container ls/ps (--all, --quiet, --no-trunc, --filter label=…
// or name=…), container inspect with the service's two --format templates,
// create, start, logs and rm. Any other --format exits 2 with "unknown
// format"; any other command or flag exits 2 as well.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "FakeDockerState.h"

namespace {

using dravik::test::FakeDockerState;
using Json = FakeDockerState::Json;

// The service's templates, byte for byte.
const std::string kDetailsTemplate =
    "{\"id\":{{json .Id}},\"name\":{{json .Name}},\"imageID\":{{json .Image}},"
    "\"imageName\":{{json .Config.Image}},\"running\":{{json .State.Running}},"
    "\"paused\":{{json .State.Paused}},\"mounts\":{{json .Mounts}},"
    "\"logType\":{{json .HostConfig.LogConfig.Type}},"
    "\"logOptions\":{{if .HostConfig.LogConfig.Config}}{{json .HostConfig.LogConfig.Config}}{{else}}{}{{end}}}";
const std::string kStateTemplate = "{{json .State}}";

struct Exit {
    int status;
};

[[noreturn]] void fail(int status, const std::string& message) {
    std::cerr << message << "\n";
    throw Exit{status};
}

std::string now() {
    char text[32];
    const std::time_t t = std::time(nullptr);
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
    return text;
}

std::string randomID() {
    unsigned char bytes[32];
    std::ifstream random("/dev/urandom", std::ios::binary);
    random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    static const char* digits = "0123456789abcdef";
    std::string id;
    for (unsigned char b : bytes) {
        id += digits[b >> 4];
        id += digits[b & 15];
    }
    return id;
}

bool isRunning(const Json& c) {
    const std::string s = c.value("status", "exited");
    return s == "running" || s == "paused";
}

class Engine {
public:
    explicit Engine(Json& state) : m_state(state) {}

    // A container by full ID, name (with or without "/") or unique ID prefix.
    Json* find(const std::string& key) {
        Json* byPrefix = nullptr;
        int prefixes = 0;
        for (auto& c : m_state["containers"]) {
            const std::string id = c["id"], name = c["name"];
            if (id == key || name == key || name == "/" + key) return &c;
            if (!key.empty() && id.starts_with(key)) {
                byPrefix = &c;
                ++prefixes;
            }
        }
        return prefixes == 1 ? byPrefix : nullptr;
    }

    void remove(const std::string& id) {
        auto& list = m_state["containers"];
        for (auto it = list.begin(); it != list.end(); ++it) {
            if ((*it)["id"] == id) {
                list.erase(it);
                return;
            }
        }
    }

    void list(const std::vector<std::string>& args) {
        bool all = false, quiet = false, noTrunc = false;
        std::vector<std::string> filters;
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& a = args[i];
            if (a == "--all" || a == "-a") all = true;
            else if (a == "--quiet" || a == "-q") quiet = true;
            else if (a == "--no-trunc") noTrunc = true;
            else if ((a == "--filter" || a == "-f") && i + 1 < args.size()) filters.push_back(args[++i]);
            else fail(2, "unknown flag: " + a);
        }
        if (!quiet) fail(2, "fake-docker lists only with --quiet");
        for (const auto& c : m_state["containers"]) {
            if (!all && !isRunning(c)) continue;
            if (!matches(c, filters)) continue;
            const std::string id = c["id"];
            std::cout << (noTrunc ? id : id.substr(0, 12)) << "\n";
        }
    }

    void inspect(const std::vector<std::string>& args) {
        if (args.size() < 2 || (args[0] != "--format" && args[0] != "-f")) fail(2, "fake-docker inspects only with --format");
        const std::string& format = args[1];
        if (format != kDetailsTemplate && format != kStateTemplate) fail(2, "unknown format: " + format);
        if (args.size() < 3) fail(1, "\"docker container inspect\" requires at least 1 argument.");
        bool missing = false;
        for (std::size_t i = 2; i < args.size(); ++i) {
            const Json* c = find(args[i]);
            if (!c) {
                std::cerr << "Error: No such container: " << args[i] << "\n";
                missing = true;
                continue;
            }
            std::cout << (format == kStateTemplate ? stateOf(*c).dump() : details(*c)) << "\n";
        }
        if (missing) throw Exit{1};
    }

    void create(const std::vector<std::string>& args) {
        static const std::set<std::string> withValue{"--name", "--label", "-l", "--volume", "-v", "--mount", "--network",
                                                     "--net", "--entrypoint", "--user", "-u", "--env", "-e",
                                                     "--workdir", "-w", "--pid", "--restart", "--log-driver",
                                                     "--log-opt", "--publish", "-p", "--cap-add", "--security-opt"};
        static const std::set<std::string> flags{"--privileged", "--rm", "--read-only", "--init", "-i", "-t",
                                                 "--interactive", "--tty"};
        Json c{{"id", randomID()}, {"name", ""}, {"labels", Json::object()}, {"mounts", Json::array()},
               {"status", "created"}, {"exitCode", 0}, {"startedAt", "0001-01-01T00:00:00Z"},
               {"restartPolicy", "no"}, {"log", ""}, {"logType", "json-file"}, {"logOptions", Json::object()}};
        std::size_t i = 0;
        for (; i < args.size() && args[i].starts_with("-"); ++i) {
            std::string option = args[i], value;
            if (const auto equals = option.find('='); equals != std::string::npos) {
                value = option.substr(equals + 1);
                option = option.substr(0, equals);
            } else if (withValue.contains(option)) {
                if (i + 1 >= args.size()) fail(125, "flag needs an argument: " + option);
                value = args[++i];
            } else if (!flags.contains(option)) {
                fail(125, "unknown flag: " + option);
            }
            if (option == "--name") c["name"] = "/" + value;
            if (option == "--label" || option == "-l") {
                const auto eq = value.find('=');
                c["labels"][value.substr(0, eq)] = eq == std::string::npos ? "" : value.substr(eq + 1);
            }
            if (option == "--restart") c["restartPolicy"] = value;
            if (option == "--volume" || option == "-v") {
                const auto colon = value.find(':');
                const std::string source = value.substr(0, colon);
                const std::string rest = colon == std::string::npos ? source : value.substr(colon + 1);
                const std::string destination = rest.substr(0, rest.find(':'));
                if (source.starts_with("/")) c["mounts"].push_back({{"Type", "bind"}, {"Source", source}, {"Destination", destination}});
                else c["mounts"].push_back({{"Type", "volume"}, {"Name", source}, {"Destination", destination}});
            }
        }
        if (i >= args.size()) fail(125, "\"docker create\" requires at least 1 argument.");
        c["imageName"] = args[i];
        c["image"] = imageID(args[i]);
        if (c["name"] == "") c["name"] = "/fake_" + std::string(c["id"]).substr(0, 8);
        if (const Json* other = find(c["name"]))
            fail(125, "docker: Error response from daemon: Conflict. The container name \"" + std::string(c["name"]) +
                          "\" is already in use by container \"" + std::string((*other)["id"]) + "\".");
        m_state["containers"].push_back(c);
        std::cout << std::string(c["id"]) << "\n";
    }

    void start(const std::vector<std::string>& args) {
        for (const auto& key : args) {
            Json* c = find(key);
            if (!c) fail(1, "Error response from daemon: No such container: " + key);
            const Json behaviour = m_state.value("onStart", Json::object());
            (*c)["status"] = behaviour.value("status", "exited");
            (*c)["exitCode"] = behaviour.value("exitCode", 0);
            (*c)["log"] = behaviour.value("log", "");
            (*c)["startedAt"] = now();
            std::cout << key << "\n";
        }
    }

    void logs(const std::vector<std::string>& args) {
        if (args.size() != 1) fail(2, "fake-docker logs takes one container");
        const Json* c = find(args[0]);
        if (!c) fail(1, "Error response from daemon: No such container: " + args[0]);
        std::cout << std::string((*c)["log"]);
    }

    void rm(const std::vector<std::string>& args) {
        bool force = false;
        bool failed = false;
        for (const auto& a : args) {
            if (a == "--force" || a == "-f") {
                force = true;
                continue;
            }
            if (a.starts_with("-")) fail(2, "unknown flag: " + a);
            Json* c = find(a);
            if (!c) {
                std::cerr << "Error response from daemon: No such container: " << a << "\n";
                failed = true;
                continue;
            }
            if (isRunning(*c) && !force) {
                std::cerr << "Error response from daemon: cannot remove container \"" << std::string((*c)["name"])
                          << "\": container is running: stop the container before removing or force remove\n";
                failed = true;
                continue;
            }
            remove((*c)["id"]);
            std::cout << a << "\n";
        }
        if (failed) throw Exit{1};
    }

private:
    static bool matches(const Json& c, const std::vector<std::string>& filters) {
        for (const auto& filter : filters) {
            if (filter.starts_with("label=")) {
                const std::string label = filter.substr(6);
                const auto eq = label.find('=');
                const Json labels = c.value("labels", Json::object());
                const std::string key = label.substr(0, eq);
                if (!labels.contains(key)) return false;
                if (eq != std::string::npos && labels[key] != label.substr(eq + 1)) return false;
            } else if (filter.starts_with("name=")) {
                if (!std::regex_search(std::string(c["name"]), std::regex(filter.substr(5)))) return false;
            } else {
                fail(2, "unsupported filter: " + filter);
            }
        }
        return true;
    }

    std::string imageID(const std::string& reference) const {
        for (const auto& image : m_state["images"])
            for (const auto& tag : image.value("tags", Json::array()))
                if (tag == reference) return image["id"];
        return "sha256:" + std::string(64, '0');
    }

    static Json stateOf(const Json& c) {
        const std::string s = c.value("status", "exited");
        return Json{{"Status", s},
                    {"Running", s == "running" || s == "paused"},
                    {"Paused", s == "paused"},
                    {"Restarting", false},
                    {"OOMKilled", false},
                    {"Dead", s == "dead"},
                    {"Pid", s == "running" || s == "paused" ? 4242 : 0},
                    {"ExitCode", c.value("exitCode", 0)},
                    {"Error", ""},
                    {"StartedAt", c.value("startedAt", "0001-01-01T00:00:00Z")},
                    {"FinishedAt", "0001-01-01T00:00:00Z"}};
    }

    static std::string details(const Json& c) {
        Json mounts = Json::array();
        for (const auto& m : c.value("mounts", Json::array())) {
            const std::string type = m.value("Type", "volume");
            if (type == "volume") {
                const std::string name = m.value("Name", "");
                mounts.push_back({{"Type", type}, {"Name", name},
                                  {"Source", "/var/lib/docker/volumes/" + name + "/_data"},
                                  {"Destination", m["Destination"]}, {"Driver", "local"}, {"Mode", "z"},
                                  {"RW", true}, {"Propagation", ""}});
            } else {
                mounts.push_back({{"Type", type}, {"Source", m.value("Source", "/")},
                                  {"Destination", m["Destination"]}, {"Mode", ""}, {"RW", true},
                                  {"Propagation", "rprivate"}});
            }
        }
        const Json options = c.value("logOptions", Json::object());
        const std::string s = c.value("status", "exited");
        return "{\"id\":" + c["id"].dump() + ",\"name\":" + c["name"].dump() + ",\"imageID\":" +
               c.value("image", Json("sha256:" + std::string(64, '0'))).dump() + ",\"imageName\":" +
               c.value("imageName", Json("")).dump() + ",\"running\":" +
               Json(s == "running" || s == "paused").dump() + ",\"paused\":" + Json(s == "paused").dump() +
               ",\"mounts\":" + mounts.dump() + ",\"logType\":" + c.value("logType", Json("json-file")).dump() +
               ",\"logOptions\":" + (options.empty() ? std::string("{}") : options.dump()) + "}";
    }

    Json& m_state;
};

int dispatch(Json& state, std::vector<std::string> args) {
    Engine engine(state);
    if (args.empty()) fail(2, "no command");
    std::string command = args[0];
    args.erase(args.begin());
    if (command == "container") {
        if (args.empty()) fail(2, "no container command");
        command = args[0];
        args.erase(args.begin());
        if (command == "ls" || command == "ps" || command == "list") engine.list(args);
        else if (command == "inspect") engine.inspect(args);
        else if (command == "create") engine.create(args);
        else if (command == "start") engine.start(args);
        else if (command == "logs") engine.logs(args);
        else if (command == "rm") engine.rm(args);
        else fail(2, "unknown container command: " + command);
    } else if (command == "ps") engine.list(args);
    else if (command == "create") engine.create(args);
    else if (command == "start") engine.start(args);
    else if (command == "logs") engine.logs(args);
    else if (command == "rm") engine.rm(args);
    else fail(2, "unknown command: " + command);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "--state") {
        std::cerr << "usage: fake-docker --state DIR [docker arguments]\n";
        return 2;
    }
    const FakeDockerState folder(argv[2]);
    std::vector<std::string> args(argv + 3, argv + argc);
    FakeDockerState::Lock lock(folder.folder());
    {
        std::ofstream log(folder.logPath(), std::ios::app);
        log << Json(args).dump() << "\n";
    }
    if (args.size() >= 2 && args[0] == "--host") args.erase(args.begin(), args.begin() + 2);
    Json state = folder.load();
    int status = 0;
    try {
        bool answered = false;
        auto& scripts = state["scripts"];
        for (auto it = scripts.begin(); it != scripts.end(); ++it) {
            if ((*it)["argv"].get<std::vector<std::string>>() != args) continue;
            Json script = *it;
            const int times = script.value("times", 1) - 1;
            if (times <= 0) scripts.erase(it);
            else (*it)["times"] = times;
            Engine engine(state);
            for (const auto& id : script.value("removeContainers", Json::array())) engine.remove(id);
            if (!script.value("passThrough", false)) {
                std::cout << script.value("output", "");
                status = script.value("status", 0);
                answered = true;
            }
            break;
        }
        if (!answered) status = dispatch(state, args);
    } catch (const Exit& exit) {
        status = exit.status;
    }
    std::cout.flush();
    folder.save(state);
    return status;
}
