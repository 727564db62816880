#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dravik {

// Asks the person for folders (folders only, several at once).
//
// Threads: main thread only; `done` runs on the main thread, once, with the
// chosen absolute paths, or nothing when the person cancelled.
class FolderPicking {
public:
    using Done = std::function<void(std::optional<std::vector<std::string>>)>;

    virtual ~FolderPicking() = default;
    virtual void pickFolders(const std::string& message, const std::string& button, Done done) = 0;
};

}  // namespace dravik
