#pragma once

#include <string>
#include <vector>

namespace dravik {

// The person's desktop: opening addresses with their default applications
// and showing items in the file manager. Safe from any thread; nothing here
// waits for the program it starts.
class Workspace {
public:
    virtual ~Workspace() = default;

    // Opens `url` (a web page, "mailto:", "file://…") with the default
    // application. The other system's settings addresses open the desktop's
    // own panel where it has one (the notifications pane only); any other
    // is refused. False when nothing could be started.
    virtual bool open(const std::string& url) = 0;
    // Whether open() has somewhere to take `url` now: for a settings
    // address, whether this desktop's panel for it is installed.
    virtual bool canOpen(const std::string& url) = 0;
    // Shows the items selected in the file manager; without a file manager
    // that offers it, opens the folder of the first item instead. False when
    // neither could be done (no file manager and no opener).
    virtual bool reveal(const std::vector<std::string>& paths) = 0;
    // Brings the file manager forward on the Trash, while it empties it for
    // example; without a file manager that offers it, opens the person's
    // Trash folder instead. False when neither could be done.
    virtual bool showTrashInFileManager() = 0;
    // How many of the person's running programs belong to the application
    // bundle with this identifier (a program inside a "*.app" folder).
    virtual int runningApplicationCount(const std::string& bundleID) = 0;
    // The program files of the person's running processes, each once, in
    // process-table order; a program replaced since it started is named
    // as it was.
    virtual std::vector<std::string> runningApplicationPaths() = 0;
    // Starts the application registered at `entry` (a desktop entry file, as
    // AppRegistry::applicationURLs gives it), without waiting for it; false
    // when no launcher could be started.
    virtual bool launchApplication(const std::string& entry) = 0;

    // "file://" and the path with every byte outside the unreserved set and
    // "/" percent-encoded, so any byte sequence makes a valid address.
    static std::string fileURL(const std::string& path);

    // xdg-open, found on PATH, and the FileManager1 service on the session bus.
    static Workspace& system();
};

}  // namespace dravik
