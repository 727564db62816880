#pragma once

#include <string>
#include <string_view>

namespace dravik {

// The project a build folder belongs to, for naming the folder and the
// carrier of its old build copies: the nearest enclosing folder that is not
// a wrapper ("src-tauri", "rust", "native", …), looking through at most
// three wrappers above the build folder.
struct BuildFolderProject {
    std::string project;  // the project folder's name
    std::string inside;   // the path from the project folder to the build folder, "/"-joined

    bool operator==(const BuildFolderProject&) const = default;
};

// "~/code/myapp/src-tauri/target" gives {"myapp", "src-tauri/target"};
// "~/code/a/app/src/rust/native/target" gives {"app", "src/rust/native/target"}.
// Pure: nothing is read from disk.
BuildFolderProject buildFolderProject(std::string_view buildFolder);

}  // namespace dravik
