#pragma once

// The folder tree of a real folder as the Story archive stores it: compact
// JSON of nested {"id","name","path","bytes","children"} objects, largest
// child first, the way a storage map's digest is written. Header-only so
// that the codec benchmark uses the same text as the tests.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace dravik::test {

namespace folder_tree_detail {

struct Folder {
    std::string name;
    std::string path;
    std::int64_t bytes = 0;
    std::vector<Folder> children;
};

// Walks without following links or leaving the device; unreadable folders
// count as empty. Once `folders` folders are read, the rest stay unread
// leaves, which keeps the walk of a big folder short.
inline Folder walk(const std::string& path, std::string name, dev_t device, std::size_t& folders) {
    Folder folder{std::move(name), path, 0, {}};
    if (folders == 0) return folder;
    --folders;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return folder;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string child = entry->d_name;
        if (child == "." || child == "..") continue;
        const std::string childPath = (path == "/" ? "" : path) + "/" + child;
        struct stat st {};
        if (::lstat(childPath.c_str(), &st) != 0 || st.st_dev != device) continue;
        if (S_ISDIR(st.st_mode)) {
            folder.children.push_back(walk(childPath, child, device, folders));
            folder.bytes += folder.children.back().bytes;
        } else {
            folder.bytes += static_cast<std::int64_t>(st.st_blocks) * 512;
        }
    }
    ::closedir(dir);
    std::sort(folder.children.begin(), folder.children.end(), [](const Folder& a, const Folder& b) {
        return a.bytes != b.bytes ? a.bytes > b.bytes : a.name < b.name;
    });
    return folder;
}

inline void appendString(std::string& out, const std::string& text) {
    out += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

// Stops adding children once `budget` bytes are written; the text stays
// whole JSON.
inline void append(std::string& out, const Folder& folder, std::size_t budget) {
    out += "{\"id\":";
    appendString(out, "usage://" + folder.path);
    out += ",\"name\":";
    appendString(out, folder.name);
    out += ",\"path\":";
    appendString(out, folder.path);
    out += ",\"bytes\":" + std::to_string(folder.bytes) + ",\"children\":[";
    bool first = true;
    for (const Folder& child : folder.children) {
        if (out.size() >= budget) break;
        if (!first) out += ',';
        first = false;
        append(out, child, budget);
    }
    out += "]}";
}

}  // namespace folder_tree_detail

// The tree under `root`, cut to about `budget` bytes of JSON.
inline std::string folderTreeJson(const std::string& root, std::size_t budget) {
    struct stat st {};
    if (::lstat(root.c_str(), &st) != 0) return {};
    const auto slash = root.find_last_of('/');
    std::string name = slash == std::string::npos || slash + 1 == root.size() ? root : root.substr(slash + 1);
    std::size_t folders = budget / 128;  // a folder writes well over 128 bytes
    const auto tree = folder_tree_detail::walk(root, std::move(name), st.st_dev, folders);
    std::string out;
    folder_tree_detail::append(out, tree, budget);
    return out;
}

}  // namespace dravik::test
