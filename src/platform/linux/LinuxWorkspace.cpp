// The desktop on Linux: xdg-open for addresses, the freedesktop
// FileManager1 service for showing items.
#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bundle.h"
#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"
#include "platform/PercentEncoding.h"
#include "platform/Processes.h"
#include "platform/TrashLocations.h"
#include "platform/Workspace.h"
#include "platform/linux/Fd.h"

namespace dravik {
namespace {

constexpr std::string_view kSystemSettingsScheme = "x-apple.systempreferences:";
constexpr std::string_view kNotificationsPane = "com.apple.Notifications-Settings";
constexpr const char* kFileManagerName = "org.freedesktop.FileManager1";
// How long an opener may take to say that it found nothing to open with.
constexpr auto kOpenerVerdict = std::chrono::milliseconds(1500);

std::string searchPath() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/bin:/bin";
}

// A desktop's own settings program, opened on one of its panels.
struct SettingsPanel {
    std::string program;
    std::vector<std::string> arguments;
};

// The notifications panel of the desktop the session runs
// (XDG_CURRENT_DESKTOP), when its settings program is on PATH. Another
// desktop's panel would set up a notification service this session doesn't
// use, so it is never taken instead.
std::optional<SettingsPanel> notificationsPanel() {
    struct Row {
        std::string_view desktop;
        const char* program;
        std::vector<std::string> arguments;
    };
    static const std::vector<Row> rows{
        {"GNOME", "gnome-control-center", {"notifications"}},
        {"Unity", "gnome-control-center", {"notifications"}},
        {"KDE", "systemsettings", {"kcm_notifications"}},
        {"XFCE", "xfce4-notifyd-config", {}},
    };
    const char* current = std::getenv("XDG_CURRENT_DESKTOP");
    std::string_view desktops = current ? current : "";
    const std::string path = searchPath();
    while (!desktops.empty()) {
        const auto colon = desktops.find(':');
        const std::string_view desktop = desktops.substr(0, colon);
        for (const Row& row : rows) {
            if (!std::equal(desktop.begin(), desktop.end(), row.desktop.begin(), row.desktop.end(),
                            [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) ==
                                                        std::tolower(static_cast<unsigned char>(b)); }))
                continue;
            if (auto program = findExecutable(row.program, path)) return SettingsPanel{*program, row.arguments};
        }
        if (colon == std::string_view::npos) break;
        desktops.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

// The panel for one of the other system's settings addresses; only the
// notifications pane has a counterpart here.
std::optional<SettingsPanel> settingsPanel(const std::string& url) {
    if (url.find(kNotificationsPane, kSystemSettingsScheme.size()) == std::string::npos) return std::nullopt;
    return notificationsPanel();
}

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;

// Calls `method` of the file manager with a list of addresses and an empty
// startup id. True when the call was made: the service has an owner on the
// session bus (nothing is started to own it).
bool callFileManager(const char* method, const std::vector<std::string>& addresses) {
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0) return false;
    Bus bus(raw);
    if (sd_bus_get_name_creds(bus.get(), kFileManagerName, 0, nullptr) < 0) return false;  // no owner
    sd_bus_message* message = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &message, kFileManagerName, "/org/freedesktop/FileManager1",
                                       "org.freedesktop.FileManager1", method) < 0)
        return false;
    std::unique_ptr<sd_bus_message, decltype(&sd_bus_message_unref)> owned(message, sd_bus_message_unref);
    if (sd_bus_message_open_container(message, 'a', "s") < 0) return false;
    for (const auto& address : addresses)
        if (sd_bus_message_append(message, "s", address.c_str()) < 0) return false;
    if (sd_bus_message_close_container(message) < 0) return false;
    if (sd_bus_message_append(message, "s", "") < 0) return false;  // no startup id
    sd_bus_error error = SD_BUS_ERROR_NULL;
    const int called = sd_bus_call(bus.get(), message, 5'000'000, &error, nullptr);
    sd_bus_error_free(&error);
    return called >= 0;
}

bool showItems(const std::vector<std::string>& paths) {
    std::vector<std::string> addresses;
    addresses.reserve(paths.size());
    for (const auto& path : paths) addresses.push_back(Workspace::fileURL(path));
    return callFileManager("ShowItems", addresses);
}

// The innermost "*.app" folder holding `program`, if any.
std::optional<std::string> enclosingBundle(const std::string& program) {
    std::string path = program;
    for (auto slash = path.find_last_of('/'); slash != std::string::npos && slash > 0;
         slash = path.find_last_of('/')) {
        path.resize(slash);
        if (path.size() > 4 && path.compare(path.size() - 4, 4, ".app") == 0) return path;
    }
    return std::nullopt;
}

std::optional<std::string> readLink(const std::string& path) {
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return buffer;
}

std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

