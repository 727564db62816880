// fake-docker: the docker tool as the container service's tests need it,
// over the engine model of FakeDockerState.h.
//
//   fake-docker --state DIR [--host unix://…] COMMAND …
//
// It logs every invocation, then answers from the state's scripts or from
// the model: container ls/ps (--all, --quiet, --no-trunc, --filter label=…
// or name=…), container inspect with the service's two --format templates,
// create, start, logs and rm, volume inspect by name. A started container
// whose entry point is /bin/sh with "-c" and a script runs that script for
// real under busybox (unless the state scripts "onStart"). Any other --format exits 2 with "unknown
// format"; any other command or flag exits 2 as well.
//
// For a reviewed cleanup (CleanupCommands below): container stop, volume
// inspect with the identity template and volume rm, image inspect (tags,
// ID, or ID with every reference), image rm and tag, pull --quiet and
// builder prune --all --force. Images are found by ID, tag or digest
// ("digests" of the model); as the real engine does, an image with more
// than one reference cannot be removed by its ID, removing a tag or digest
// untags it, and the last reference goes with the image. A started
// container whose name begins with a key of "onStartNamed" goes on as that
// entry says ({ "status", "exitCode", "log" }, like "onStart"). A create
// with "--pull never" of a tag no image carries fails as docker does.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <set>
#include <string>
#include <vector>

#include "FakeDockerState.h"
#include "LoopbackPort.h"

namespace {

using dravik::test::FakeDockerState;
using Json = FakeDockerState::Json;
using dravik::test::acceptsOnLoopback;
using dravik::test::freeLoopbackPort;

// The service's templates, byte for byte.
const std::string kDetailsTemplate =
    "{\"id\":{{json .Id}},\"name\":{{json .Name}},\"imageID\":{{json .Image}},"
    "\"imageName\":{{json .Config.Image}},\"running\":{{json .State.Running}},"
    "\"paused\":{{json .State.Paused}},\"mounts\":{{json .Mounts}},"
    "\"logType\":{{json .HostConfig.LogConfig.Type}},"
    "\"logOptions\":{{if .HostConfig.LogConfig.Config}}{{json .HostConfig.LogConfig.Config}}{{else}}{}{{end}}}";
const std::string kStateTemplate = "{{json .State}}";
// inspect() compares templates as whole strings, so a change of even one space in the service's
// text ends in "unknown format" until it is repeated here.
const std::string kRuntimeTemplate =
    "{\"running\":{{json .State.Running}},\"startedAt\":{{json .State.StartedAt}},"
    "\"restartPolicy\":{{json .HostConfig.RestartPolicy.Name}},"
    "\"maximumRetryCount\":{{json .HostConfig.RestartPolicy.MaximumRetryCount}}}";
// Ties a container to its volume's folder: the mount with this destination is the one whose folder
// the registry programs and shell scripts work on.
const std::string kRegistryPath = "/var/lib/registry";

// Thrown to leave a command from any depth. main() catches it and still saves the state, which a
// direct call of std::exit would skip.
struct Exit {
    int status;
};

// Whatever the command changed in the model before failing is kept, since main() saves after a
// failure as well.
[[noreturn]] void fail(int status, const std::string& message) {
    std::cerr << message << "\n";
    throw Exit{status};
}

// UTC, as the trailing Z says, in whole seconds: two starts within the same second get the same
// time.
std::string now() {
    char text[32];
    const std::time_t t = std::time(nullptr);
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&t));
    return text;
}

// Turns 32 random bytes into 64 hex digits, high half first, so the byte 0xa3 becomes "a3".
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

// A paused container counts as running, and a record without a status counts as exited.
bool isRunning(const Json& c) {
    const std::string s = c.value("status", "exited");
    return s == "running" || s == "paused";
}

// Answers the container commands by changing the JSON model in place. The pointers find() returns
// point into the containers array, so they must not be used after a container has been added or
// erased.
class Engine {
public:
    Engine(Json& state, std::string stateFolder) : m_state(state), m_stateFolder(std::move(stateFolder)) {}

    // A container by full ID, name (with or without "/") or unique ID prefix.
    Json* find(const std::string& key) {
        // An exact match returns at once, while prefix matches are only counted. With the IDs
        // "ab1…" and "ab2…", the key "ab" finds nothing and "ab1" finds the first.
        Json* byPrefix = nullptr;
        int prefixes = 0;
        for (auto& c : m_state["containers"]) {
            const std::string id = c["id"], name = c["name"];
            if (id == key || name == key || name == "/" + key) return &c;
            // An empty key would be a prefix of every ID, so it is kept out.
            if (!key.empty() && id.starts_with(key)) {
                byPrefix = &c;
                ++prefixes;
            }
        }
        return prefixes == 1 ? byPrefix : nullptr;
    }

