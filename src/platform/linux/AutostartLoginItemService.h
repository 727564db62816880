#pragma once

// The login item as an XDG autostart entry:
// "<autostart folder>/lk.norvane.dravik.desktop" with Type=Application,
// Name=Dravik and Exec=<the program, quoted> --launched-at-login, always
// written whole and atomically (a link at that name is replaced, never
// written through).
//
// Status, from the entry alone: no file → not registered; an Exec that
// starts this program with the login argument → enabled, or requires
// approval when the desktop turned it off (Hidden=true or
// X-GNOME-Autostart-enabled=false); anything else (another program, a
// missing program, a link, a file too large, unreadable or not an entry)
// → not found.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/LoginItemService.h"

namespace dravik {

class AutostartLoginItemService final : public LoginItemService {
public:
    static constexpr const char* kFileName = "lk.norvane.dravik.desktop";
    // An entry larger than this is not ours.
    static constexpr std::size_t kMaximumEntrySize = 64 * 1024;

    // `autostartFolder`: configHome()/autostart for the live service.
    // `program`: the absolute path the entry starts. `workspace` is not owned.
    AutostartLoginItemService(std::string autostartFolder, std::string program, Workspace& workspace);

    LoginItemStatus status() override;
    // Throws std::invalid_argument when the program's path cannot be
    // written in an entry (a control character or bytes that are not
    // UTF-8), std::system_error when the folder or the file cannot be written.
    void registerItem() override;
    // Removes the entry; nothing to do when there is none.
    void unregisterItem() override;
    void openLoginItemsSettings() override;

    std::string entryPath() const { return m_folder + "/" + kFileName; }

    // The whole entry for `program` (throws as registerItem does).
    static std::string entry(const std::string& program);
    // One argument quoted for an Exec value and escaped as a string value.
    static std::string execArgument(std::string_view argument);
    // The arguments of an Exec value as read from the file; nothing when it
    // is malformed (an open quote, a stray escape, an unknown field code).
    static std::optional<std::vector<std::string>> execArguments(std::string_view value);

private:
    std::string m_folder;
    std::string m_program;
    Workspace& m_workspace;
};

}  // namespace dravik
