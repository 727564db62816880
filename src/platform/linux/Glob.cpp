#include "platform/Glob.h"

#include <dirent.h>
#include <glob.h>
#include <sys/stat.h>

#include <cerrno>
#include <functional>
#include <optional>

namespace dravik::Glob {
namespace {

constexpr std::uint64_t kClockInterval = 4096;

// The bounds of one expansion, reached from glob's folder callbacks, which
// take no user data: one expansion per thread at a time.
struct Expansion {
    const Limits& limits;
    const Clock& clock;
    std::uint64_t entries = 0;
    Stop stop = Stop::finished;

    // Counts one unit of work; false once a bound is reached.
    bool spend() {
        if (stop != Stop::finished) return false;
        if (++entries > limits.entryBudget) {
            stop = Stop::entryBudget;
            return false;
        }
        if (entries % kClockInterval == 0 && clock.now() > limits.deadline) {
            stop = Stop::deadline;
            return false;
        }
        return true;
    }
};

thread_local Expansion* current = nullptr;

void* openFolder(const char* path) {
    if (current == nullptr || current->stop != Stop::finished) {
        errno = EINTR;
        return nullptr;
    }
    return ::opendir(path);
}

dirent* readFolder(void* folder) {
    if (current == nullptr || !current->spend()) return nullptr;
    return ::readdir(static_cast<DIR*>(folder));
}

void closeFolder(void* folder) { ::closedir(static_cast<DIR*>(folder)); }

int statNoFollow(const char* path, struct stat* out) { return ::lstat(path, out); }
int statFollow(const char* path, struct stat* out) { return ::stat(path, out); }

int passOver(const char*, int) { return 0; }

// The end of the brace group opening at `open`, or nothing when it is not
// closed; `commas` gets the positions of its own top-level commas.
std::optional<std::size_t> groupEnd(std::string_view text, std::size_t open, std::vector<std::size_t>& commas) {
    int depth = 0;
    for (std::size_t i = open; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0) return i;
        } else if (c == ',' && depth == 1) {
            commas.push_back(i);
        }
    }
    return std::nullopt;
}

// Calls `each` with every brace expansion of `pattern` in order, until it
// returns false; false then.
bool forEachAlternative(const std::string& pattern, std::size_t from, const std::function<bool(const std::string&)>& each) {
    for (std::size_t i = from; i < pattern.size(); ++i) {
        if (pattern[i] == '\\') {
            ++i;
            continue;
        }
        if (pattern[i] != '{') continue;
        std::vector<std::size_t> commas;
        const auto end = groupEnd(pattern, i, commas);
        if (!end) return each(pattern);  // an unclosed brace stays as written
        if (commas.empty()) continue;    // "{a}" is not a group of alternatives
        const std::string head = pattern.substr(0, i);
        const std::string tail = pattern.substr(*end + 1);
        std::size_t start = i + 1;
        commas.push_back(*end);
        for (const std::size_t stop : commas) {
            // The alternative may hold groups of its own: scan on from its start.
            if (!forEachAlternative(head + pattern.substr(start, stop - start) + tail, head.size(), each)) return false;
            start = stop + 1;
        }
        return true;
    }
    return each(pattern);
}

class CurrentExpansion {
public:
    explicit CurrentExpansion(Expansion& expansion) : m_previous(current) { current = &expansion; }
    ~CurrentExpansion() { current = m_previous; }
    CurrentExpansion(const CurrentExpansion&) = delete;
    CurrentExpansion& operator=(const CurrentExpansion&) = delete;

private:
    Expansion* m_previous;
};

}  // namespace

Result expand(std::string_view pattern, const Limits& limits, const Clock& clock) {
    Result result;
    // glob(3) would read a NUL as the end of the pattern and match another one.
    if (pattern.find('\0') != std::string_view::npos) return result;
    if (limits.matchCap == 0) {
        result.stop = Stop::matchCap;
        return result;
    }
    Expansion expansion{limits, clock};
    CurrentExpansion scope(expansion);
    const std::string text(pattern);
    forEachAlternative(text, 0, [&](const std::string& alternative) {
        if (!expansion.spend()) return false;
        if (clock.now() > limits.deadline) {
            expansion.stop = Stop::deadline;
            return false;
        }
        glob_t found{};
        found.gl_opendir = openFolder;
        found.gl_readdir = reinterpret_cast<decltype(found.gl_readdir)>(readFolder);
        found.gl_closedir = closeFolder;
        found.gl_lstat = statNoFollow;
        found.gl_stat = statFollow;
        const int status = ::glob(alternative.c_str(), GLOB_TILDE | GLOB_NOSORT | GLOB_ALTDIRFUNC, passOver, &found);
        if (status == 0) {
            for (std::size_t i = 0; i < found.gl_pathc; ++i) {
                result.matches.emplace_back(found.gl_pathv[i]);
                if (result.matches.size() >= limits.matchCap) {
                    expansion.stop = Stop::matchCap;
                    break;
                }
            }
        }
        ::globfree(&found);
        return expansion.stop == Stop::finished;
    });
    result.stop = expansion.stop;
    return result;
}

}  // namespace dravik::Glob
