#include "platform/DirectoryEnumerator.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace dravik {

std::vector<char>& listingBuffer() {
    thread_local std::vector<char> buffer;
    return buffer;
}

// One open folder of the walk with its names, read in one go so that the
// folder's listing is never interleaved with its children's.
struct DirectoryEnumerator::Frame {
    DirectoryHandle dir;
    std::string names;                 // each name followed by a NUL
    std::vector<std::uint32_t> starts;  // offsets into `names`
    std::vector<FileType> types;        // the listing's kind of each name
    std::size_t index = 0;
    int level = 0;
};

DirectoryEnumerator::DirectoryEnumerator(std::string root, Options options, ErrorHandler onError)
    : m_root(std::move(root)), m_options(options), m_onError(std::move(onError)) {}

DirectoryEnumerator::~DirectoryEnumerator() = default;

bool DirectoryEnumerator::push(std::optional<DirectoryHandle> handle, const std::string& path, int level,
                               int openError) {
    if (!handle) {
        if (m_onError && !m_onError(path, openError ? openError : EIO)) m_stopped = true;
        return false;
    }
    auto frame = std::make_unique<Frame>();
    frame->dir = std::move(*handle);
    frame->level = level;
    int error = frame->dir.readEntries(listingBuffer(), [&](const DirectoryHandle::Entry& e) {
        frame->starts.push_back(static_cast<std::uint32_t>(frame->names.size()));
        frame->names.append(e.name);
        frame->names.push_back('\0');
        frame->types.push_back(e.typeHint);
        return true;
    });
    if (error != 0 && m_onError && !m_onError(path, error)) {
        m_stopped = true;
        return false;
    }
    m_stack.push_back(std::move(frame));
    return true;
}

const DirectoryEnumerator::Entry* DirectoryEnumerator::next() {
    if (m_stopped) return nullptr;
    if (!m_started) {
        m_started = true;
        int error = 0;
        auto root = DirectoryHandle::open(m_root, &error);
        push(std::move(root), m_root, 0, error);
    } else if (m_descend) {
        m_descend = false;
        Frame& top = *m_stack.back();
        int error = 0;
        auto child = DirectoryHandle::openAt(top.dir, m_entry.name, &error);
        push(std::move(child), top.dir.childPath(m_entry.name), top.level + 1, error);
    }
    while (!m_stopped && !m_stack.empty()) {
        Frame& top = *m_stack.back();
        if (top.index == top.starts.size()) {
            m_stack.pop_back();
            continue;
        }
        const FileType listed = top.types[top.index];
        const std::uint32_t start = top.starts[top.index++];
        const std::string_view name(top.names.data() + start);
        if (m_options.skipsHiddenFiles && name.front() == '.') continue;
        m_entry.name = name;
        m_entry.level = top.level + 1;
        m_entry.error = 0;
        if (m_options.readsStatusOfFoldersOnly && listed != FileType::unknown && listed != FileType::directory) {
            m_entry.status = nullptr;
            m_entry.type = listed;
        } else {
            int error = 0;
            auto status = top.dir.statAt(name, &error);
            if (status) {
                m_status = *status;
                m_entry.status = &m_status;
                m_entry.type = m_status.type;
            } else {
                m_entry.status = nullptr;
                m_entry.error = error ? error : EIO;
                m_entry.type = FileType::unknown;
            }
        }
        m_descend = m_entry.isDirectory() && !(m_options.skipsPackageDescendants && m_entry.isPackage());
        return &m_entry;
    }
    return nullptr;
}

std::string DirectoryEnumerator::path() const {
    if (m_stack.empty()) return m_root;
    return m_stack.back()->dir.childPath(m_entry.name);
}

bool DirectoryEnumerator::isPackageName(std::string_view name) {
    static constexpr std::array<std::string_view, 24> kExtensions{
        "app",      "appex",        "bundle",    "component", "docset",       "framework",
        "kext",     "mdimporter",   "mpkg",      "pkg",       "photoslibrary", "playground",
        "plugin",   "prefpane",     "qlgenerator", "rtfd",    "saver",        "sparsebundle",
        "systemextension", "wdgt",  "xcarchive", "xcodeproj", "xcworkspace",  "xpc"};
    auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
    std::string_view extension = name.substr(dot + 1);
    if (extension.size() > 16) return false;
    char lower[16];
    for (std::size_t i = 0; i < extension.size(); ++i) {
        char c = extension[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    std::string_view key(lower, extension.size());
    return std::find(kExtensions.begin(), kExtensions.end(), key) != kExtensions.end();
}

}  // namespace dravik
