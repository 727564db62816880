#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravik {

// The person's folders, read from the environment on every call (so tests
// can point them at temporary folders). Relative XDG values are ignored, as
// the XDG base directory rules require.
namespace Paths {

std::string home();        // $HOME, else the password database
// The home folder of the named account in the password database; nothing
// for an unknown name, an empty one or one holding NUL.
std::optional<std::string> homeOfUser(const std::string& name);
std::string dataHome();    // $XDG_DATA_HOME, else ~/.local/share
std::string configHome();  // $XDG_CONFIG_HOME, else ~/.config
// The system's configuration folders: the absolute entries of
// $XDG_CONFIG_DIRS in order, else /etc/xdg.
std::vector<std::string> configDirectories();
std::string cacheHome();   // $XDG_CACHE_HOME, else ~/.cache
std::optional<std::string> runtimeDirectory();  // $XDG_RUNTIME_DIR
std::string temporaryDirectory();               // $TMPDIR, else /tmp

// The folder that holds every store: dataHome()/Dravik. When it does not
// exist and an older "Tessik" folder beside it does, that folder is renamed
// first; if the rename fails the older folder is used. Never created here.
std::string applicationSupportDirectory();

// The folder of the user-defaults suites: configHome()/Dravik.
std::string defaultsDirectory();

// Every folder Dravik keeps files of its own in: the application-support
// folder and the older name it is adopted from, the user-defaults folder
// and its cache folder (cacheHome()/Dravik), as the environment names them
// now. Nothing is created or renamed here.
std::vector<std::string> ownFolders();

// `path` with a leading tilde expanded: "~" and "~/..." from home(), "~name"
// and "~name/..." from the password database. Any other text, and a name the
// database does not know, comes back unchanged (so it names no real path).
std::string expandingTilde(std::string_view path);

// The process's working folder; "/" when it cannot be read.
std::string workingDirectory();

}  // namespace Paths
}  // namespace dravik
