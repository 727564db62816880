#pragma once

#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "FakeDockerState.h"

namespace dravik::test {

// A short temporary home ("/tmp/dk-XXXXXX", so that socket paths in it stay
// within the 103-byte limit) with a fake engine: a state folder and a
// bin/docker wrapper that runs fake-docker over it. Removed at the end.
class FakeDockerHome {
public:
    explicit FakeDockerHome(const std::string& fakeDocker) {
        char pattern[] = "/tmp/dk-XXXXXX";
        if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
        m_root = pattern;
        std::filesystem::create_directories(m_root + "/state");
        std::filesystem::create_directories(m_root + "/bin");
        m_docker = m_root + "/bin/docker";
        std::ofstream(m_docker) << "#!/bin/sh\nexec '" << fakeDocker << "' --state '" << m_root << "/state' \"$@\"\n";
        ::chmod(m_docker.c_str(), 0755);
        m_state.emplace(m_root + "/state");
    }
    ~FakeDockerHome() {
        endServers();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    FakeDockerHome(const FakeDockerHome&) = delete;
    FakeDockerHome& operator=(const FakeDockerHome&) = delete;

    const std::string& home() const { return m_root; }
    const std::string& docker() const { return m_docker; }
    const FakeDockerState& state() const { return *m_state; }

    // Ends the registry servers that fake-docker's `run` started and that
    // are still recorded (a test that failed half-way leaves them).
    void endServers() const {
        const auto state = m_state->read();
        for (const auto& container : state["containers"])
            if (container.contains("serverPid")) ::kill(container["serverPid"].get<pid_t>(), SIGKILL);
    }

private:
    std::string m_root;
    std::string m_docker;
    std::optional<FakeDockerState> m_state;
};

}  // namespace dravik::test
