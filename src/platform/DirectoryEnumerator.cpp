/*
 * Walks a folder tree with an explicit stack of frames, one for each open folder, and hands out
 * one reused entry per call of next(). An ordinary walk opens a folder only on the call after it
 * was given, which leaves the caller time to skip it. A measuring walk opens it first, gives it,
 * and gives it again once its frame runs out. The entry's name and status point into the walk or
 * its frames, so they last only until the walk moves on.
 */
#include "platform/DirectoryEnumerator.h"

#include <algorithm>
#include <array>
#include <cerrno>

namespace dravik {

// read() copies each name out in its callback and starts no other listing there, so one buffer per
// thread is never overwritten midway.
std::vector<char>& listingBuffer() {
    thread_local std::vector<char> buffer;
    return buffer;
}

// One open folder of the walk with its names, read in one go so that the
// folder's listing is never interleaved with its children's.
struct DirectoryEnumerator::Frame {
    DirectoryHandle dir;
    std::string names;                 // each name followed by a NUL
    // Offsets rather than pointers, because `names` may move its storage while it grows.
    std::vector<std::uint32_t> starts;  // offsets into `names`
    std::vector<FileType> types;        // the listing's kind of each name
    std::size_t index = 0;
    int level = 0;
    // A measuring walk's folder: its own status and name, for its second visit.
    FileStatus status;
    std::string name;
};

DirectoryEnumerator::DirectoryEnumerator(std::string root, Options options, ErrorHandler onError)
    : m_root(std::move(root)), m_options(options), m_onError(std::move(onError)) {}

// Nothing is opened here: the first next() reaches the root through `parent`, and the joined path
// serves only errors and path().
DirectoryEnumerator::DirectoryEnumerator(const DirectoryHandle& parent, std::string_view name, Options options,
                                         ErrorHandler onError)
    : m_root(parent.childPath(name)),
      m_rootParent(&parent),
      m_rootName(name),
      m_options(options),
      m_onError(std::move(onError)) {}

// Defined here because destroying the stack needs the complete Frame type, which the header only
// declares.
DirectoryEnumerator::~DirectoryEnumerator() = default;

// Without a handler every error is passed over and the walk goes on. Once set, `m_stopped` is
// never cleared.
bool DirectoryEnumerator::report(const std::string& path, int error) {
    if (m_onError && !m_onError(path, error)) {
        m_stopped = true;
        return false;
    }
    return true;
}

std::unique_ptr<DirectoryEnumerator::Frame> DirectoryEnumerator::read(DirectoryHandle dir, int level, bool partial,
                                                                      int* error) {
    auto frame = std::make_unique<Frame>();
    frame->dir = std::move(dir);
    frame->level = level;
    *error = frame->dir.readEntries(listingBuffer(), [&](const DirectoryHandle::Entry& e) {
        frame->starts.push_back(static_cast<std::uint32_t>(frame->names.size()));
        frame->names.append(e.name);
        frame->names.push_back('\0');
        frame->types.push_back(e.typeHint);
        return true;
    });
    // With `partial`, the names read before the failure are kept and `*error` is still set, so the
    // caller must look at both.
    if (*error != 0 && !partial) return nullptr;
    return frame;
}

// On failure no frame is added, so the loop in next() simply carries on with the folder below on
// the stack, unless the handler stopped the walk.
bool DirectoryEnumerator::push(std::optional<DirectoryHandle> handle, const std::string& path, int level,
                               int openError) {
    if (!handle) {
        report(path, openError ? openError : EIO);
        return false;
    }
    int error = 0;
    auto frame = read(std::move(*handle), level, true, &error);
    // Told of a failed listing, the handler decides whether what was read counts.
    if (error != 0 && !report(path, error)) return false;
    m_stack.push_back(std::move(frame));
    return true;
}

// Gives no entry itself: it only puts the root's frame on the stack, and next() ignores the
// result. If the root cannot be opened the stack stays empty and the walk ends at once.
const DirectoryEnumerator::Entry* DirectoryEnumerator::start() {
    int error = 0;
    auto root = m_rootParent ? DirectoryHandle::openAt(*m_rootParent, m_rootName, &error)
                             : DirectoryHandle::open(m_root, &error);
    if (root && m_options.staysOnDevice) {
        // The device is taken from the open descriptor, so it belongs to the very folder that will
        // be listed.
        auto status = root->status(&error);
        if (!status) {
            report(m_root, error ? error : EIO);
            m_stopped = true;
            return nullptr;
        }
        m_device = status->device;
    }
    push(std::move(root), m_root, 0, error);
    return nullptr;
}

const DirectoryEnumerator::Entry* DirectoryEnumerator::startMeasuring() {
    // Whatever the handler answers, a root that cannot be read ends the walk.
    int error = 0;
    auto status = m_rootParent ? m_rootParent->statAt(m_rootName, &error) : statNoFollow(m_root, &error);
    if (!status) {
        report(m_root, error ? error : EIO);
        m_stopped = true;
        return nullptr;
    }
    m_device = status->device;
    m_status = *status;
    if (m_rootParent) {
        m_name = m_rootName;
    } else {
        const auto slash = m_root.find_last_of('/');
        // "/data/photos" gives "photos", while a root ending in a slash, "/" included, keeps its
        // whole text so that the name is not empty.
        m_name = slash == std::string::npos || slash + 1 == m_root.size() ? m_root : m_root.substr(slash + 1);
    }
    if (status->type == FileType::directory) {
        auto dir = m_rootParent ? DirectoryHandle::openAt(*m_rootParent, m_rootName, &error)
                                : DirectoryHandle::open(m_root, &error);
        std::unique_ptr<Frame> frame;
        if (dir) frame = read(std::move(*dir), 0, false, &error);
        if (!frame) {
            report(m_root, error ? error : EIO);
            m_stopped = true;
            return nullptr;
        }
        // The status is kept in the frame because `m_status` is overwritten by the entries inside,
        // long before the second visit needs it.
        frame->status = m_status;
        frame->name = m_name;
        m_stack.push_back(std::move(frame));
        m_entered = true;
    }
    m_entry.name = m_name;
    m_entry.level = 0;
    m_entry.status = &m_status;
    m_entry.error = 0;
    m_entry.type = m_status.type;
    m_entry.afterContents = false;
    return give(nullptr);
}

// On success the child's frame goes on top of the stack. `parent` stays valid even if the stack
// reallocates, since the stack holds pointers to frames.
bool DirectoryEnumerator::enterMeasured(Frame& parent) {
    const std::string_view name = m_entry.name;
    int error = 0;
    auto child = DirectoryHandle::openAt(parent.dir, name, &error);
    if (!child) {
        // Swapped for a file or a link since its status: given as what it is now.
        if (error == ENOTDIR || error == ELOOP) {
            if (auto now = parent.dir.statAt(name, &error); now && now->type != FileType::directory) {
                if (m_options.staysOnDevice && now->device != m_device) return false;
                m_status = *now;
                m_entry.type = m_status.type;
                // Returns without a frame and with `m_entered` still false, so the entry is given
                // once and gets no second visit.
                return true;
            }
        }
        report(parent.dir.childPath(name), error ? error : EIO);
        return false;
    }
    auto frame = read(std::move(*child), parent.level + 1, false, &error);
    if (!frame) {
        report(parent.dir.childPath(name), error ? error : EIO);
        return false;
    }
    frame->status = m_status;
    frame->name = std::string(name);
    m_stack.push_back(std::move(frame));
    m_entered = true;
    return true;
}

// Records which frame the entry came from, since path() needs that folder to build the full path.
const DirectoryEnumerator::Entry* DirectoryEnumerator::give(const Frame* parent) {
    m_parentOfEntry = parent;
    return &m_entry;
}

void DirectoryEnumerator::skipDescendants() {
    m_descend = false;
    // Dropping the frame closes the folder and with it cancels the second visit. Clearing the flag
    // keeps a repeated call from removing the parent's frame too.
    if (m_entered) {
        m_stack.pop_back();
        m_entered = false;
    }
}

std::unique_ptr<DirectoryEnumerator> DirectoryEnumerator::splitOff(ErrorHandler onError) {
    if (!m_entered) return nullptr;
    // The new walk is rooted at this folder's full path, so its path() is right for the second
    // visit, when its stack is empty.
    auto part = std::make_unique<DirectoryEnumerator>(path(), m_options, std::move(onError));
    part->m_stack.push_back(std::move(m_stack.back()));
    part->m_device = m_device;
    // Marked as started so that its first next() reads the moved frame instead of opening and
    // giving the root again. Levels go on counting from the original root.
    part->m_started = true;
    m_stack.pop_back();
    m_entered = false;
    return part;
}

const DirectoryEnumerator::Entry* DirectoryEnumerator::next() {
    if (m_stopped) {
        m_parentOfEntry = nullptr;
        return nullptr;
    }
    if (!m_started) {
        m_started = true;
        if (m_options.measuring) return startMeasuring();
        start();
    } else if (m_descend) {
        m_descend = false;
        Frame& top = *m_stack.back();
        int error = 0;
        auto child = DirectoryHandle::openAt(top.dir, m_entry.name, &error);
        push(std::move(child), top.dir.childPath(m_entry.name), top.level + 1, error);
    }
    m_entered = false;
    while (!m_stopped && !m_stack.empty()) {
        Frame& top = *m_stack.back();
        // This folder is used up. For a root holding folder `a` with one file, a measuring walk
        // gives root, a, the file, a again, then root again.
        if (top.index == top.starts.size()) {
            if (!m_options.measuring) {
                m_stack.pop_back();
                continue;
            }
            m_status = top.status;
            // Name and status are taken out before the pop, which destroys the frame that holds
            // them.
            m_name = std::move(top.name);
            m_entry.level = top.level;
            m_stack.pop_back();
            m_entry.name = m_name;
            m_entry.status = &m_status;
            m_entry.error = 0;
            m_entry.type = FileType::directory;
            m_entry.afterContents = true;
            return give(m_stack.empty() ? nullptr : m_stack.back().get());
        }
        const FileType listed = top.types[top.index];
        // The index moves on before a child folder can be entered, so the walk resumes at the next
        // name when it comes back.
        const std::uint32_t start = top.starts[top.index++];
        const std::string_view name(top.names.data() + start);
        if (m_options.skipsHiddenFiles && name.front() == '.') continue;
        m_entry.name = name;
        m_entry.level = top.level + 1;
        m_entry.error = 0;
        m_entry.afterContents = false;
        // A kind the listing could not tell still needs its status, as it may be a folder. Here a
        // null status with error 0 means not read, not failed.
        if (m_options.readsStatusOfFoldersOnly && listed != FileType::unknown && listed != FileType::directory) {
            m_entry.status = nullptr;
            m_entry.type = listed;
        } else {
            int error = 0;
            auto status = top.dir.statAt(name, &error);
            if (status) {
                if (m_options.staysOnDevice && status->device != m_device) continue;
                m_status = *status;
                m_entry.status = &m_status;
                m_entry.type = m_status.type;
            } else {
                // The entry is still given, with its errno, and the error handler is not told. Its
                // unknown type keeps the walk from descending.
                m_entry.status = nullptr;
                m_entry.error = error ? error : EIO;
                m_entry.type = FileType::unknown;
            }
        }
        // In a measuring walk a package held back here is never opened, so it also gets no second
        // visit.
        const bool descend = m_entry.isDirectory() && !(m_options.skipsPackageDescendants && m_entry.isPackage());
        if (descend && !m_options.measuring) {
            m_descend = true;
        } else if (descend && !enterMeasured(top)) {
            // The handler has been told or the entry is on another device. If the handler refused,
            // the loop condition ends the walk.
            continue;
        }
        return give(&top);
    }
    m_parentOfEntry = nullptr;
    return nullptr;
}

std::string DirectoryEnumerator::path() const {
    // A null parent stands for the root, and also for a walk that is over.
    if (!m_parentOfEntry) return m_root;
    return m_parentOfEntry->dir.childPath(m_entry.name);
}

bool DirectoryEnumerator::isPackageName(std::string_view name) {
    static constexpr std::array<std::string_view, 24> kExtensions{
        "app",      "appex",        "bundle",    "component", "docset",       "framework",
        "kext",     "mdimporter",   "mpkg",      "pkg",       "photoslibrary", "playground",
        "plugin",   "prefpane",     "qlgenerator", "rtfd",    "saver",        "sparsebundle",
        "systemextension", "wdgt",  "xcarchive", "xcodeproj", "xcworkspace",  "xpc"};
    auto dot = name.find_last_of('.');
    // Names such as ".app" and "Notes." have no stem or no extension and do not count.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return false;
    std::string_view extension = name.substr(dot + 1);
    // Keeps the copy within `lower`; the longest listed extension has 15 characters, so no match
    // is lost. "Big.APP" is compared as "app".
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
