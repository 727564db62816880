/*
 * Keeps the login item as a desktop entry file, with no state of its own beyond the folder and
 * program path. Registering builds the text with entry() and writes it atomically; status() reads
 * the file back, parses it and compares the decoded Exec arguments with the ones registering would
 * write. execArgument and execArguments are therefore a pair: each applies or undoes two layers,
 * Exec quoting and string escaping, and a change to one needs the matching change in the other.
 */
#include "platform/linux/AutostartLoginItemService.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"
#include "platform/Workspace.h"

namespace dravik {
namespace {

constexpr std::string_view kGroup = "[Desktop Entry]";

// Decodes each sequence instead of checking only its shape, so that overlong forms, surrogates and
// values above 0x10FFFF are refused too. Empty text is valid.
bool isValidUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        int extra = 0;
        std::uint32_t min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            min = 0x10000;
        } else {
            return false;
        }
        // The last continuation byte must lie inside the text; a sequence cut off at the end is
        // invalid.
        if (i + extra >= text.size()) return false;
        // Keeps the lead byte's payload: five, four or three bits for one, two or three
        // continuation bytes. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        std::uint32_t point = c & (0x3F >> extra);
        for (int k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            point = (point << 6) | (next & 0x3F);
        }
        // The minimum catches overlong forms: C0 AF decodes to 0x2F, below the 0x80 a two-byte
        // sequence must reach.
        if (point < min || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Run before an entry is built. A line break in the path would otherwise end the Exec line and let
// the rest be read as further keys.
void checkWritable(std::string_view program) {
    if (program.empty() || program.front() != '/')
        throw std::invalid_argument("the program's location is not known");
    for (const char c : program)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            throw std::invalid_argument("the program's path holds a control character");
    if (!isValidUtf8(program)) throw std::invalid_argument("the program's path is not UTF-8");
}

// A string value as read: \s \n \t \r \\ decoded; nothing for a stray escape.
std::optional<std::string> unescapedString(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        // A backslash as the last character has nothing to escape, so the whole value is rejected.
        if (++i == value.size()) return std::nullopt;
        switch (value[i]) {
            case 's': out += ' '; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'r': out += '\r'; break;
            case '\\': out += '\\'; break;
            default: return std::nullopt;
        }
    }
    return out;
}

// What status() needs from the file. An absent exec means no Exec key was found in the main group,
// which differs from an Exec key with an empty value.
struct Entry {
    std::optional<std::string> exec;
    bool hidden = false;
    bool autostartDisabled = false;
};

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// The keys we read of the main group; later groups and localised keys are passed over.
Entry parse(std::string_view text) {
    Entry entry;
    bool inMain = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        // A last line without a line break is still parsed; the text then becomes empty and ends
        // the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Any other group header turns reading off again, so an Exec in a later action group
            // cannot replace the main one.
            inMain = line == kGroup;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inMain || equals == std::string_view::npos) continue;
        // Keys must match exactly, and when one is repeated the last value wins. The value starts
        // after the first equals sign and may contain more of them.
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (key == "Exec")
            entry.exec = std::string(value);
        else if (key == "Hidden")
            entry.hidden = value == "true";
        else if (key == "X-GNOME-Autostart-enabled")
            entry.autostartDisabled = value == "false";
    }
    return entry;
}

