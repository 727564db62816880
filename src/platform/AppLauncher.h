#pragma once

// Starting the application as a program of its own, one that outlives the
// process that started it: the MCP server opening the application for an
// agent, or the application relaunching itself.
//
// Threads: a launcher belongs to one thread at a time (the server's only
// thread, or the application's main thread).

#include <string>
#include <vector>

#include "platform/Processes.h"

namespace dravik {

class AppLauncher {
public:
    virtual ~AppLauncher() = default;

    // Starts the program with `arguments` in a session of its own, every
    // signal at its default disposition and none blocked (an ignored SIGPIPE
    // would otherwise survive exec), no inherited descriptor, and standard
    // input, output and error on /dev/null (an inherited pipe would hold the
    // caller's connection open or feed it stray lines). Returns as soon as the
    // program has started, without waiting for it. Throws PosixError when it
    // cannot be started.
    virtual void launch(const std::vector<std::string>& arguments) = 0;

    // Reaps the started programs that have ended, without waiting, so that
    // none lingers as a zombie that kill(pid, 0) would take for alive.
    virtual void reapEnded() = 0;
};

// Starts one program file through the ProcessRunner, with this process's
// environment.
class ProgramLauncher final : public AppLauncher {
public:
    // `runner`: non-owning; it outlives the launcher.
    explicit ProgramLauncher(std::string program, ProcessRunner& runner = ProcessRunner::system());
    // Reaps what has ended and lets the rest run on: a started application
    // is never stopped with its launcher.
    ~ProgramLauncher() override;
    ProgramLauncher(const ProgramLauncher&) = delete;
    ProgramLauncher& operator=(const ProgramLauncher&) = delete;

    const std::string& program() const { return m_program; }

    void launch(const std::vector<std::string>& arguments) override;
    void reapEnded() override;

private:
    std::string m_program;
    ProcessRunner& m_runner;
    std::vector<ChildProcess> m_started;
};

}  // namespace dravik