    // Takes the full ID only and does nothing if it is unknown. It returns right after the erase,
    // which has made the iterator invalid.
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
        // Checked after all flags are read, so --quiet may stand anywhere among them.
        if (!quiet) fail(2, "fake-docker lists only with --quiet");
        for (const auto& c : m_state["containers"]) {
            if (!all && !isRunning(c)) continue;
            if (!matches(c, filters)) continue;
            const std::string id = c["id"];
            // Prints the first 12 digits unless --no-trunc asks for the whole ID.
            std::cout << (noTrunc ? id : id.substr(0, 12)) << "\n";
        }
    }

    void inspect(const std::vector<std::string>& args) {
        if (args.size() < 2 || (args[0] != "--format" && args[0] != "-f")) fail(2, "fake-docker inspects only with --format");
        const std::string& format = args[1];
        // The format is checked before any container is looked up, so an unknown template exits 2
        // even when the container is missing too.
        if (format != kDetailsTemplate && format != kStateTemplate && format != kRuntimeTemplate)
            fail(2, "unknown format: " + format);
        if (args.size() < 3) fail(1, "\"docker container inspect\" requires at least 1 argument.");
        // A missing container does not end the loop. The others are still printed, and the exit
        // status becomes 1 only at the end.
        bool missing = false;
        for (std::size_t i = 2; i < args.size(); ++i) {
            const Json* c = find(args[i]);
            if (!c) {
                std::cerr << "Error: No such container: " << args[i] << "\n";
                missing = true;
                continue;
            }
            std::cout << (format == kStateTemplate     ? stateOf(*c).dump()
                          : format == kRuntimeTemplate ? runtimeOf(*c).dump()
                                                       : details(*c))
                      << "\n";
        }
        if (missing) throw Exit{1};
    }

    void create(const std::vector<std::string>& args) {
        // For these options the value is the next argument. The "--option=value" form is split
        // before either set is consulted, so there any option name gets through.
        static const std::set<std::string> withValue{"--name", "--label", "-l", "--volume", "-v", "--mount", "--network",
                                                     "--net", "--entrypoint", "--user", "-u", "--env", "-e",
                                                     "--workdir", "-w", "--pid", "--restart", "--log-driver",
                                                     "--log-opt", "--publish", "-p", "--cap-add", "--security-opt",
                                                     "--pull"};
        static const std::set<std::string> flags{"--privileged", "--rm", "--read-only", "--init", "-i", "-t",
                                                 "--interactive", "--tty"};
        // The record as other commands read it later. Fields that are not set here, such as
        // "entrypoint" or "serverPid", are absent, so their readers use a default or check for
        // them.
        Json c{{"id", randomID()}, {"name", ""}, {"labels", Json::object()}, {"mounts", Json::array()},
               {"status", "created"}, {"exitCode", 0}, {"startedAt", "0001-01-01T00:00:00Z"},
               {"restartPolicy", "no"}, {"log", ""}, {"logType", "json-file"}, {"logOptions", Json::object()}};
        std::size_t i = 0;
        // Stops at the first argument without a leading dash, which is the image. Everything
        // behind it belongs to the container's command and is not read as options.
        for (; i < args.size() && args[i].starts_with("-"); ++i) {
            std::string option = args[i], value;
            // Splits at the first "=" only: "--label=a=b" becomes the option "--label" with the
            // value "a=b".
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
                // "a=b=c" gives the label "a" the value "b=c". A label without "=" gets an empty
                // value.
                const auto eq = value.find('=');
                c["labels"][value.substr(0, eq)] = eq == std::string::npos ? "" : value.substr(eq + 1);
            }
            if (option == "--restart") c["restartPolicy"] = value;
            if (option == "--entrypoint") c["entrypoint"] = value;
            if (option == "--mount") c["mounts"].push_back(mountOption(value));
            if (option == "--volume" || option == "-v") {
                // "data:/var/lib/registry:ro" gives the source "data" and the destination
                // "/var/lib/registry", and the mode is dropped. Without a colon the one path
                // serves as both.
                const auto colon = value.find(':');
                const std::string source = value.substr(0, colon);
                const std::string rest = colon == std::string::npos ? source : value.substr(colon + 1);
                const std::string destination = rest.substr(0, rest.find(':'));
                // A leading slash marks a folder of the host, anything else the name of a volume.
                if (source.starts_with("/")) c["mounts"].push_back({{"Type", "bind"}, {"Source", source}, {"Destination", destination}});
                else c["mounts"].push_back({{"Type", "volume"}, {"Name", source}, {"Destination", destination}});
            }
        }
        if (i >= args.size()) fail(125, "\"docker create\" requires at least 1 argument.");
        // An image is required to exist only with "--pull never" and only when named by tag; a
        // "sha256:" reference is taken as it is.
        if (neverPulls(args, i) && !args[i].starts_with("sha256:") && !hasImage(args[i]))
            fail(125, "Unable to find image '" + args[i] + "' locally");
        c["imageName"] = args[i];
        // A tag that no image carries does not fail here; imageID() answers with a fixed ID.
        c["image"] = args[i].starts_with("sha256:") ? args[i] : imageID(args[i]);
        c["cmd"] = std::vector<std::string>(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
        // An unnamed container is called "/fake_" and the first 8 digits of its ID. The slash is
        // stored as part of the name, as it is for --name.
        if (c["name"] == "") c["name"] = "/fake_" + std::string(c["id"]).substr(0, 8);
        // Checked before the record is added; otherwise the lookup would find the new container
        // itself.
        if (const Json* other = find(c["name"]))
            fail(125, "docker: Error response from daemon: Conflict. The container name \"" + std::string(c["name"]) +
                          "\" is already in use by container \"" + std::string((*other)["id"]) + "\".");
        m_state["containers"].push_back(c);
        std::cout << std::string(c["id"]) << "\n";
    }

    void start(const std::vector<std::string>& args) {
        // Containers are started one after another. An unknown one ends the command, but those
        // before it stay started.
        for (const auto& key : args) {
            Json* c = find(key);
            if (!c) fail(1, "Error response from daemon: No such container: " + key);
            (*c)["startedAt"] = now();
            // The cases are tried in a fixed order: a scripted entry for the name, garbage
            // collection, "startsRunning", a real shell script, and last the general "onStart".
            // The first that fits decides, so a named entry also replaces a real run.
            if (const Json* named = startedByName(*c)) {
                (*c)["status"] = named->value("status", "exited");
                (*c)["exitCode"] = named->value("exitCode", 0);
                (*c)["log"] = named->value("log", "");
                std::cout << key << "\n";
                continue;
            }
            // Runs to its end before start returns, so the container is already exited when its
            // name is printed.
            if (collects(*c)) {
                collect(*c);
                std::cout << key << "\n";
                continue;
            }
            if (c->value("startsRunning", false)) {
                (*c)["status"] = "running";
                std::cout << key << "\n";
                continue;
            }
            // The mere presence of "onStart" in the state turns real scripts off for every
            // container.
            if (!m_state.contains("onStart") && runsShellScript(*c)) {
                runForReal(*c);
                std::cout << key << "\n";
                continue;
            }
            // With no "onStart" at all, the container has exited with 0 and an empty log.
            const Json behaviour = m_state.value("onStart", Json::object());
            (*c)["status"] = behaviour.value("status", "exited");
            (*c)["exitCode"] = behaviour.value("exitCode", 0);
            (*c)["log"] = behaviour.value("log", "");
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
        // The arguments are read in order, so --force applies to the containers named after it.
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
            // Like inspect, a refused or unknown container is reported and skipped, and the
            // command fails only after the rest have been handled.
            if (isRunning(*c) && !force) {
                std::cerr << "Error response from daemon: cannot remove container \"" << std::string((*c)["name"])
                          << "\": container is running: stop the container before removing or force remove\n";
                failed = true;
                continue;
            }
            // The server has to end before the record goes, because the record is the only place
            // that holds its process ID.
            endServer(*c);
            remove((*c)["id"]);
            std::cout << a << "\n";
        }
        if (failed) throw Exit{1};
    }

    void volumeInspect(const std::vector<std::string>& args) {
        // Expects the name first and the format after it. The identity template never gets here,
        // since CleanupCommands answers it before.
        if (args.size() != 3 || args[1] != "--format" || args[2] != "{{.Name}}") fail(2, "fake-docker inspects volumes only by name");
        for (const auto& volume : m_state["volumes"]) {
            if (volume["name"] == args[0]) {
                std::cout << args[0] << "\n";
                return;
            }
        }
        fail(1, "Error response from daemon: get " + args[0] + ": no such volume");
    }

    // --- The temporary registry of garbage collection ---
    // `run --detach` starts /usr/bin/docker-registry serve on the volume's
    // folder at a free loopback port, with the --env values in its
    // environment; `port` prints that address; `stop` and `rm --force` end
    // it; a started container whose command is "garbage-collect" runs
    // docker-registry garbage-collect on the folder. A container with
    // "startsRunning" true keeps running when started (a person's registry).

    void run(const std::vector<std::string>& args) {
        // Receives the arguments for create() without --detach, which create() would refuse.
        std::vector<std::string> creation;
        std::vector<std::string> environment;
        std::string published;
        bool detached = false;
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (args[i] == "--detach" || args[i] == "-d") {
                detached = true;
                continue;
            }
            // The value is only looked at here. Option and value still reach creation one by one,
            // so that create() can parse them as a pair.
            if ((args[i] == "--env" || args[i] == "-e") && i + 1 < args.size()) environment.push_back(args[i + 1]);
            if ((args[i] == "--publish" || args[i] == "-p") && i + 1 < args.size()) published = args[i + 1];
            creation.push_back(args[i]);
        }
        if (!detached) fail(2, "fake-docker runs only with --detach");
        // The empty middle part leaves the host port open, which is why a free one is picked
        // below.
        if (published != "127.0.0.1::5000") fail(2, "fake-docker publishes only 127.0.0.1::5000");
        {
            // create's own output (the ID) is printed below, once the server listens.
            std::ostringstream discarded;
            // Puts the old buffer back even when create() throws. It is declared after the stream,
            // so it is destroyed first and std::cout never points to a buffer that is gone.
            struct Restore {
                std::streambuf* out;
                ~Restore() { std::cout.rdbuf(out); }
            } restore{std::cout.rdbuf(discarded.rdbuf())};
            create(creation);
        }
        // create() appends its record, so the new container is the last one. Nothing is added
        // after this, which keeps the reference valid.
        Json& c = m_state["containers"].back();
        c["env"] = environment;
        const std::string folder = volumeFolder(c);
        const int port = freeLoopbackPort();
        const std::string config = m_stateFolder + "/registry-" + std::string(c["id"]).substr(0, 12) + ".yml";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the server reads it.
        std::ofstream(config) << "version: 0.1\nlog:\n  level: error\nstorage:\n  filesystem:\n    rootdirectory: "
                              << folder << "\n  delete:\n    enabled: false\nhttp:\n  addr: 127.0.0.1:" << port << "\n";
        const pid_t pid = spawnServer(config, environment);
        // Process ID, port and status are stored before the wait, so the saved state has them even
        // when the wait fails.
        c["serverPid"] = pid;
        c["serverPort"] = port;
        c["status"] = "running";
        c["startedAt"] = now();
        if (!waitForListener(pid, port)) fail(125, "docker: the registry did not start");
        std::cout << std::string(c["id"]) << "\n";
    }

    void port(const std::vector<std::string>& args) {
        if (args.size() != 2 || args[1] != "5000/tcp") fail(2, "fake-docker prints only 5000/tcp");
        const Json* c = find(args[0]);
        if (!c) fail(1, "Error response from daemon: No such container: " + args[0]);
        // endServer() leaves "serverPort" in the record, so after a stop it is the running check
        // that refuses the answer.
        if (!c->contains("serverPort") || !isRunning(*c)) fail(1, "Error: No public port '5000/tcp' published");
        std::cout << "127.0.0.1:" << (*c)["serverPort"].get<int>() << "\n";
    }

    void stop(const std::vector<std::string>& args) {
        for (const auto& key : args) {
            Json* c = find(key);
            if (!c) fail(1, "Error response from daemon: No such container: " + key);
            // The server ends first, then the status changes. A container that was merely created
            // keeps its status.
            endServer(*c);
            if (isRunning(*c)) (*c)["status"] = "exited";
            std::cout << key << "\n";
        }
    }

    void update(const std::vector<std::string>& args) {
        // The policy is stored as given, for example "on-failure:3"; runtimeOf() takes it apart
        // when it is asked for.
        if (args.size() != 3 || args[0] != "--restart") fail(2, "fake-docker updates only --restart");
        Json* c = find(args[2]);
        if (!c) fail(1, "Error response from daemon: No such container: " + args[2]);
        (*c)["restartPolicy"] = args[1];
        std::cout << args[2] << "\n";
    }

    // Ends the container's registry server, if it has one.
    static void endServer(Json& c) {
        // Containers without a server, and those whose server was ended before, have no process
        // ID, so a second call does nothing.
        if (!c.contains("serverPid")) return;
        const pid_t pid = c["serverPid"].get<pid_t>();
        ::kill(pid, SIGTERM);
        const int port = c["serverPort"].get<int>();
        // The server was started by an earlier run of this program and is not its child, so it
        // cannot be waited for. Its port is watched instead: 500 tries of 10 ms, about 5 seconds,
        // before SIGKILL.
        for (int i = 0; i < 500 && acceptsOnLoopback(port); ++i) ::usleep(10000);
        if (acceptsOnLoopback(port)) ::kill(pid, SIGKILL);
        // Without this, a later stop or rm would signal a process ID that may by then belong to
        // something else.
        c.erase("serverPid");
    }

    // The command stored by create() begins after the image name, so its first word is what
    // follows the image.
    bool collects(const Json& c) const {
        const auto cmd = c.value("cmd", Json::array());
        return !cmd.empty() && cmd[0] == "garbage-collect";
    }

    void collect(Json& c) {
        const std::string config = m_stateFolder + "/collect-" + std::string(c["id"]).substr(0, 12) + ".yml";
        std::ofstream(config) << "version: 0.1\nstorage:\n  filesystem:\n    rootdirectory: " << volumeFolder(c) << "\n";
        const std::string logPath = config + ".log";
        // Output and errors both go to one file, which becomes the container's log. The quotes
        // keep a folder with spaces in one piece.
        const std::string line = "/usr/bin/docker-registry garbage-collect '" + config + "' >'" + logPath + "' 2>&1";
        const int status = std::system(line.c_str());
        std::ifstream in(logPath);
        std::stringstream log;
        log << in.rdbuf();
        c["status"] = "exited";
        // A program that ended by a signal has no exit code of its own, so 125 stands for it.
        c["exitCode"] = WIFEXITED(status) ? WEXITSTATUS(status) : 125;
        c["log"] = log.str();
        std::remove(config.c_str());
        std::remove(logPath.c_str());
    }

    // Finds the mount at the registry path, then the volume of that name, and returns its
    // "folder". If either is missing, the result is a path meant not to exist, so no real folder
    // is touched.
    std::string volumeFolder(const Json& c) const {
        for (const auto& mount : c["mounts"]) {
            if (mount.value("Destination", "") != kRegistryPath) continue;
            for (const auto& volume : m_state["volumes"])
                if (volume["name"] == mount.value("Name", "")) return volume.value("folder", "/nonexistent-fake-volume");
        }
        return "/nonexistent-fake-volume";
    }


    // The server in a session of its own, so that it outlives this command.
    pid_t spawnServer(const std::string& config, const std::vector<std::string>& environment) const {
        // Both strings are built before the fork; the child then only opens, redirects and
        // executes.
        const std::string logPath = config + ".log";
        // execve() replaces the whole environment, so the server sees this PATH and the --env
        // values and nothing of the caller's.
        std::vector<std::string> env{"PATH=/usr/bin:/bin"};
        env.insert(env.end(), environment.begin(), environment.end());
        const pid_t pid = ::fork();
        if (pid < 0) fail(125, "fork failed");
        if (pid == 0) {
            ::setsid();
            // The child must let go of the caller's output. A test reading this command's output
            // to its end would otherwise wait as long as the server lives.
            const int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(log, 1);
            ::dup2(log, 2);
            // execve() wants pointers to non-const characters and a null pointer at the end of
            // each list. The strings belong to variables that live until the call.
            std::vector<char*> argv{const_cast<char*>("/usr/bin/docker-registry"), const_cast<char*>("serve"),
                                    const_cast<char*>(config.c_str()), nullptr};
            std::vector<char*> envp;
            for (const auto& item : env) envp.push_back(const_cast<char*>(item.c_str()));
            envp.push_back(nullptr);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        return pid;
    }

    static bool waitForListener(pid_t pid, int port) {
        for (int i = 0; i < 2000; ++i) {  // up to 20 s on a loaded machine
            if (acceptsOnLoopback(port)) return true;
            int status = 0;
            // The server is still a child of this process here, so its early death is noticed at
            // once instead of after the full wait.
            if (::waitpid(pid, &status, WNOHANG) == pid) return false;
            ::usleep(10000);
        }
        return false;
    }

private:
    const Json* startedByName(const Json& c) const {
        if (!m_state.contains("onStartNamed")) return nullptr;
        // The stored name begins with "/", which the keys of "onStartNamed" do not have.
        const std::string name = std::string(c["name"]).substr(1);
        for (const auto& [prefix, behaviour] : m_state["onStartNamed"].items())
            if (name.starts_with(prefix)) return &behaviour;
        return nullptr;
    }

    // Looks only at the arguments before the image, so the same words in the container's own
    // command do not count. It sees the two-argument form, not "--pull=never".
    static bool neverPulls(const std::vector<std::string>& args, std::size_t end) {
        for (std::size_t i = 0; i + 1 < end; ++i)
            if (args[i] == "--pull" && args[i + 1] == "never") return true;
        return false;
    }

    // Compares tags only; IDs and digests are not considered.
    bool hasImage(const std::string& reference) const {
        for (const auto& image : m_state["images"])
            for (const auto& tag : image.value("tags", Json::array()))
                if (tag == reference) return true;
        return false;
    }

    // "type=volume,src=NAME,dst=PATH[,readonly]" as a volume mount.
    static Json mountOption(const std::string& value) {
        // The type when the option names none.
        Json mount{{"Type", "volume"}};
        std::size_t start = 0;
        // "type=volume,src=reg,dst=/data,readonly" is cut at the commas into four parts. The last
        // part ends at the text's size, so start becomes size + 1 and the loop ends.
        while (start <= value.size()) {
            std::size_t end = value.find(',', start);
            if (end == std::string::npos) end = value.size();
            const std::string part = value.substr(start, end - start);
            const auto eq = part.find('=');
            // A part without "=", such as "readonly", has an empty value and matches none of the
            // keys below, so it is ignored.
            const std::string key = part.substr(0, eq), item = eq == std::string::npos ? "" : part.substr(eq + 1);
            if (key == "type") mount["Type"] = item;
            else if (key == "src" || key == "source") mount["Name"] = item;
            else if (key == "dst" || key == "destination" || key == "target") mount["Destination"] = item;
            start = end + 1;
        }
        return mount;
    }

    static bool runsShellScript(const Json& c) {
        const auto cmd = c.value("cmd", Json::array());
        // The command has to be exactly "-c" and one script; further arguments after the script
        // rule out a real run.
        return c.value("entrypoint", "") == "/bin/sh" && cmd.size() == 2 && cmd[0] == "-c";
    }

    // The registry image's userland stands in: busybox's sh, find, stat and
    // grep run the script with the registry mount swapped for the volume's
    // folder, and the log names the paths as the container sees them.
    void runForReal(Json& c) {
        // Stays in place if no volume is found, so the script then meets a missing folder instead
        // of a real one.
        std::string folder = "/nonexistent-fake-volume";
        for (const auto& mount : c["mounts"]) {
            if (mount.value("Destination", "") != kRegistryPath) continue;
            for (const auto& volume : m_state["volumes"])
                if (volume["name"] == mount.value("Name", "")) folder = volume.value("folder", folder);
        }
        const std::string tools = m_stateFolder + "/busybox-bin";
        ::mkdir(tools.c_str(), 0755);
        // The results are ignored because the links exist already when an earlier start made them.
        for (const char* applet : {"sh", "find", "stat", "grep", "test"})
            (void)::symlink("/usr/bin/busybox", (tools + "/" + applet).c_str());
        std::string script = c["cmd"][1];
        replaceAll(script, kRegistryPath, folder);
        const std::string scriptPath = m_stateFolder + "/script-" + std::string(c["id"]).substr(0, 12);
        std::ofstream(scriptPath) << script;
        const std::string logPath = scriptPath + ".log";
        // PATH names only the folder of links, so the script's commands are not looked up among
        // the machine's own tools.
        const std::string line = "PATH='" + tools + "' /usr/bin/busybox sh '" + scriptPath + "' >'" + logPath + "' 2>&1";
        const int status = std::system(line.c_str());
        std::ifstream in(logPath);
        std::stringstream log;
        log << in.rdbuf();
        std::string text = log.str();
        // Must mirror the replacement above, so that whoever parses the log finds the registry
        // path and not the folder of the test.
        replaceAll(text, folder, kRegistryPath);
        c["status"] = "exited";
        c["exitCode"] = WIFEXITED(status) ? WEXITSTATUS(status) : 125;
        c["log"] = text;
        std::remove(scriptPath.c_str());
        std::remove(logPath.c_str());
    }

    static void replaceAll(std::string& text, const std::string& from, const std::string& to) {
        // Searches on behind the inserted text. Replacing "a" by "aa" therefore ends instead of
        // finding its own result again.
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }

    static Json runtimeOf(const Json& c) {
        const std::string s = c.value("status", "exited");
        std::string policy = c.value("restartPolicy", "no");
        int retries = 0;
        // "on-failure:3" becomes the policy "on-failure" with 3 retries. A policy without a colon
        // has 0, and what follows the colon has to be a number.
        if (const auto colon = policy.find(':'); colon != std::string::npos) {
            retries = std::stoi(policy.substr(colon + 1));
            policy = policy.substr(0, colon);
        }
        return Json{{"running", s == "running" || s == "paused"},
                    {"startedAt", c.value("startedAt", "0001-01-01T00:00:00Z")},
                    {"restartPolicy", policy},
                    {"maximumRetryCount", retries}};
    }

    static bool matches(const Json& c, const std::vector<std::string>& filters) {
        // All filters have to hold, so an empty list accepts every container.
        for (const auto& filter : filters) {
            if (filter.starts_with("label=")) {
                const std::string label = filter.substr(6);
                // "label=a" asks only that the label exists; "label=a=b" also asks for the value
                // "b".
                const auto eq = label.find('=');
                const Json labels = c.value("labels", Json::object());
                const std::string key = label.substr(0, eq);
                if (!labels.contains(key)) return false;
                if (eq != std::string::npos && labels[key] != label.substr(eq + 1)) return false;
            } else if (filter.starts_with("name=")) {
                // Searches anywhere in the name, which is stored with its slash: "reg" finds
                // "/my-reg", while an anchored pattern has to begin with "^/".
                if (!std::regex_search(std::string(c["name"]), std::regex(filter.substr(5)))) return false;
            } else {
                fail(2, "unsupported filter: " + filter);
            }
        }
        return true;
    }

    // The first image with this tag gives the ID. Without one the answer is a fixed ID in the
    // right form, so create() can record an image the model does not list.
    std::string imageID(const std::string& reference) const {
        for (const auto& image : m_state["images"])
            for (const auto& tag : image.value("tags", Json::array()))
                if (tag == reference) return image["id"];
        return "sha256:" + std::string(64, '0');
    }

    static Json stateOf(const Json& c) {
        // A paused container reports both Running and Paused as true, as docker itself does.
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

    // Puts the line together by hand in the order of kDetailsTemplate. Each value from the model
    // passes through dump(), which adds the quotes and escapes.
    static std::string details(const Json& c) {
        Json mounts = Json::array();
        for (const auto& m : c.value("mounts", Json::array())) {
            const std::string type = m.value("Type", "volume");
            if (type == "volume") {
                const std::string name = m.value("Name", "");
                // The source is the path docker would show, for example
                // "/var/lib/docker/volumes/reg/_data" for "reg". The volume's "folder", where the
                // data really lies, does not appear.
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

    // Refers to the state that main() loaded and saves later, so changes need no copying back.
    Json& m_state;
    std::string m_stateFolder;
};

// The commands of a reviewed cleanup; false for any other command.
class CleanupCommands {
public:
    explicit CleanupCommands(Json& state) : m_state(state) {}

    bool answer(const std::vector<std::string>& args) {
        // Compares the leading words only. Each case checks the full argument count as well, so a
        // longer or shorter form falls through to Engine.
        const auto is = [&](std::initializer_list<const char*> head) {
            // Keeps the loop below from reading past the end of a short command.
            if (args.size() < head.size()) return false;
            std::size_t i = 0;
            for (const char* word : head)
                if (args[i++] != word) return false;
            return true;
        };
        if (is({"container", "stop"}) && args.size() == 3) stop(args[2]);
        else if (is({"volume", "inspect"}) && args.size() == 5 && args[3] == "--format" && args[4] == kIdentityTemplate)
            volumeIdentity(args[2]);
        else if (is({"volume", "rm"}) && args.size() == 3) volumeRemove(args[2]);
        else if (is({"image", "inspect", "--format", "{{json .RepoTags}}"}) && args.size() == 5)
            std::cout << image(args[4]).value("tags", Json(nullptr)).dump() << "\n";
        else if (is({"image", "inspect", "--format", "{{.Id}}"}) && args.size() == 5)
            std::cout << std::string(image(args[4])["id"]) << "\n";
        else if (is({"image", "inspect", "--format", kReferencesTemplate}) && args.size() == 5) {
            const Json& i = image(args[4]);
            std::cout << Json{{"Id", i["id"]}, {"RepoTags", i.value("tags", Json(nullptr))},
                              {"RepoDigests", i.value("digests", Json(nullptr))}}
                             .dump()
                      << "\n";
        } else if (is({"image", "rm"}) && args.size() == 3) imageRemove(args[2]);
        else if (is({"tag"}) && args.size() == 3) tag(args[1], args[2]);
        else if (is({"pull", "--quiet"}) && args.size() == 3) pull(args[2]);
        else if (is({"builder", "prune", "--all", "--force"}) && args.size() == 4) prune();
        else return false;
        return true;
    }

private:
    static constexpr const char* kIdentityTemplate = "{\"CreatedAt\":{{json .CreatedAt}},\"Labels\":{{json .Labels}}}";
    static constexpr const char* kReferencesTemplate =
        "{\"Id\":{{json .Id}},\"RepoTags\":{{json .RepoTags}},\"RepoDigests\":{{json .RepoDigests}}}";

    // Takes the full ID or the name without its slash. Unlike Engine::find(), it accepts no ID
    // prefix.
    Json* container(const std::string& id) {
        for (auto& c : m_state["containers"])
            if (c["id"] == id || c["name"] == "/" + id) return &c;
        return nullptr;
    }
    Json* volume(const std::string& name) {
        for (auto& v : m_state["volumes"])
            if (v["name"] == name) return &v;
        return nullptr;
    }
    // An image by ID, tag or digest.
    Json& image(const std::string& key) {
        for (auto& i : m_state["images"]) {
            if (i["id"] == key) return i;
            for (const char* list : {"tags", "digests"})
                for (const auto& reference : i.value(list, Json::array()))
                    if (reference == key) return i;
        }
        // fail() does not return, so no value is needed after it.
        fail(1, "Error response from daemon: No such image: " + key);
    }
    // Tags and digests count alike: one tag and one digest make two references, which is enough to
    // refuse a removal by ID.
    static std::size_t references(const Json& i) {
        return i.value("tags", Json::array()).size() + i.value("digests", Json::array()).size();
    }

    // Answers "container stop" and only sets the status. The plain "stop" command goes to
    // Engine::stop(), which also ends a registry server.
    void stop(const std::string& id) {
        Json* c = container(id);
        if (!c) fail(1, "Error response from daemon: No such container: " + id);
        (*c)["status"] = "exited";
        std::cout << id << "\n";
    }
    void volumeIdentity(const std::string& name) {
        const Json* v = volume(name);
        if (!v) fail(1, "Error response from daemon: get " + name + ": no such volume");
        // A field the volume does not have is printed as null, so both keys are present in every
        // answer.
        std::cout << "{\"CreatedAt\":" << v->value("createdAt", Json(nullptr)).dump()
                  << ",\"Labels\":" << v->value("labels", Json(nullptr)).dump() << "}\n";
    }
    void volumeRemove(const std::string& name) {
        if (!volume(name)) fail(1, "Error response from daemon: get " + name + ": no such volume");
        // The container's status is not asked: a stopped container keeps its volume in use as
        // well.
        for (const auto& c : m_state["containers"])
            for (const auto& m : c.value("mounts", Json::array()))
                if (m.value("Name", "") == name)
                    fail(1, "Error response from daemon: remove " + name + ": volume is in use - [" +
                                std::string(c["id"]) + "]");
        auto& list = m_state["volumes"];
        for (auto it = list.begin(); it != list.end(); ++it)
            if ((*it)["name"] == name) {
                list.erase(it);
                break;
            }
        std::cout << name << "\n";
    }
    void imageRemove(const std::string& key) {
        Json& found = image(key);
        // A copy, because the ID is still printed after the erase has removed the record that
        // found refers to.
        const std::string id = found["id"];
        // The substr call skips the 7 characters of "sha256:" and keeps 12 digits of the ID.
        if (key == id && references(found) > 1)
            fail(1, "Error response from daemon: conflict: unable to delete " + id.substr(7, 12) +
                        " (must be forced) - image is referenced in multiple repositories");
        // With other references left, only this name goes. The image stays, so containers using it
        // are not looked at.
        if (key != id && references(found) > 1) {
            for (const char* list : {"tags", "digests"}) {
                if (!found.contains(list)) continue;
                auto& names = found[list];
                for (auto it = names.begin(); it != names.end(); ++it)
                    if (*it == key) {
                        // The erase makes the iterator invalid, so the loop has to be left at
                        // once.
                        names.erase(it);
                        break;
                    }
            }
            std::cout << "Untagged: " << key << "\n";
            return;
        }
        // Reached by the last reference, or by an ID with at most one. Now the image itself goes,
        // which any container made from it prevents, running or not.
        for (const auto& c : m_state["containers"])
            if (c.value("image", "") == id)
                fail(1, "Error response from daemon: conflict: unable to delete " + key +
                            " (must be forced) - image is being used by container " + std::string(c["id"]).substr(0, 12));
        auto& list = m_state["images"];
        for (auto it = list.begin(); it != list.end(); ++it)
            if ((*it)["id"] == id) {
                list.erase(it);
                break;
            }
        std::cout << "Deleted: " << id << "\n";
    }
    void tag(const std::string& key, const std::string& name) {
        Json& found = image(key);
        // Tags may be missing or null in the model, and the name appended below needs an array.
        if (!found.contains("tags") || found["tags"].is_null()) found["tags"] = Json::array();
        // A tag belongs to one image, so the name is first taken from whichever image has it. That
        // includes this image, so tagging it twice leaves the name there once.
        for (auto& other : m_state["images"]) {
            if (!other.contains("tags") || other["tags"].is_null()) continue;
            auto& names = other["tags"];
            for (auto it = names.begin(); it != names.end(); ++it)
                if (*it == name) {
                    names.erase(it);
                    break;
                }
        }
        found["tags"].push_back(name);
    }
    void pull(const std::string& reference) {
        // A tag that is already there changes nothing, and the output is the same as for a new
        // one.
        for (const auto& i : m_state["images"])
            for (const auto& tag : i.value("tags", Json::array()))
                if (tag == reference) {
                    std::cout << "docker.io/library/" << reference << "\n";
                    return;
                }
        // A newly pulled image always gets this same ID and has the reference as its only tag.
        m_state["images"].push_back(
            Json{{"id", "sha256:" + std::string(63, 'e') + "1"}, {"tags", {reference}}, {"size", 7000000}});
        std::cout << "docker.io/library/" << reference << "\n";
    }
    void prune() {
        // Records of 1000 and 500 bytes print a total of "1500B", and a record without a size
        // counts as 0. The cache is emptied afterwards, so a second prune reports "0B".
        std::int64_t total = 0;
        for (const auto& record : m_state.value("buildCache", Json::array())) total += record.value("Size", std::int64_t{0});
        m_state["buildCache"] = Json::array();
        std::cout << "Total:\t" << total << "B\n";
    }

    Json& m_state;
};

// CleanupCommands is asked first and Engine gets what it declines. The arguments are taken by
// value, so removing the command words does not touch the caller's list.
int dispatch(Json& state, const std::string& folder, std::vector<std::string> args) {
    Engine engine(state, folder);
    if (args.empty()) fail(2, "no command");
    if (CleanupCommands(state).answer(args)) return 0;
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
    } else if (command == "volume" && !args.empty() && args[0] == "inspect") {
        // Passes on everything after the word "inspect", so that the volume's name comes first.
        engine.volumeInspect({args.begin() + 1, args.end()});
    } else if (command == "ps") engine.list(args);
    else if (command == "create") engine.create(args);
    else if (command == "start") engine.start(args);
    else if (command == "logs") engine.logs(args);
    else if (command == "rm") engine.rm(args);
    else if (command == "run") engine.run(args);
    else if (command == "port") engine.port(args);
    else if (command == "stop") engine.stop(args);
    else if (command == "update") engine.update(args);
    else fail(2, "unknown command: " + command);
    return 0;
}

// A script names its command exactly ("argv") or by one regular
// expression per argument ("match"), e.g. the temporary registry's random name.
bool scriptMatches(const Json& script, const std::vector<std::string>& args) {
    // If a script has both keys, "argv" decides and "match" is not read.
    if (script.contains("argv")) return script["argv"].get<std::vector<std::string>>() == args;
    const auto patterns = script.value("match", Json::array());
    // The number of arguments has to agree, since patterns and arguments are compared pair by
    // pair. Each pattern must cover its whole argument, not a part of it.
    if (patterns.size() != args.size()) return false;
    for (std::size_t i = 0; i < args.size(); ++i)
        if (!std::regex_match(args[i], std::regex(patterns[i].get<std::string>()))) return false;
    return true;
}

// A script's side effects, run before its command: "daemonID" (the engine
// restarted), "startContainer" (an ID: somebody starts it now),
// "addContainer" (a container record), "removePaths" (files taken away).
void applyEffects(Json& state, const Json& script) {
    if (script.contains("daemonID")) state["daemonID"] = script["daemonID"];
    if (script.contains("startContainer")) {
        for (auto& c : state["containers"]) {
            // Needs the full ID. The container is only marked as running with a new start time;
            // none of the cases of Engine::start() take place.
            if (c["id"] != script["startContainer"]) continue;
            c["status"] = "running";
            c["startedAt"] = now();
        }
    }
    if (script.contains("addContainer")) state["containers"].push_back(script["addContainer"]);
    // The result is not checked, so a path that is already gone is no error.
    for (const auto& path : script.value("removePaths", Json::array())) std::remove(path.get<std::string>().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || std::string(argv[1]) != "--state") {
        std::cerr << "usage: fake-docker --state DIR [docker arguments]\n";
        return 2;
    }
    const FakeDockerState folder(argv[2]);
    std::vector<std::string> args(argv + 3, argv + argc);
    // Taken before the log and the state are touched and held until main() returns, so loading,
    // changing and saving all happen under it.
    FakeDockerState::Lock lock(folder.folder());
    {
        // The inner block closes the file, so the line is written before the command does
        // anything. Each line is the argument list as one JSON array.
        std::ofstream log(folder.logPath(), std::ios::app);
        log << Json(args).dump() << "\n";
    }
    // Removed after logging: the log shows the host, but scripts and commands are matched without
    // it.
    if (args.size() >= 2 && args[0] == "--host") args.erase(args.begin(), args.begin() + 2);
    Json state = folder.load();
    int status = 0;
    try {
        bool answered = false;
        auto& scripts = state["scripts"];
        for (auto it = scripts.begin(); it != scripts.end(); ++it) {
            if (!scriptMatches(*it, args)) continue;
            // A copy, because the entry itself may be erased two lines further on while its
            // effects and answer are still needed.
            Json script = *it;
            // Without "times" a script serves once. With 3, the entry is rewritten to 2, then to
            // 1, and erased at the third use.
            const int times = script.value("times", 1) - 1;
            if (times <= 0) scripts.erase(it);
            else (*it)["times"] = times;
            Engine engine(state, folder.folder());
            // Removals come before the other effects, so a script can take a container away and
            // add one with the same ID.
            for (const auto& id : script.value("removeContainers", Json::array())) engine.remove(id);
            applyEffects(state, script);
            // With "passThrough" only the effects count: the command then runs against the model
            // they have just changed.
            if (!script.value("passThrough", false)) {
                std::cout << script.value("output", "");
                status = script.value("status", 0);
                answered = true;
            }
            // Only the first matching script is used. The loop also has to end here because the
            // erase may have made its iterator invalid.
            break;
        }
        if (!answered) status = dispatch(state, folder.folder(), args);
    } catch (const Exit& exit) {
        // The exception has already written its message to stderr, so only the status is left to
        // take over.
        status = exit.status;
    }
    std::cout.flush();
    // Saved after a failure too, so a used-up script stays used up and the parts of a command that
    // succeeded remain.
    folder.save(state);
    return status;
}