bool isExecutableFile(const std::string& path) {
    // stat follows links, so a program reached through a link counts; the type check is needed
    // because folders can also pass X_OK.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

AutostartLoginItemService::AutostartLoginItemService(std::string autostartFolder, std::string program,
                                                     Workspace& workspace)
    : m_folder(std::move(autostartFolder)), m_program(std::move(program)), m_workspace(workspace) {}

// Applies the layers in the order opposite to reading. For a$b the quoting gives "a\$b" and the
// string escaping then gives "a\\$b"; 50% becomes "50%%".
std::string AutostartLoginItemService::execArgument(std::string_view argument) {
    // Quoted as an Exec argument, with "%" doubled so it never reads as a field code...
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
        if (c == '%') quoted += '%';
    }
    quoted += '"';
    // ...then escaped as the string value the Exec key is.
    std::string escaped;
    for (const char c : quoted) {
        if (c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Undoes the string escaping first, then splits on spaces outside quotes. Text that touches joins
// into one argument, so a"b c"d gives ab cd.
std::optional<std::vector<std::string>> AutostartLoginItemService::execArguments(std::string_view value) {
    const std::optional<std::string> command = unescapedString(value);
    if (!command) return std::nullopt;
    std::vector<std::string> arguments;
    std::string current;
    // Tracked apart from the text so that a pair of empty quotes still yields an empty argument,
    // while repeated spaces yield none.
    bool inArgument = false;
    bool quoted = false;
    for (std::size_t i = 0; i < command->size(); ++i) {
        const char c = (*command)[i];
        if (quoted) {
            if (c == '"') {
                quoted = false;
            } else if (c == '\\') {
                if (++i == command->size()) return std::nullopt;
                const char next = (*command)[i];
                // Inside quotes a backslash may precede only the four characters execArgument
                // escapes.
                if (next != '"' && next != '`' && next != '$' && next != '\\') return std::nullopt;
                current += next;
            } else if (c == '%') {
                if (++i == command->size() || (*command)[i] != '%') return std::nullopt;
                current += '%';
            } else {
                current += c;
            }
            continue;
        }
        if (c == ' ') {
            if (inArgument) arguments.push_back(std::move(current));
            // Needed after the move, which leaves the string in an unspecified state.
            current.clear();
            inArgument = false;
        } else if (c == '"') {
            quoted = true;
            inArgument = true;
        } else if (c == '%') {
            // Field codes stand for what a launcher passes; we write none.
            if (++i == command->size() || (*command)[i] != '%') return std::nullopt;
            current += '%';
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    // The value ended inside a quote, so its last argument is incomplete.
    if (quoted) return std::nullopt;
    if (inArgument) arguments.push_back(std::move(current));
    return arguments;
}

std::string AutostartLoginItemService::entry(const std::string& program) {
    checkWritable(program);
    return std::string(kGroup) + "\nType=Application\nName=Dravik\nExec=" + execArgument(program) + " " +
           kLaunchedAtLoginArgument + "\n";
}

LoginItemStatus AutostartLoginItemService::status() {
    std::optional<std::string> bytes;
    try {
        bytes = AtomicFile::read(entryPath(), kMaximumEntrySize);
    } catch (const std::system_error&) {
        // A link, a folder, an entry too large or one we may not read: not ours to start.
        return LoginItemStatus::notFound;
    }
    // Only a missing file means not registered; one that exists but cannot be used is reported as
    // not found.
    if (!bytes) return LoginItemStatus::notRegistered;
    const Entry entry = parse(*bytes);
    if (!entry.exec) return LoginItemStatus::notFound;
    const auto arguments = execArguments(*entry.exec);
    const std::vector<std::string> ours{m_program, kLaunchedAtLoginArgument};
    // The argument list must match exactly, in number and order. The program must also still exist
    // and be executable, so removing it changes the status while the entry stays.
    if (!arguments || *arguments != ours || !isExecutableFile(m_program)) return LoginItemStatus::notFound;
    return entry.hidden || entry.autostartDisabled ? LoginItemStatus::requiresApproval : LoginItemStatus::enabled;
}

void AutostartLoginItemService::registerItem() {
    // Built before anything is touched, so a path that cannot be written throws without creating
    // the folder or replacing an existing entry.
    const std::string bytes = entry(m_program);
    createDirectories(m_folder, 0700);
    AtomicFile::write(entryPath(), bytes, 0644);
}

void AutostartLoginItemService::unregisterItem() {
    // An entry that is already gone counts as success, so unregistering twice is harmless.
    if (::unlink(entryPath().c_str()) != 0 && errno != ENOENT)
        throw std::system_error(errno, std::generic_category(), entryPath());
}

void AutostartLoginItemService::openLoginItemsSettings() { m_workspace.open(Workspace::fileURL(m_folder)); }

std::unique_ptr<LoginItemService> LoginItemService::system(Workspace& workspace) {
    return std::make_unique<AutostartLoginItemService>(Paths::configHome() + "/autostart", currentExecutablePath(),
                                                       workspace);
}

}  // namespace dravik
