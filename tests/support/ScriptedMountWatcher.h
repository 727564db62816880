#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "platform/MountWatcher.h"

namespace dravik::test {

// Mounts a test changes by hand: `factory()` builds watchers that report
// to `changed`, and `mountIDs()` lists `ids`. Main thread only.
class ScriptedMounts {
public:
    std::set<std::uint64_t> ids{1, 2};
    MountWatcher::Changed changed;
    int watchers = 0;

    MountWatcherFactory factory() {
        return [this](MountWatcher::Changed c) {
            changed = std::move(c);
            ++watchers;
            return std::make_unique<Watcher>();
        };
    }
    std::function<std::set<std::uint64_t>()> mountIDs() {
        return [this] { return ids; };
    }
    // The system reports a change after the ids changed.
    void mount(std::uint64_t id) {
        ids.insert(id);
        if (changed) changed();
    }
    void unmount(std::uint64_t id) {
        ids.erase(id);
        if (changed) changed();
    }

private:
    struct Watcher final : MountWatcher {};
};

}  // namespace dravik::test
