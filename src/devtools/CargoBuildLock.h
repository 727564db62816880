#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dravik {

// Cargo's own lock on one profile folder (".cargo-lock", flock), taken
// without waiting so that nothing moves while Cargo builds there. Owns its
// descriptor: releasing it, or dropping the object, unlocks and closes it.
// Used by one thread at a time (the cleanup executor's).
class CargoBuildLock {
public:
    static constexpr const char* lockFileName = ".cargo-lock";

    // Opens the profile's lock file and locks it. A profile without a lock
    // file (or whose ".cargo-lock" is not a regular file) gives an object
    // that holds no descriptor. Nothing when another process holds the lock.
    static std::optional<CargoBuildLock> forProfile(const std::string& profileFolder);

    struct Held {
        std::vector<CargoBuildLock> locks;
        std::set<std::string> busy;  // profiles whose lock another process holds
    };
    // One lock per profile of `profiles` (names relative to `target`), in
    // ascending order. A name that is not a plain relative path (it comes
    // from a stored plan) counts as busy, so nothing of it moves.
    static Held hold(const std::set<std::string>& profiles, const std::string& target);

    CargoBuildLock(CargoBuildLock&& other) noexcept;
    CargoBuildLock& operator=(CargoBuildLock&& other) noexcept;
    CargoBuildLock(const CargoBuildLock&) = delete;
    CargoBuildLock& operator=(const CargoBuildLock&) = delete;
    ~CargoBuildLock();

    // Unlocks and closes; afterwards `descriptor` is -1.
    void release();

    int descriptor = -1;  // -1 when the profile has no lock file

private:
    CargoBuildLock() = default;
};

}  // namespace dravik
