#pragma once

// Real container engines for the tests, each of its own: Debian's dockerd
// (with the containerd it starts itself) and Podman's Docker-compatible
// service, run as root on a socket, data root and run folders inside a
// fresh folder, with no network of their own (no bridge, no iptables), and
// stopped with everything they mounted or started when the fixture goes,
// also after a failed assertion. Content is made offline: root file
// systems of Debian's busybox (and of its docker-registry for a registry
// image), imported, built, tagged and pushed to a loopback registry.
//
// Two runs side by side never meet: every folder, socket and cgroup is
// named after the fixture's own folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "MissingTool.h"
#include "containers/LocalContainerCommandRunner.h"
#include "platform/UnixSocketProbe.h"

extern char** environ;

namespace dravik::test {

// The folder of one engine: short, for the socket paths' 108-byte limit
// (containerd's socket lies three folders down).
class EngineFolder {
public:
    EngineFolder() {
        sweepDeadRuns();
        char pattern[] = "/tmp/dvk-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
        std::ofstream(m_path + "/owner") << ::getpid() << "\n";
    }
    ~EngineFolder() { remove(); }
    EngineFolder(const EngineFolder&) = delete;
    EngineFolder& operator=(const EngineFolder&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }
    // The cgroup its engine's containers are put under.
    std::string cgroup() const { return "/dravik-" + std::filesystem::path(m_path).filename().string(); }

