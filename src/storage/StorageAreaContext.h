#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dravik {

// The facts of this system that the storage-area, owner and domain rules
// need besides a path: the folder that holds the people's homes (what the
// rules call "users") and the person's home Trash. Built once and handed to
// the rules; they never look anything up per path. Immutable.
class StorageAreaContext {
public:
    // `usersFolder` as written ("/home"); none, or "/", when homes lie
    // directly under "/". `homeTrash`: the home Trash folder itself; empty
    // for none.
    explicit StorageAreaContext(std::optional<std::string> usersFolder, std::string homeTrash = {});

    // The running system's: the parent of the home folder and the
    // freedesktop home Trash.
    static StorageAreaContext current();

    const std::optional<std::string>& usersFolder() const { return m_usersFolder; }
    const std::string& homeTrash() const { return m_homeTrash; }
    // The users folder split at "/", lower-cased, empty pieces dropped.
    const std::vector<std::string>& usersPieces() const { return m_usersPieces; }

private:
    std::optional<std::string> m_usersFolder;
    std::string m_homeTrash;
    std::vector<std::string> m_usersPieces;
};

}  // namespace dravik
