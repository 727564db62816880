/*
 * Starts a program through a ProcessRunner and keeps a handle to each child until it has ended.
 * Children are reaped only when another launch begins or the launcher is destroyed, so an ended
 * one can stay in the list until then.
 */
#include "platform/AppLauncher.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/PosixError.h"
#include "platform/linux/Fd.h"

extern char** environ;

namespace dravik {

ProgramLauncher::ProgramLauncher(std::string program, ProcessRunner& runner)
    : m_program(std::move(program)), m_runner(runner) {}

ProgramLauncher::~ProgramLauncher() {
    reapEnded();
    for (auto& child : m_started) child.release();
}

void ProgramLauncher::launch(const std::vector<std::string>& arguments) {
    reapEnded();
    Fd null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (!null) throw PosixError(errno, "/dev/null");
    ProcessLaunch launch;
    launch.executable = m_program;
    launch.arguments = arguments;
    // The child gets a copy of the environment as it is at this launch, not at construction.
    for (char** entry = environ; entry && *entry; ++entry) launch.environment.emplace_back(*entry);
    launch.newSession = true;
    m_started.push_back(m_runner.start(launch, null.get()));
}

void ProgramLauncher::reapEnded() {
    std::erase_if(m_started, [](ChildProcess& child) {
        if (!child.isActive()) return true;
        if (!child.hasExited()) return false;
        try {
            // An exception here would escape the destructor, which also calls reapEnded, so a
            // refused wait is absorbed.
            child.reap();
        } catch (const PosixError&) {
            // waitid refused: the handle is empty either way, and a child
            // that cannot be waited for is no longer ours to reap.
        }
        return true;
    });
}

}  // namespace dravik
