#pragma once

// A raw-disk authoriser for tests of partitioning work: it allows every
// open, refuses it as the administrator would, or behaves as if the person
// cancelled the prompt; allowed opens of "/dev/<disk>" open the image file
// <folder>/<disk> instead (any other path as it is). Every request is
// recorded. Header-only, since it sits above the partitioning area that
// the shared test support does not link.
//
// Threads: every member may be called from any thread.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "exfatgrow/BlockStore.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/DiskAuthorizer.h"

namespace dravik::test {

class FakeDiskAuthorizer final : public DiskAuthorizer {
public:
    enum class Behaviour { allows, refuses, cancels };
    struct Request {
        std::string kind;  // "checkAccess", "open" or "openReadOnly"
        std::string device;
        bool operator==(const Request&) const = default;
    };

    explicit FakeDiskAuthorizer(std::string imageFolder, Behaviour behaviour = Behaviour::allows)
        : DiskAuthorizer(nullptr), m_folder(std::move(imageFolder)), m_behaviour(behaviour) {}

    void setBehaviour(Behaviour behaviour) {
        std::lock_guard lock(m_mutex);
        m_behaviour = behaviour;
    }
    std::vector<Request> requests() const {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    // The image file that stands for `device`.
    std::string imagePath(const std::string& device) const {
        const std::string dev = "/dev/";
        return device.starts_with(dev) ? m_folder + "/" + device.substr(dev.size()) : device;
    }

    void checkAccess(const std::string& device) override { request("checkAccess", device); }
    std::unique_ptr<BlockStore> open(const std::string& device) override {
        request("open", device);
        return std::make_unique<BlockStore>(imagePath(device), true, 512);
    }
    std::unique_ptr<BlockStore> openReadOnly(const std::string& device) override {
        request("openReadOnly", device);
        return std::make_unique<BlockStore>(imagePath(device), false, 512);
    }

private:
    void request(const char* kind, const std::string& device) {
        Behaviour behaviour;
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back({kind, device});
            behaviour = m_behaviour;
        }
        if (behaviour == Behaviour::refuses) throw GrowError(kNotAllowed);
        if (behaviour == Behaviour::cancels) throw GrowError::cancelled();
    }

    const std::string m_folder;
    mutable std::mutex m_mutex;
    Behaviour m_behaviour;               // guarded by m_mutex
    std::vector<Request> m_requests;     // guarded by m_mutex
};

}  // namespace dravik::test
