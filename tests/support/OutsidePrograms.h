#pragma once

// Real child processes for tests: Cargo itself, flock(1) holding a lock the
// way a running build does, and trash-cli as another implementation of the
// Trash.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ProcessProbe.h"

extern char** environ;

namespace dravik::test {

inline std::string findOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    while (!rest.empty()) {
        auto colon = rest.find(':');
        std::string dir = rest.substr(0, colon);
        rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
        std::string candidate = dir + "/" + name;
        if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// Starts `argv` (argv[0] a full path) in a process group of its own, with
// the test's environment plus `extra`. Returns the pid, or -1.
inline pid_t spawnGroup(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    args.push_back(nullptr);
    envp.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, args[0], nullptr, &attr, args.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// Waits for the child; its exit status, or -1 when it did not exit normally.
inline int waitFor(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline int run(const std::vector<std::string>& argv, const std::vector<std::string>& extra = {}) {
    return waitFor(spawnGroup(argv, extra));
}

// Ends the child's whole process group and reaps the child.
inline void killGroup(pid_t pid) {
    if (pid <= 0) return;
    ::kill(-pid, SIGKILL);
    waitFor(pid);
}

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

// Runs a program found on PATH with the test's environment; its standard
// output is kept.
inline CommandResult runCommand(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    ::posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = 0;
    int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    CommandResult result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    if (rc != 0) return result;
    result.exitCode = waitFor(pid);
    return result;
}

// Starts flock(1) holding `lockFile` the way a running Cargo build does and
// waits until it has the lock; -1 when flock(1) is missing or never got it.
// End it with killGroup: only flock itself holds the lock (-o keeps it from
// the command it runs), so the lock is free once killGroup has reaped it.
inline pid_t holdLockElsewhere(const std::string& lockFile, const std::string& readyFile) {
    const std::string flock = findOnPath("flock");
    if (flock.empty()) return -1;
    pid_t holder =
        spawnGroup({flock, "-o", lockFile, "-c", "echo > \"$READY\"; exec sleep 60"}, {"READY=" + readyFile});
    if (holder < 0) return -1;
    const auto ready = [&] { return ::access(readyFile.c_str(), F_OK) == 0; };
    eventually([&] { return ready() || hasEnded(holder); });
    if (!ready()) {
        killGroup(holder);
        return -1;
    }
    return holder;
}

}  // namespace dravik::test
