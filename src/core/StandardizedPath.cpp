/*
 * Cleans a path by its text alone, without asking the file system: it splits at the slashes,
 * settles "." and "..", and joins the remaining pieces.
 */
#include "core/StandardizedPath.h"

#include <vector>

namespace dravik {

std::string standardizedPath(std::string_view path) {
    if (path.empty()) return {};
    const bool absolute = path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view piece = path.substr(start, end - start);
        if (piece.empty() || piece == ".") {
            // dropped
        } else if (piece == "..") {
            // "a/../../b" becomes "../b": the first ".." removes "a", the second has nothing to
            // remove and stays. In an absolute path it is dropped, so "/../b" becomes "/b".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(piece);
        } else {
            parts.push_back(piece);
        }
        start = end + 1;
    }
    if (parts.empty()) return absolute ? std::string("/") : std::string(".");
    std::string out;
    out.reserve(path.size());
    if (absolute) out.push_back('/');
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out.push_back('/');
        out.append(parts[i]);
    }
    return out;
}

}  // namespace dravik
