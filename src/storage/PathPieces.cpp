/*
 * Splits a path into lower-cased pieces for matching and case-kept pieces for display, and derives
 * where it lies: in a home, in its Library or in a Trash. The constructor does all of this in
 * order, since the users folder must be joined into one piece before fixed positions mean
 * anything.
 */
#include "storage/PathPieces.h"

#include <algorithm>

#include "core/TextRules.h"

namespace dravik {
namespace {

// The first `count` pieces of `text` as one view, from the start of the
// first to the end of the last.
void joinLeading(std::vector<std::string_view>& pieces, std::size_t count) {
    // Joining fewer than two pieces changes nothing, and the return keeps `front` off an empty
    // list. The pieces must be views into one buffer: "home", "people", "ann" with a count of 2
    // become "home/people", "ann".
    if (count < 2) return;
    const char* begin = pieces.front().data();
    const char* end = pieces[count - 1].data() + pieces[count - 1].size();
    pieces[0] = std::string_view(begin, static_cast<std::size_t>(end - begin));
    pieces.erase(pieces.begin() + 1, pieces.begin() + static_cast<std::ptrdiff_t>(count));
}

// Empty text is refused, so a bare ".trash-" does not count as a Trash.
bool allDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The match must end at a slash: "/opt" covers "/opt/x" but not "/optional". An empty folder
// covers nothing.
bool isOrUnderText(std::string_view path, std::string_view folder) {
    if (folder.empty() || !path.starts_with(folder)) return false;
    return path.size() == folder.size() || path[folder.size()] == '/' || folder == "/";
}

}  // namespace

std::vector<std::string_view> pathPieces(std::string_view path) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start < path.size()) {
        auto end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) pieces.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string lowercasedPath(std::string_view path) {
    // The cast matters where `char` is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    const bool ascii = std::all_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii || !isValidUTF8(path)) {
        std::string lower(path);
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return lower;
    }
    return lowercased(path);
}

// `parts` views `lower`, so `lower` must stay declared before it; members are initialised in
// declaration order.
PathPieces::PathPieces(std::string_view p, const StorageAreaContext& context)
    : path(p), lower(lowercasedPath(p)), parts(pathPieces(lower)), originals(pathPieces(path)) {
    // Lower-casing never makes or removes a "/", so both splits line up.
    const auto& users = context.usersPieces();
    if (!users.empty() && parts.size() >= users.size() && path.starts_with('/') &&
        std::equal(users.begin(), users.end(), parts.begin())) {
        inUsersFolder = true;
        joinLeading(parts, users.size());
        joinLeading(originals, users.size());
    }
    // With users at "/home", "/home/ann/Library/Caches/x" has "library" at index 2 and "caches" at
    // index 3.
    if (inUsersFolder && parts.size() >= 3) homeChild = parts[2];
    if (homeChild == "library" && parts.size() >= 4) libraryChild = parts[3];

    inTrash = isOrUnderText(path, context.homeTrash());
    for (std::size_t i = 0; !inTrash && i < parts.size(); ++i) {
        const std::string_view part = parts[i];
        // ".trash-1000" leaves "1000" after its seven-character prefix; ".trash" counts only when
        // a numeric piece follows.
        inTrash = (part.starts_with(".trash-") && allDigits(part.substr(7))) ||
                  (part == ".trash" && i + 1 < parts.size() && allDigits(parts[i + 1]));
    }
}

bool PathPieces::names(std::string_view name) const {
    return std::find(parts.begin(), parts.end(), name) != parts.end();
}

bool PathPieces::isOrUnder(std::string_view folder) const { return isOrUnderText(lower, folder); }

}  // namespace dravik
