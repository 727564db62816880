#include "platform/FileTreeWalk.h"

#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

namespace dravik {
namespace {

using Kind = FileTreeEvent::Kind;

// One open folder on the walk's path, with its listing read in full before
// any child is visited (so that a listing error leaves the folder uncounted).
struct Frame {
    DirectoryHandle dir;
    FileStatus status;
    std::string names;  // the children's names, back to back
    std::vector<std::pair<std::size_t, std::size_t>> children;  // offset and length in `names`
    std::size_t next = 0;

    std::string_view child(std::size_t i) const { return {names.data() + children[i].first, children[i].second}; }
};

class Walker {
public:
    explicit Walker(const FileTreeVisitor& visit) : m_visit(visit) {}

    void run(const FileStatus& rootStatus, std::optional<DirectoryHandle> root, int openError) {
        m_device = rootStatus.device;
        if (rootStatus.type != FileType::directory) {
            emit(Kind::nonDirectory, &rootStatus);
            return;
        }
        if (!root) {
            emit(Kind::unreadableDirectory, nullptr, openError);
            return;
        }
        enter(std::move(*root), rootStatus);
        while (!m_stack.empty() && !m_stopped) step();
    }

private:
    bool emit(Kind kind, const FileStatus* status, int error = 0) {
        if (!m_visit(FileTreeEvent{kind, status, error})) m_stopped = true;
        return !m_stopped;
    }

    void enter(DirectoryHandle dir, const FileStatus& status) {
        Frame frame{std::move(dir), status, {}, {}, 0};
        int error = frame.dir.readEntries(m_buffer, [&frame](const DirectoryHandle::Entry& e) {
            frame.children.emplace_back(frame.names.size(), e.name.size());
            frame.names.append(e.name);
            return true;
        });
        if (error != 0) {
            emit(Kind::unreadableDirectory, nullptr, error);
            return;
        }
        m_stack.push_back(std::move(frame));
        emit(Kind::directory, &m_stack.back().status);
    }

    void step() {
        Frame& frame = m_stack.back();
        if (frame.next == frame.children.size()) {
            FileStatus status = frame.status;
            m_stack.pop_back();
            emit(Kind::directoryAfter, &status);
            return;
        }
        std::string_view name = frame.child(frame.next++);
        int error = 0;
        // statx with AT_NO_AUTOMOUNT first, so that an automount point is
        // seen (and left out as another device) rather than mounted.
        auto status = frame.dir.statAt(name, &error);
        if (!status) {
            emit(Kind::failed, nullptr, error);
            return;
        }
        if (status->device != m_device) return;
        if (status->type != FileType::directory) {
            emit(Kind::nonDirectory, &*status);
            return;
        }
        auto child = DirectoryHandle::openAt(frame.dir, name, &error);
        if (!child) {
            // Swapped for a file or link since the stat: report what it is now.
            if (error == ENOTDIR || error == ELOOP) {
                if (auto now = frame.dir.statAt(name, &error); now && now->type != FileType::directory) {
                    if (now->device == m_device) emit(Kind::nonDirectory, &*now);
                    return;
                }
            }
            emit(Kind::unreadableDirectory, nullptr, error);
            return;
        }
        enter(std::move(*child), *status);  // invalidates `frame`
    }

    const FileTreeVisitor& m_visit;
    std::vector<Frame> m_stack;
    // One listing buffer per thread, reused by every walk: only readEntries
    // touches it, so walks started from a visitor share it safely.
    static thread_local std::vector<char> m_buffer;
    std::uint64_t m_device = 0;
    bool m_stopped = false;
};

thread_local std::vector<char> Walker::m_buffer;

}  // namespace

void walkFileTree(const std::string& path, const FileTreeVisitor& visit) {
    int error = 0;
    auto status = statNoFollow(path, &error);
    if (!status) {
        visit(FileTreeEvent{Kind::failed, nullptr, error});
        return;
    }
    std::optional<DirectoryHandle> dir;
    if (status->type == FileType::directory) dir = DirectoryHandle::open(path, &error);
    Walker(visit).run(*status, std::move(dir), error);
}

void walkFileTree(const DirectoryHandle& parent, std::string_view name, const FileTreeVisitor& visit) {
    int error = 0;
    auto status = parent.statAt(name, &error);
    if (!status) {
        visit(FileTreeEvent{Kind::failed, nullptr, error});
        return;
    }
    std::optional<DirectoryHandle> dir;
    if (status->type == FileType::directory) dir = DirectoryHandle::openAt(parent, name, &error);
    Walker(visit).run(*status, std::move(dir), error);
}

}  // namespace dravik
