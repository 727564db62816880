#pragma once

// Starts the application again after this process is done: the program file
// read when the process started, without arguments (a plain start), as a
// program of its own.
//
// Threads: main thread only.

#include <memory>
#include <string>

#include "platform/AppLauncher.h"
#include "platform/SystemLog.h"

namespace dravik {

class Relauncher {
public:
    // `executable`: the program file as read at start (empty when unknown).
    // `makeLauncher` builds the launcher for it. `log`: not owned.
    using MakeLauncher = std::function<std::unique_ptr<AppLauncher>(const std::string& executable)>;
    Relauncher(std::string executable, MakeLauncher makeLauncher, SystemLog& log = SystemLog::system());

    // Starts the program when it still exists as an executable regular file;
    // otherwise, or when it cannot start, logs and starts nothing.
    void relaunch();

private:
    std::string m_executable;
    MakeLauncher m_makeLauncher;
    SystemLog& m_log;
};

}  // namespace dravik
