#pragma once

// Drives that answer what a test gives them: per disk name, the code and
// pages of each reader, the registry facts and the return status. A disk
// nobody set up answers code 1, no facts and no status. Every read is
// logged ("nvme:<name>", "ata:<name>", "registry:<name>", "status:<name>").
//
// Threads: every member may be called from any thread.

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/DriveSmart.h"

namespace dravik::test {

class FakeDriveSmart final : public DriveSmart {
public:
    struct Drive {
        int nvmeCode = notCapable;
        DriveSmartPage log{};
        int ataCode = notCapable;
        DriveSmartPage data{};
        DriveSmartPage thresholds{};
        DriveSmartRegistry registry;
        std::optional<std::string> status;
    };

    void set(const std::string& name, Drive drive) {
        std::lock_guard lock(m_mutex);
        m_drives[name] = std::move(drive);
    }

    int readNVMe(const std::string& name, DriveSmartPage& log) override {
        const Drive drive = take("nvme:" + name, name);
        if (drive.nvmeCode == succeeded) log = drive.log;
        return drive.nvmeCode;
    }
    int readATA(const std::string& name, DriveSmartPage& data, DriveSmartPage& thresholds) override {
        const Drive drive = take("ata:" + name, name);
        if (drive.ataCode == succeeded) {
            data = drive.data;
            thresholds = drive.thresholds;
        }
        return drive.ataCode;
    }
    DriveSmartRegistry registry(const std::string& name) override { return take("registry:" + name, name).registry; }
    std::optional<std::string> returnStatus(const std::string& name) override {
        return take("status:" + name, name).status;
    }

    std::vector<std::string> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    Drive take(std::string call, const std::string& name) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
        const auto it = m_drives.find(name);
        return it == m_drives.end() ? Drive{} : it->second;
    }

    mutable std::mutex m_mutex;
    std::map<std::string, Drive> m_drives;
    std::vector<std::string> m_calls;
};

}  // namespace dravik::test
