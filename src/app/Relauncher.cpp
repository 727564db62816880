/*
 * Checks the program file, then hands it to a newly built launcher; either failure ends in a log
 * line.
 */
#include "app/Relauncher.h"

#include <system_error>

#include "platform/FileSystem.h"

namespace dravik {

Relauncher::Relauncher(std::string executable, MakeLauncher makeLauncher, SystemLog& log)
    : m_executable(std::move(executable)), m_makeLauncher(std::move(makeLauncher)), m_log(log) {}

void Relauncher::relaunch() {
    // An empty path skips the stat and takes the same branch as a missing file.
    const auto status = m_executable.empty() ? std::nullopt : statFollow(m_executable);
    if (!status || status->type != FileType::regular || !isAccessible(m_executable, {.execute = true})) {
        m_log.log("Relaunch", "The program file is gone; Dravik was not started again: " + m_executable);
        return;
    }
    // Covers building the launcher too.
    try {
        m_makeLauncher(m_executable)->launch({});
    } catch (const std::system_error& error) {
        m_log.log("Relaunch", std::string("Dravik could not be started again: ") + error.what());
    }
}

}  // namespace dravik