    // Ends what the engine left: the processes of its cgroup, what is
    // mounted below the folder (deepest first), the cgroup and the folder.
    void remove() {
        if (m_path.empty()) return;
        for (const auto& controller : cgroupFolders()) {
            std::ifstream procs(controller + "/cgroup.procs");
            for (pid_t pid; procs >> pid;) ::kill(pid, SIGKILL);
        }
        for (int round = 0; round < 3; ++round) {
            std::vector<std::string> mounts;
            std::ifstream info("/proc/self/mountinfo");
            for (std::string line; std::getline(info, line);) {
                std::istringstream fields(line);
                std::string id, parent, device, root, point;
                fields >> id >> parent >> device >> root >> point;
                if (point == m_path || point.starts_with(m_path + "/")) mounts.push_back(point);
            }
            if (mounts.empty()) break;
            std::sort(mounts.begin(), mounts.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
            for (const auto& point : mounts) ::umount2(point.c_str(), MNT_DETACH);
        }
        for (const auto& controller : cgroupFolders()) {
            // Children first: a cgroup with children cannot go.
            std::vector<std::string> folders;
            std::error_code error;
            for (auto it = std::filesystem::recursive_directory_iterator(controller, error);
                 !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
                if (it->is_directory()) folders.push_back(it->path());
            std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
            for (const auto& folder : folders) ::rmdir(folder.c_str());
            ::rmdir(controller.c_str());
        }
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
        m_path.clear();
    }

private:
    explicit EngineFolder(std::string path) : m_path(std::move(path)) {}

    // The folders of runs whose test process is gone (it crashed before it
    // could remove them): their engines died with it; what they left goes.
    static void sweepDeadRuns() {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/tmp", error)) {
            const std::string name = entry.path().filename().string();
            if (!name.starts_with("dvk-") || name.size() != 10) continue;
            std::ifstream owner(entry.path() / "owner");
            pid_t pid = 0;
            if (!(owner >> pid) || pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
            EngineFolder(entry.path().string()).remove();
        }
    }

    std::vector<std::string> cgroupFolders() const {
        std::vector<std::string> found;
        std::error_code error;
        for (const auto& controller : std::filesystem::directory_iterator("/sys/fs/cgroup", error)) {
            const std::string folder = controller.path().string() + cgroup();
            if (std::filesystem::is_directory(folder, error)) found.push_back(folder);
        }
        return found;
    }

    std::string m_path;
};

// Runs a program to its end with the arguments; its output, or an
// exception with it when it fails.
inline std::string runTool(const std::string& program, const std::vector<std::string>& arguments,
                           double timeout = 180) {
    const auto result = LocalContainerCommandRunner().run(program, arguments, timeout, {});
    if (result.status != 0)
        throw std::runtime_error(program + " " + (arguments.empty() ? "" : arguments.front()) + " failed (" +
                                 std::to_string(result.status) + "): " + result.output);
    std::string output = result.output;
    while (!output.empty() && (output.back() == '\n' || output.back() == ' ')) output.pop_back();
    return output;
}

// One child process of the fixture, in a session of its own, its output in `log`.
class Daemon {
public:
    Daemon() = default;
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;
    ~Daemon() { stop(); }

    void start(const std::vector<std::string>& argv, const std::string& log,
               const std::vector<std::string>& extraEnvironment = {}) {
        // Everything the child needs is made before the fork: it only calls
        // what is safe between fork and exec.
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        std::vector<std::string> environment;
        for (char** e = environ; *e; ++e) environment.emplace_back(*e);
        environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
        std::vector<char*> envp;
        for (auto& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const pid_t parent = ::getpid();
        m_pid = ::fork();
        if (m_pid == 0) {
            // A test that dies (a crash, an abort) takes its daemon along:
            // SIGTERM lets the daemon stop its containers itself.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (::getppid() != parent) ::_exit(126);
            ::setsid();
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execve(args[0], args.data(), envp.data());
            ::_exit(127);
        }
        ::close(out);
        ::close(in);
        if (m_pid < 0) {
            m_pid = -1;
            throw std::runtime_error("could not start " + argv.front());
        }
    }

    bool running() {
        if (m_pid <= 0) return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        return true;
    }

    // SIGTERM, then SIGKILL to its whole session after `grace` seconds.
    void stop(double grace = 30) {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(grace);
        while (running() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (m_pid > 0) {
            ::kill(-m_pid, SIGKILL);
            ::kill(m_pid, SIGKILL);
            int status = 0;
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
    }

private:
    pid_t m_pid = -1;
};

// Waits until the socket answers "/_ping" with OK, or the daemon ends.
inline bool awaitEngine(Daemon& daemon, const std::string& socket, double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (!daemon.running()) return false;
        if (unixSocketAcceptsConnections(socket)) {
            const auto ping = LocalContainerCommandRunner().run(
                "/usr/bin/curl", {"--silent", "--max-time", "5", "--unix-socket", socket, "http://localhost/_ping"}, 10,
                {});
            if (ping.status == 0 && ping.output == "OK") return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The tail of a log, for a failure message.
inline std::string tailOf(const std::string& log) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

// One engine of its own: its folder, its daemon and its socket, and the
// docker tool and the Engine API against it.
class RealEngine {
public:
    static constexpr const char* kDocker = "/usr/bin/docker";

    RealEngine(const RealEngine&) = delete;
    RealEngine& operator=(const RealEngine&) = delete;
    // Ends the daemon, as a person stopping it would (its socket goes).
    void stop() { m_daemon.stop(); }

    const std::string& socket() const { return m_socket; }
    const EngineFolder& folder() const { return m_folder; }
    std::string log() const { return m_folder / "daemon.log"; }
    // The docker tool against this engine, as Dravik talks to it; its output.
    std::string docker(std::vector<std::string> arguments, double timeout = 180) const {
        arguments.insert(arguments.begin(), {"--host", "unix://" + m_socket});
        return runTool(kDocker, arguments, timeout);
    }
    // One GET of the Engine API; the JSON text.
    std::string api(const std::string& path) const {
        return runTool("/usr/bin/curl", {"--silent", "--fail", "--unix-socket", m_socket, "http://localhost" + path});
    }

protected:
    RealEngine() = default;
    ~RealEngine() {
        stop();
        m_folder.remove();
    }
    // Starts `argv` for the engine on `socket`; `why` says what went wrong
    // when it does not answer within a minute.
    bool launch(std::string socket, const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                std::string& why) {
        m_socket = std::move(socket);
        std::filesystem::create_directories(std::filesystem::path(m_socket).parent_path());
        m_daemon.start(argv, log(), environment);
        if (awaitEngine(m_daemon, m_socket, 60)) return true;
        why = std::filesystem::path(argv.front()).filename().string() + " did not start; its log: " + tailOf(log());
        return false;
    }

    EngineFolder m_folder;

private:
    Daemon m_daemon;
    std::string m_socket;
};

// A Docker Engine of its own. `socket` is given so that a test can put it
// where one of this computer's places would be (below its folder).
class RealDockerd : public RealEngine {
public:
    static constexpr const char* kDockerd = "/usr/sbin/dockerd";

    bool start(std::string socket, std::string& why) {
        // Its identity key in its own folder too, not the system's /etc/docker.
        // (The folder's name is letters and digits: no escaping is needed.)
        std::ofstream(m_folder / "daemon.json") << "{\"deprecated-key-path\": \"" << (m_folder / "key.json") << "\"}\n";
        const std::vector<std::string> argv{
            kDockerd, "--host", "unix://" + socket, "--data-root", m_folder / "data", "--exec-root", m_folder / "x",
            "--pidfile", m_folder / "dockerd.pid", "--config-file", m_folder / "daemon.json", "--bridge=none",
            "--iptables=false", "--ip6tables=false", "--ip-masq=false", "--cgroup-parent", m_folder.cgroup(),
            "--shutdown-timeout", "2", "--log-level", "warn"};
        return launch(std::move(socket), argv, {}, why);
    }
};

// Podman's Docker-compatible service of its own, over `storage` in its folder.
class RealPodman : public RealEngine {
public:
    static constexpr const char* kPodman = "/usr/bin/podman";

    bool start(std::string socket, std::string& why, const std::string& storage = "storage") {
        // Its own configuration: cgroupfs and a file of events, since no
        // systemd runs here.
        const std::string conf = m_folder / "containers.conf";
        std::ofstream(conf) << "[engine]\ncgroup_manager = \"cgroupfs\"\nevents_logger = \"file\"\n"
                            << "events_logfile_path = \"" << (m_folder / "events.log") << "\"\n";
        const std::vector<std::string> argv{kPodman, "--root", m_folder / storage, "--runroot", m_folder / "run",
                                            "--tmpdir", m_folder / "tmp", "--cgroup-manager", "cgroupfs",
                                            "--events-backend", "file", "system", "service", "--time", "0",
                                            "unix://" + socket};
        return launch(std::move(socket), argv, {"CONTAINERS_CONF=" + conf}, why);
    }
};

// Root file systems made of Debian's busybox (its applets as links) and the
// libraries it loads, as tarballs for `docker import`; the registry's adds
// Debian's docker-registry and its configuration for /var/lib/registry.
class BusyboxRoots {
public:
    static constexpr const char* kBusybox = "/usr/bin/busybox";
    static constexpr const char* kRegistry = "/usr/bin/docker-registry";

    explicit BusyboxRoots(std::string folder) : m_folder(std::move(folder)) {}

    std::string busybox() {
        if (m_busybox.empty()) m_busybox = pack("busybox", false);
        return m_busybox;
    }
    std::string registry() {
        if (m_registry.empty()) m_registry = pack("registry", true);
        return m_registry;
    }

private:
    std::string pack(const std::string& name, bool registry) {
        const std::string root = m_folder + "/" + name + "-root";
        for (const char* folder : {"bin", "etc", "tmp", "var/lib/registry", "etc/docker/registry"})
            std::filesystem::create_directories(root + "/" + folder);
        copyWithLibraries(kBusybox, root, "bin/busybox");
        for (const char* applet : {"sh", "find", "stat", "grep", "sleep", "cat", "ls", "true", "echo", "test", "cp"})
            std::filesystem::create_symlink("busybox", root + "/bin/" + applet);
        if (registry) {
            copyWithLibraries(kRegistry, root, "bin/registry");
            std::ofstream(root + "/etc/docker/registry/config.yml")
                << "version: 0.1\nlog:\n  level: error\nstorage:\n  filesystem:\n    rootdirectory: /var/lib/registry\n"
                   "  delete:\n    enabled: true\nhttp:\n  addr: :5000\n";
        }
        const std::string tarball = m_folder + "/" + name + ".tar";
        runTool("/bin/tar", {"-C", root, "-cf", tarball, "."});
        return tarball;
    }

    // The program and every library ldd names for it, at their own paths.
    static void copyWithLibraries(const std::string& program, const std::string& root, const std::string& as) {
        std::filesystem::copy_file(program, root + "/" + as, std::filesystem::copy_options::overwrite_existing);
        std::istringstream lines(runTool("/usr/bin/ldd", {program}));
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::vector<std::string> fields;
            for (std::string w; words >> w;) fields.push_back(w);
            std::string library;
            if (fields.size() >= 3 && fields[1] == "=>") library = fields[2];
            else if (!fields.empty() && fields[0].starts_with("/")) library = fields[0];
            if (library.empty() || !library.starts_with("/")) continue;
            const std::string target = root + library;
            std::filesystem::create_directories(std::filesystem::path(target).parent_path());
            if (!std::filesystem::exists(target))
                std::filesystem::copy_file(std::filesystem::canonical(library), target);
        }
    }

    std::string m_folder;
    std::string m_busybox;
    std::string m_registry;
};

}  // namespace dravik::test

// A test that starts a real engine: as root, with the engine installed.
// Skips visibly otherwise; where tools are required (CI), a missing engine
// or one that does not start fails the test instead.
#define DRAVIK_REQUIRE_ENGINE_PROGRAM(program, package)                                                 \
    do {                                                                                              \
        if (::geteuid() != 0) GTEST_SKIP() << "starting a container engine needs root";               \
        if (::access(program, X_OK) != 0)                                                             \
            DRAVIK_SKIP_MISSING_TOOL() << program << " is not installed (scripts/setup.sh installs " package ")"; \
    } while (false)

#define DRAVIK_ENGINE_STARTED(started, why)                                                                   \
    do {                                                                                                      \
        if (!(started)) {                                                                                     \
            if (::dravik::test::toolsRequired()) FAIL() << why;                                               \
            GTEST_SKIP() << why;                                                                              \
        }                                                                                                     \
    } while (false)
