#pragma once

// The operating system's record of whether the application opens at login.
//
// Threads: main thread only; every call is synchronous and quick (one small
// file).

#include <memory>
#include <string>

namespace dravik {

class Workspace;

// The argument our login item starts the program with.
inline constexpr const char* kLaunchedAtLoginArgument = "--launched-at-login";

enum class LoginItemStatus {
    notRegistered,
    enabled,
    // Registered, but the desktop has it turned off: the person must allow it there.
    requiresApproval,
    // Our name is taken by an entry that does not start this program, or the program is gone.
    notFound,
};

class LoginItemService {
public:
    virtual ~LoginItemService() = default;

    virtual LoginItemStatus status() = 0;
    // Throw on failure (std::exception); the caller shows a fixed text.
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
    // Shows the person where login items are turned on and off.
    virtual void openLoginItemsSettings() = 0;

    // The XDG autostart entry of the running program (platform/linux/AutostartLoginItemService.h).
    static std::unique_ptr<LoginItemService> system(Workspace& workspace);
};

}  // namespace dravik
