#include "devtools/TreeSize.h"

#include "core/Saturating.h"
#include "platform/FileTreeWalk.h"

namespace dravik {
namespace {

using Kind = FileTreeEvent::Kind;

FileSystemIdentity identityOf(const FileStatus& status) { return {status.device, status.inode}; }

// The visitor of `measure`, the same for both ways of naming the root.
class Measuring {
public:
    Measuring(TreeSize::IdentitySet& seen, std::stop_token stop) : m_seen(seen), m_stop(std::move(stop)) {}

    bool operator()(const FileTreeEvent& event) {
        if (m_stop.stop_requested()) return false;
        if (event.kind == Kind::directory) {
            result.bytes = saturatingAdd(result.bytes, event.status->allocatedSize);
        } else if (event.kind == Kind::nonDirectory) {
            const FileStatus& s = *event.status;
            result.files = saturatingAdd(result.files, 1);
            if (s.linkCount <= 1 || m_seen.insert(identityOf(s)).second)
                result.bytes = saturatingAdd(result.bytes, s.allocatedSize);
        }
        return true;
    }

    TreeSize::Measured result;

private:
    TreeSize::IdentitySet& m_seen;
    std::stop_token m_stop;
};

}  // namespace

TreeSize::Measured TreeSize::measure(const std::string& path, IdentitySet& seen, std::stop_token stop) {
    Measuring measuring(seen, std::move(stop));
    walkFileTree(path, std::ref(measuring));
    return measuring.result;
}

TreeSize::Measured TreeSize::measure(const DirectoryHandle& parent, std::string_view name, IdentitySet& seen,
                                     std::stop_token stop) {
    Measuring measuring(seen, std::move(stop));
    walkFileTree(parent, name, std::ref(measuring));
    return measuring.result;
}

TreeSize::MeasuredBoth TreeSize::measureBoth(const std::string& path, IdentitySet& own, IdentitySet& all,
                                             std::unordered_map<FileSystemIdentity, LinkedFile>& linked,
                                             Date deadline, const Clock& clock) {
    MeasuredBoth result;
    std::int64_t entries = 0;
    walkFileTree(path, [&](const FileTreeEvent& event) {
        if (++entries % deadlineInterval == 0 && clock.now() > deadline) return false;
        if (event.kind != Kind::directory && event.kind != Kind::nonDirectory) return true;
        const FileStatus& s = *event.status;
        const bool folder = event.kind == Kind::directory;
        const FileSystemIdentity id = identityOf(s);
        if (own.insert(id).second) {
            result.ownBytes = saturatingAdd(result.ownBytes, s.allocatedSize);
            if (!folder) result.files = saturatingAdd(result.files, 1);
        }
        if (all.insert(id).second) {
            result.newBytes = saturatingAdd(result.newBytes, s.allocatedSize);
            if (!folder) result.newFiles = saturatingAdd(result.newFiles, 1);
        }
        if (!folder && s.linkCount >= 2) {
            const auto links = s.linkCount > static_cast<std::uint64_t>(INT64_MAX) ? INT64_MAX
                                                                                   : static_cast<std::int64_t>(s.linkCount);
            auto [it, inserted] = linked.try_emplace(id, LinkedFile{s.allocatedSize, links, 0});
            it->second.namesSeen = saturatingAdd(it->second.namesSeen, 1);
        }
        return true;
    });
    return result;
}

}  // namespace dravik
