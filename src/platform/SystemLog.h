#pragma once

#include <string_view>

namespace dravik {

// The system's log, for failures that no screen shows. Safe from any
// thread; writing never throws and never blocks for long.
class SystemLog {
public:
    static constexpr std::string_view kSubsystem = "lk.norvane.dravik";

    virtual ~SystemLog() = default;
    // One entry of `message` under `category` ("HeldFiles", "DiskMap", …).
    virtual void log(std::string_view category, std::string_view message) = 0;
    // The same at the default level, for what went as asked (a signal sent).
    virtual void notice(std::string_view category, std::string_view message) { log(category, message); }

    // The journal (identifier "lk.norvane.dravik", the category in a
    // CATEGORY field) when it runs, else standard error.
    static SystemLog& system();
};

}  // namespace dravik