class LinuxWorkspace final : public Workspace {
public:
    // Every program is started by its path with an argument list: no shell
    // reads the address.
    bool open(const std::string& url) override {
        if (url.starts_with(kSystemSettingsScheme)) {
            const auto panel = settingsPanel(url);
            return panel && startDetached(panel->program, panel->arguments, std::chrono::milliseconds(0));
        }
        const auto opener = findExecutable("xdg-open", searchPath());
        if (!opener) return false;
        return startDetached(*opener, {url}, kOpenerVerdict);
    }

    bool canOpen(const std::string& url) override {
        if (url.starts_with(kSystemSettingsScheme)) return settingsPanel(url).has_value();
        return findExecutable("xdg-open", searchPath()).has_value();
    }

    // gio launches a desktop entry by its path: no shell reads the path.
    bool launchApplication(const std::string& entry) override {
        const auto launcher = findExecutable("gio", searchPath());
        if (!launcher) return false;
        return startDetached(*launcher, {"launch", entry}, kOpenerVerdict);
    }

    bool reveal(const std::vector<std::string>& paths) override {
        if (paths.empty()) return false;
        if (showItems(paths)) return true;
        return open(fileURL(parentOf(paths.front())));
    }

    // The Trash's own address means something only to a file manager; an
    // opener gets the folder that holds the trashed items.
    bool showTrashInFileManager() override {
        if (callFileManager("ShowFolders", {"trash:///"})) return true;
        return open(fileURL(TrashLocations::home().files()));
    }

    // Our own processes only: another person's program is not ours to quit.
    int runningApplicationCount(const std::string& bundleID) override {
        const auto entries = listDirectoryContents("/proc");
        if (!entries) return 0;
        const uid_t self = ::getuid();
        int count = 0;
        for (const ListedEntry& entry : *entries) {
            if (entry.name.empty() || entry.name.find_first_not_of("0123456789") != std::string::npos) continue;
            if (!entry.status || entry.status->owner != self) continue;
            const auto program = readLink("/proc/" + entry.name + "/exe");
            if (!program) continue;  // a kernel thread, or gone meanwhile
            const auto bundle = enclosingBundle(*program);
            if (bundle && identifier(*bundle) == bundleID) ++count;
        }
        return count;
    }

    std::vector<std::string> runningApplicationPaths() override {
        std::vector<std::string> paths;
        const auto entries = listDirectoryContents("/proc");
        if (!entries) return paths;
        const uid_t self = ::getuid();
        std::set<std::string> seen;
        constexpr std::string_view deleted = " (deleted)";
        for (const ListedEntry& entry : *entries) {
            if (entry.name.empty() || entry.name.find_first_not_of("0123456789") != std::string::npos) continue;
            if (!entry.status || entry.status->owner != self) continue;
            auto program = readLink("/proc/" + entry.name + "/exe");
            if (!program) continue;  // a kernel thread, or gone meanwhile
            if (program->size() > deleted.size() && program->ends_with(deleted))
                program->resize(program->size() - deleted.size());
            if (seen.insert(*program).second) paths.push_back(std::move(*program));
        }
        return paths;
    }

private:
    // Starts the program with output to /dev/null. xdg-open and gio end at
    // once, with a failure, when nothing can open what they were given, and
    // with success once they handed it to a program; one still running after
    // `verdict` runs that program itself and is let run on (the platform's
    // reaper collects it when it ends). A settings panel is the program
    // itself and gets no wait.
    static bool startDetached(const std::string& program, std::vector<std::string> arguments,
                              std::chrono::milliseconds verdict) {
        Fd devNull(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        if (!devNull) return false;
        ChildProcess child;
        try {
            ProcessLaunch launch;
            launch.executable = program;
            launch.arguments = std::move(arguments);
            launch.environment = currentEnvironment();
            child = ProcessRunner::system().start(launch, devNull.get());
        } catch (const std::exception&) {
            return false;
        }
        if (child.waitForExit(verdict) != ChildWait::exited) {
            child.release();
            return true;
        }
        return child.reap().succeeded();
    }

    struct CachedIdentifier {
        UnixTimestamp infoModified;
        std::optional<std::string> identifier;
    };

    // Read once per bundle path, again when its Info.plist changes.
    std::optional<std::string> identifier(const std::string& bundle) {
        const auto info = statNoFollow(bundle + "/Contents/Info.plist");
        const UnixTimestamp stamp = info ? info->modifiedTime : UnixTimestamp{};
        {
            std::lock_guard lock(m_mutex);
            if (auto it = m_identifiers.find(bundle); it != m_identifiers.end() && it->second.infoModified == stamp)
                return it->second.identifier;
        }
        auto identifier = Bundle::bundleIdentifier(bundle);
        std::lock_guard lock(m_mutex);
        m_identifiers[bundle] = CachedIdentifier{stamp, identifier};
        return identifier;
    }

    std::mutex m_mutex;
    std::map<std::string, CachedIdentifier> m_identifiers;
};

}  // namespace

std::string Workspace::fileURL(const std::string& path) { return "file://" + percentEncoded(path, true); }

Workspace& Workspace::system() {
    static LinuxWorkspace workspace;
    return workspace;
}

}  // namespace dravik
