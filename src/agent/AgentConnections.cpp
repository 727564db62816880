/*
 * Checks whether each agent client has this program's MCP server registered, and adds or removes
 * the entry. Claude Code is reached through its own command line tool, run in the shell once per
 * profile; Codex and Claude Desktop through their settings files, TOML and JSON. The TOML is
 * edited as lines: a small scanner finds the headers, the server's table is cut out and a new one
 * is appended, so comments and layout elsewhere survive. Both kinds of file end in write(), which
 * goes through links and keeps the permissions of an existing file.
 */
#include "agent/AgentConnections.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "agent/AgentToolError.h"
#include "core/TextRules.h"
#include "platform/AtomicFile.h"
#include "platform/DirectoryListing.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

// Settings files larger than this are not the clients' own.
constexpr std::size_t kSettingsLimit = 16u << 20;
// Ends a circle of links with an error instead of following it for ever.
constexpr int kLinkLimit = 40;

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

// "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".", so the result can be used as a
// folder in each case.
std::string parentOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Follows links, so a link counts as existing only when what it leads to does.
bool exists(const std::string& path) { return statFollow(path).has_value(); }

// The file a chain of links at `path` ends in (also when that file does not
// exist yet), so that a write replaces it and leaves the links alone.
std::string linkTarget(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < kLinkLimit; ++hop) {
        const auto status = statNoFollow(current);
        if (!status || status->type != FileType::symbolicLink) return current;
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(current, error);
        if (error) throw std::system_error(error, current);
        // A relative target counts from the folder of the link, not from the working folder:
        // "/h/x/c" linking to "../d/c" continues at "/h/x/../d/c".
        current = target.is_absolute() ? target.string() : joinPath(parentOf(current), target.string());
    }
    throw std::system_error(std::make_error_code(std::errc::too_many_symbolic_link_levels), path);
}

// The whole file at `path` (through links); nothing when it is missing.
// Throws std::system_error when it cannot be read or is not a regular file.
std::optional<std::string> readSettings(const std::string& path) {
    return AtomicFile::read(linkTarget(path), kSettingsLimit);
}

// Missing, unreadable, malformed and non-object files all give nothing. A caller that must tell a
// missing file from a bad one has to check for existence as well, as writeJSON does.
std::optional<nlohmann::json> readJSONObject(const std::string& path) {
    std::optional<std::string> text;
    try {
        text = readSettings(path);
    } catch (const std::system_error&) {
        return std::nullopt;  // unreadable reads as no settings
    }
    if (!text) return std::nullopt;
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, tested on
    // the next line.
    nlohmann::json root = nlohmann::json::parse(*text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return std::nullopt;
    return root;
}

// ---- TOML table headers ---------------------------------------------------

bool isBlank(std::string_view line) {
    // The carriage return is included because lines are split at "\n" only, which leaves one on
    // each line of a CRLF file. An empty line is blank too.
    return std::all_of(line.begin(), line.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

// The views point into `text`, which must outlive them. A final newline yields a last empty line,
// so "a\n" becomes "a" and "", and joinLines gives back exactly the same text.
std::vector<std::string_view> splitTomlLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string joinLines(const std::vector<std::string_view>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

bool isBareKeyCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Keys are stored decoded, so [mcp_servers.dravik] and [ "mcp_servers" . 'dravik' ] compare as the
// same table.
struct Header {
    bool isArray = false;
    std::vector<std::string> keys;
};

// A table or array-of-tables header by TOML's grammar, with its keys
// decoded; nothing for any other line.
std::optional<Header> parseHeader(std::string_view line) {
    std::size_t p = 0;
    const std::size_t n = line.size();
    auto skipSpace = [&] {
        while (p < n && (line[p] == ' ' || line[p] == '\t')) ++p;
    };
    skipSpace();
    if (p >= n || line[p] != '[') return std::nullopt;
    Header header;
    // The two brackets must touch. In "[ [a]]" the second one is met where a key should start, and
    // the line is refused.
    header.isArray = p + 1 < n && line[p + 1] == '[';
    p += header.isArray ? 2 : 1;
    // One key per turn; a dot asks for another, anything else leaves the loop for the closing
    // bracket.
    for (;;) {
        skipSpace();
        std::string key;
        if (p < n && line[p] == '"') {
            ++p;
            bool closed = false;
            while (p < n) {
                const char c = line[p++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                if (c != '\\') {
                    key += c;
                    continue;
                }
                if (p >= n) return std::nullopt;
                // An escape is decoded here so that the key compares by its meaning; one that
                // isn't listed makes the whole line no header.
                const char e = line[p++];
                switch (e) {
                    case 'b': key += '\b'; break;
                    case 't': key += '\t'; break;
                    case 'n': key += '\n'; break;
                    case 'f': key += '\f'; break;
                    case 'r': key += '\r'; break;
                    case 'e': key += '\x1b'; break;
                    case '"': key += '"'; break;
                    case '\\': key += '\\'; break;
                    case 'u':
                    case 'U': {
                        const std::size_t digits = e == 'u' ? 4 : 8;
                        if (p + digits > n) return std::nullopt;
                        std::uint32_t code = 0;
                        for (std::size_t i = 0; i < digits; ++i) {
                            const int v = hexValue(line[p + i]);
                            if (v < 0) return std::nullopt;
                            code = code * 16 + static_cast<std::uint32_t>(v);
                        }
                        p += digits;
                        if (code > 0x10FFFF) return std::nullopt;
                        appendUTF8(key, code);
                        break;
                    }
                    default: return std::nullopt;
                }
            }
            if (!closed) return std::nullopt;
        } else if (p < n && line[p] == '\'') {
            // A literal string has no escapes: the next single quote ends it, and backslashes are
            // kept.
            const auto close = line.find('\'', p + 1);
            if (close == std::string_view::npos) return std::nullopt;
            key = std::string(line.substr(p + 1, close - p - 1));
            p = close + 1;
        } else {
            const std::size_t start = p;
            while (p < n && isBareKeyCharacter(line[p])) ++p;
            // Refuses "[]" and "[a.]", where a key is due and none is written. An empty key in
            // quotes does pass.
            if (p == start) return std::nullopt;
            key = std::string(line.substr(start, p - start));
        }
        header.keys.push_back(std::move(key));
        skipSpace();
        if (p < n && line[p] == '.') {
            ++p;
            continue;
        }
        break;
    }
    if (p >= n || line[p] != ']') return std::nullopt;
    ++p;
    if (header.isArray) {
        if (p >= n || line[p] != ']') return std::nullopt;
        ++p;
    }
    skipSpace();
    // After the brackets only blanks, a comment or the carriage return of a CRLF line may follow.
    // With anything else the line is no header and headersOf scans it as content.
    if (p < n && line[p] == '#') return header;
    if (p == n || (p + 1 == n && line[p] == '\r')) return header;
    return std::nullopt;
}

// Where a line starts in the document: inside a multi-line string, inside
// an array or inline table that spans lines, or at the top level, where
// only a header may begin.
struct ScanState {
    enum class String { none, basic, literal } string = String::none;
    // Open square brackets and braces counted together; 0 means that no array or inline table is
    // open.
    int depth = 0;
};

// Moves `state` past one line that is not a header.
void scanLine(std::string_view line, ScanState& state) {
    std::size_t p = 0;
    const std::size_t n = line.size();
    auto closeMultiline = [&] {
        const bool basic = state.string == ScanState::String::basic;
        const char quote = basic ? '"' : '\'';
        while (p < n) {
            // In a basic string a backslash shields the next character, so an escaped quote can't
            // begin the closing three. The step of two may carry `p` past the end, which is why
            // the loops test p < n and not equality.
            if (basic && line[p] == '\\') {
                p += 2;
                continue;
            }
            if (line.compare(p, 3, std::string(3, quote)) == 0) {
                p += 3;
                // Up to two more quotes belong to the content.
                for (int extra = 0; extra < 2 && p < n && line[p] == quote; ++extra) ++p;
                state.string = ScanState::String::none;
                return;
            }
            ++p;
        }
    };
    // Finishes a string opened on an earlier line. If it doesn't end here, `p` has reached the
    // end, the state stays and the rest of the function does nothing.
    if (state.string != ScanState::String::none) closeMultiline();
    while (p < n && state.string == ScanState::String::none) {
        const char c = line[p];
        // Brackets and quotes in a comment must not reach the state.
        if (c == '#') return;
        if (c == '"' || c == '\'') {
            // Tested before the single quote, since three quotes would otherwise read as an empty
            // string followed by the start of another. Calling closeMultiline at once handles a
            // string that opens and closes on the same line.
            if (line.compare(p, 3, std::string(3, c)) == 0) {
                p += 3;
                state.string = c == '"' ? ScanState::String::basic : ScanState::String::literal;
                closeMultiline();
                continue;
            }
            // Skips a one-line string whole, so that the bracket in `a = "[x"` doesn't raise the
            // depth and hide the headers below it. Backslashes escape only between double quotes.
            ++p;
            while (p < n && line[p] != c) p += (c == '"' && line[p] == '\\') ? 2 : 1;
            ++p;
            continue;
        }
        if (c == '[' || c == '{') ++state.depth;
        // Kept from going below 0, so that a stray closing bracket can't cancel a later opening
        // one.
        if ((c == ']' || c == '}') && state.depth > 0) --state.depth;
        ++p;
    }
}

// The header of each line that is one.
std::vector<std::optional<Header>> headersOf(const std::vector<std::string_view>& lines) {
    // One entry per line, so an index into `lines` is also an index into `headers`.
    std::vector<std::optional<Header>> headers(lines.size());
    ScanState state;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A line such as ["a"] inside an array that spans lines looks just like a header. Only the
        // state carried from the lines above tells them apart.
        if (state.string == ScanState::String::none && state.depth == 0) {
            headers[i] = parseHeader(lines[i]);
            if (headers[i]) continue;
        }
        scanLine(lines[i], state);
    }
    return headers;
}

bool isServerTable(const Header& header) {
    return !header.isArray && header.keys.size() == 2 && header.keys[0] == "mcp_servers" &&
           header.keys[1] == AgentConnections::kServerName;
}

// Tables below the server's own, such as [mcp_servers.dravik.env]. They go with it when it is
// removed; left behind, they would still define the server.
bool isInsideServerTable(const Header& header) {
    return header.keys.size() > 2 && header.keys[0] == "mcp_servers" &&
           header.keys[1] == AgentConnections::kServerName;
}

}  // namespace

// ---- locations -------------------------------------------------------------

std::vector<std::optional<std::string>> AgentConnections::claudeProfiles() const {
    std::vector<std::string> names;
    // The listing never follows links, so a home folder reached through one
    // is listed where it leads.
    if (auto entries = listDirectoryContents(resolvingSymlinksInPath(homeURL).value_or(homeURL))) {
        for (const ListedEntry& entry : *entries)
            if (entry.name.rfind(".claude-", 0) == 0) names.push_back(entry.name);
    }
    // A directory listing has no promised order; sorting makes the shell lines built from it the
    // same each time.
    std::sort(names.begin(), names.end());
    // The first entry, with no path, is the default profile, so the list isn't empty even when the
    // home folder can't be listed.
    std::vector<std::optional<std::string>> profiles{std::nullopt};
    for (const std::string& name : names) {
        std::string path = joinPath(homeURL, name);
        // A folder counts as a profile only when it holds the settings file; the name alone is not
        // enough.
        if (exists(path + "/.claude.json")) profiles.emplace_back(std::move(path));
    }
    return profiles;
}

std::string AgentConnections::claude(std::string_view arguments, const std::optional<std::string>& profile) const {
    // Without a profile the variable is removed explicitly. If it were inherited from the
    // environment, the command would act on that folder instead of the default one. `arguments`
    // goes into the line as it stands, so callers must quote what needs it.
    std::string line = profile ? "CLAUDE_CONFIG_DIR=" + shellQuoted(*profile) + " " : "env -u CLAUDE_CONFIG_DIR ";
    line += kClaudeTool;
    line += ' ';
    line += arguments;
    return line;
}

std::string AgentConnections::codexConfigURL() const {
    // An empty CODEX_HOME would put the file in the working folder.
    const char* codexHome = std::getenv("CODEX_HOME");
    const std::string folder =
        codexHome != nullptr && *codexHome != '\0' ? std::string(codexHome) : joinPath(homeURL, kCodexFolder);
    return joinPath(folder, kCodexFile);
}

std::string AgentConnections::claudeDesktopConfigURL() const { return joinPath(homeURL, kClaudeDesktopFile); }

// ---- status, connect, disconnect --------------------------------------------

AgentConnectionStatus AgentConnections::status(AgentClient client, std::stop_token stop) const {
    switch (client) {
        case AgentClient::claudeCode: {
            // Status 127 is kept for a missing tool. Without this check it would look like a tool
            // that doesn't know the server.
            std::string line = "command -v claude >/dev/null || exit 127; ";
            bool first = true;
            for (const auto& profile : claudeProfiles()) {
                // Joined with &&, so the client counts as connected only when every profile has
                // the server; one without it gives notConnected.
                if (!first) line += " && ";
                first = false;
                line += claude("mcp get dravik", profile) + " >/dev/null 2>&1";
            }
            const AgentShell::Result result = shell.run(line, std::move(stop));
            if (result.status == 0) return AgentConnectionStatus::connected();
            if (result.status == 127) return AgentConnectionStatus::notInstalled();
            return AgentConnectionStatus::notConnected();
        }
        case AgentClient::codex: {
            const std::string file = codexConfigURL();
            try {
                if (auto text = readCodexConfig(); text && codexBlockRange(*text)) return AgentConnectionStatus::connected();
            } catch (const AgentToolError&) {
                // An unreadable file reads as no table.
            }
            // The settings folder is taken as a sign that the client is installed, and only
            // without it is the shell asked for the tool.
            if (exists(parentOf(file))) return AgentConnectionStatus::notConnected();
            if (shell.which("codex", std::move(stop))) return AgentConnectionStatus::notConnected();
            return AgentConnectionStatus::notInstalled();
        }
        case AgentClient::claudeDesktop: {
            if (auto servers = claudeDesktopServers(); servers && servers->contains(kServerName))
                return AgentConnectionStatus::connected();
            if (exists(kClaudeDesktopApp)) return AgentConnectionStatus::notConnected();
            if (exists(parentOf(claudeDesktopConfigURL()))) return AgentConnectionStatus::notConnected();
            return AgentConnectionStatus::notInstalled();
        }
    }
    return AgentConnectionStatus::notInstalled();
}

void AgentConnections::connect(AgentClient client, std::stop_token stop) const {
    switch (client) {
        case AgentClient::claudeCode: {
            // The path is quoted because it may hold blanks, and what follows "--" is the command
            // the client is to run.
            const std::string add = "mcp add --scope user dravik -- " + shellQuoted(executablePath) + " mcp";
            const auto profiles = claudeProfiles();
            std::string line;
            for (std::size_t i = 0; i < profiles.size(); ++i) {
                // The old entry is removed first, so that connecting again replaces it. The
                // semicolon lets the add run even when there was nothing to remove. Two profiles
                // give "{ remove; add; } && { remove; add; }".
                std::string piece = claude("mcp remove --scope user dravik", profiles[i]) + " >/dev/null 2>&1; " +
                                    claude(add, profiles[i]);
                // Grouped, so that a failed add in one profile ends the line
                // with its status instead of being hidden by the next one.
                if (profiles.size() > 1) piece = "{ " + piece + "; }";
                if (i) line += " && ";
                line += piece;
            }
            const AgentShell::Result result = shell.run(line, std::move(stop));
            if (result.status != 0)
                throw AgentToolError(result.output.empty() ? std::string(kClaudeCodeAddFailed) : result.output);
            return;
        }
        case AgentClient::codex: {
            // A missing file starts as empty text. An unreadable one throws here, before anything
            // is written.
            const std::string text = readCodexConfig().value_or(std::string());
            write(codexConfigAdding(text, executablePath), codexConfigURL());
            return;
        }
        case AgentClient::claudeDesktop: {
            // An unreadable file also gives an empty object at this point; writeJSON is what stops
            // it from replacing the user's file.
            nlohmann::json root = claudeDesktopRoot().value_or(nlohmann::json::object());
            nlohmann::json servers = nlohmann::json::object();
            // Starts from the servers already there, so the other entries are kept and only this
            // one is added or replaced.
            if (auto it = root.find(kServersKey); it != root.end() && it->is_object()) servers = *it;
            servers[kServerName] = {{"command", executablePath}, {"args", nlohmann::json::array({kServerArgument})}};
            root[kServersKey] = std::move(servers);
            writeJSON(root, claudeDesktopConfigURL());
            return;
        }
    }
}

void AgentConnections::disconnect(AgentClient client, std::stop_token stop) const {
    switch (client) {
        case AgentClient::claudeCode: {
            std::string line;
            bool first = true;
            for (const auto& profile : claudeProfiles()) {
                // Joined with semicolons, unlike in connect: a profile that doesn't have the
                // server must not stop the removal in the next one.
                if (!first) line += "; ";
                first = false;
                line += claude("mcp remove --scope user dravik", profile) + " >/dev/null 2>&1";
            }
            (void)shell.run(line, std::move(stop));  // the status is not looked at
            return;
        }
        case AgentClient::codex: {
            std::optional<std::string> text;
            try {
                text = readCodexConfig();
            } catch (const AgentToolError&) {
                return;  // an unreadable file is left alone
            }
            // No file means nothing to remove, and none is created.
            if (!text) return;
            write(codexConfigRemoving(*text), codexConfigURL());
            return;
        }
        case AgentClient::claudeDesktop: {
            std::optional<nlohmann::json> root = claudeDesktopRoot();
            if (!root) return;
            auto it = root->find(kServersKey);
            if (it == root->end() || !it->is_object()) return;
            // Erasing a name that isn't there does nothing; the file is then written with the same
            // content.
            it->erase(kServerName);
            writeJSON(*root, claudeDesktopConfigURL());
            return;
        }
    }
}

// ---- files -------------------------------------------------------------------

std::optional<std::string> AgentConnections::readCodexConfig() const {
    // Nothing means a missing file, an exception one that can't be used. Callers rely on the
    // difference: connect lets the exception through, while status and disconnect catch it.
    std::optional<std::string> text;
    try {
        text = readSettings(codexConfigURL());
    } catch (const std::system_error&) {
        throw AgentToolError(kCodexSettingsUnreadable);
    }
    // TOML must be UTF-8, so other bytes mean that the text can't be understood well enough to
    // edit.
    if (text && !isValidUTF8(*text)) throw AgentToolError(kCodexSettingsUnreadable);
    return text;
}

std::optional<nlohmann::json> AgentConnections::claudeDesktopRoot() const {
    return readJSONObject(claudeDesktopConfigURL());
}

// Returns a copy: changes to it don't reach the root, which is why connect and disconnect work
// from claudeDesktopRoot.
std::optional<nlohmann::json> AgentConnections::claudeDesktopServers() const {
    std::optional<nlohmann::json> root = claudeDesktopRoot();
    if (!root) return std::nullopt;
    auto it = root->find(kServersKey);
    if (it == root->end() || !it->is_object()) return std::nullopt;
    return *it;
}

void AgentConnections::write(std::string_view text, const std::string& path) const {
    // connect may run before the client has made its settings folder.
    createDirectories(parentOf(path));
    const std::string target = linkTarget(path);
    // A new file is readable by its owner only. An existing one keeps its permission bits; the
    // mask takes off the file type stored beside them.
    std::uint32_t mode = 0600;
    if (auto status = statNoFollow(target); status && status->type == FileType::regular) mode = status->mode & 07777;
    AtomicFile::write(target, text, mode);
}

void AgentConnections::writeJSON(const nlohmann::json& root, const std::string& path) const {
    // An existing file has to parse as an object before it is replaced. Otherwise connect, which
    // falls back to an empty object, would wipe settings that merely have a syntax error.
    if (pathExistsNoFollow(path) && !readJSONObject(path)) throw AgentToolError(kClaudeSettingsUnreadable);
    // The whole document is formatted anew with two spaces of indent and the keys in alphabetical
    // order, so the user's own layout isn't kept.
    write(root.dump(2), path);
}

// ---- the Codex table --------------------------------------------------------

std::optional<std::pair<std::size_t, std::size_t>> AgentConnections::codexBlockRange(std::string_view text) {
    const std::vector<std::string_view> lines = splitTomlLines(text);
    const std::vector<std::optional<Header>> headers = headersOf(lines);
    std::size_t header = 0;
    while (header < lines.size() && !(headers[header] && isServerTable(*headers[header]))) ++header;
    if (header == lines.size()) return std::nullopt;
    std::size_t end = header + 1;
    while (end < lines.size() && !(headers[end] && !isInsideServerTable(*headers[end]))) ++end;
    while (end > header + 1 && isBlank(lines[end - 1])) --end;
    return std::make_pair(header, end);
}

std::string AgentConnections::codexConfigRemoving(std::string_view text) {
    const auto range = codexBlockRange(text);
    if (!range) return std::string(text);
    // Splits the same text as codexBlockRange did, so its line numbers hold here.
    std::vector<std::string_view> lines = splitTomlLines(text);
    const auto [start, end] = *range;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(start), lines.begin() + static_cast<std::ptrdiff_t>(end));
    if (start > 0) {
        if (start < lines.size() && isBlank(lines[start]) && isBlank(lines[start - 1]))
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(start));
    } else {
        while (!lines.empty() && isBlank(lines.front())) lines.erase(lines.begin());
    }
    return joinLines(lines);
}

std::string AgentConnections::codexConfigAdding(std::string_view text, std::string_view executablePath) {
    // Removing first keeps a single table however often connect runs, and brings a changed
    // executable path up to date.
    std::string out = codexConfigRemoving(text);
    // Cuts trailing blank lines down to one line end: "a\n\n\n" becomes "a\n", and "a\r\n\r\n"
    // loses its last two characters to become "a\r\n". Without this, each connect could widen the
    // gap.
    for (;;) {
        if (out.ends_with("\n\n"))
            out.pop_back();
        else if (out.ends_with("\n\r\n"))
            out.resize(out.size() - 2);
        else
            break;
    }
    // Leaves one blank line before the table, also when the last line had no line end. An empty
    // file gets none.
    if (!out.empty()) {
        if (out.back() != '\n') out += '\n';
        out += '\n';
    }
    // The table goes last because keys below a TOML header belong to that header; placed higher
    // up, it could take over keys that follow it.
    out += "[mcp_servers.dravik]\n";
    out += "command = " + tomlBasicString(executablePath) + "\n";
    out += "args = [\"mcp\"]\n";
    return out;
}

std::string AgentConnections::tomlBasicString(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char c : text) {
        // Plain char may be signed, and then the bytes of non-ASCII UTF-8 would be negative, pass
        // the test for control characters below and be escaped wrongly.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                // Other control characters are not allowed as they stand.
                if (byte < 0x20 || byte == 0x7F) {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

}  // namespace dravik
