#include "storage/StorageFolderChange.h"

#include <algorithm>
#include <cstddef>

#include "core/Saturating.h"

namespace dravik {
namespace {

using Folder = StorageFolderSize;

// One folder on either side; an absent side counts 0 bytes.
struct FolderPair {
    const Folder* older = nullptr;
    const Folder* newer = nullptr;

    std::int64_t change() const {
        return saturatingSubtract(newer ? newer->bytes : 0, older ? older->bytes : 0);
    }
    const Folder& base() const { return newer ? *newer : *older; }
};

// The folder-tree difference, written as a walk over an explicit stack:
// a frame per folder being compared, whose children worth descending into
// wait in one shared list that grows and shrinks with the frames.
class FolderDifference {
public:
    explicit FolderDifference(std::int64_t minimum) : m_minimum(saturatingMagnitude(minimum)) {}

    std::vector<StorageFolderChange> run(const Folder& older, const Folder& newer) {
        push({&older, &newer}, true);
        while (!m_frames.empty()) {
            Frame& top = m_frames.back();
            if (top.next < top.end) {
                const FolderPair child = m_pending[top.next++];
                push(child, false);  // may move the frames; `top` is not used after it
            } else {
                finish(top);
                m_pending.resize(top.begin);
                m_frames.pop_back();
            }
        }
        std::stable_sort(m_changes.begin(), m_changes.end(),
                         [](const StorageFolderChange& a, const StorageFolderChange& b) {
                             const std::int64_t ma = saturatingMagnitude(a.bytes);
                             const std::int64_t mb = saturatingMagnitude(b.bytes);
                             if (ma != mb) return ma > mb;
                             return a.path < b.path;
                         });
        return std::move(m_changes);
    }

private:
    struct Frame {
        FolderPair pair;
        bool isRoot = false;
        std::size_t begin = 0;  // this folder's children to descend into: m_pending[begin, end)
        std::size_t next = 0;
        std::size_t end = 0;
        std::int64_t explained = 0;  // the sum of those children's changes
    };

    bool reaches(std::int64_t change) const { return saturatingMagnitude(change) >= m_minimum; }

    void push(FolderPair pair, bool isRoot) {
        const std::size_t begin = m_pending.size();
        const std::int64_t explained = queueChildren(pair);
        m_frames.push_back({pair, isRoot, begin, begin, m_pending.size(), explained});
    }

    // Children are appended before their folder's own entry.
    void finish(const Frame& frame) {
        const Folder& base = frame.pair.base();
        const std::int64_t change = frame.pair.change();
        if (frame.end > frame.begin) {
            const std::int64_t rest = saturatingSubtract(change, frame.explained);
            if (reaches(rest)) m_changes.push_back({base.id + "#elsewhere", base.name, base.path, rest, true});
        } else if (!frame.isRoot && reaches(change)) {
            m_changes.push_back({base.id, base.name, base.path, change, false});
        }
    }

    // Appends the children of `pair` whose change reaches the minimum, in
    // visiting order: the newer folder's children as stored, then the older
    // folder's children whose id the newer one lacks. Among siblings that
    // share an id only the first counts. Returns the sum of their changes.
    std::int64_t queueChildren(FolderPair pair) {
        static const std::vector<Folder> none;
        const auto& older = pair.older ? pair.older->children : none;
        const auto& newer = pair.newer ? pair.newer->children : none;
        if (older.empty() && newer.empty()) return 0;
        sortByID(older, m_olderOrder);
        sortByID(newer, m_newerOrder);
        m_match.assign(newer.size(), nullptr);
        m_visitsNewer.assign(newer.size(), false);
        m_visitsOlder.assign(older.size(), false);

        // A merge of the two sorted lists; stable sorting puts the first of
        // equal ids first in each group.
        std::size_t o = 0;
        std::size_t n = 0;
        while (o < older.size() || n < newer.size()) {
            const bool takeOlder = n == newer.size() ||
                                   (o < older.size() && older[m_olderOrder[o]].id <= newer[m_newerOrder[n]].id);
            const std::string& id = takeOlder ? older[m_olderOrder[o]].id : newer[m_newerOrder[n]].id;
            const Folder* firstOlder = nullptr;
            if (o < older.size() && older[m_olderOrder[o]].id == id) {
                firstOlder = &older[m_olderOrder[o]];
                while (o < older.size() && older[m_olderOrder[o]].id == id) ++o;
            }
            if (n < newer.size() && newer[m_newerOrder[n]].id == id) {
                const std::size_t first = m_newerOrder[n];
                m_visitsNewer[first] = true;
                m_match[first] = firstOlder;
                while (n < newer.size() && newer[m_newerOrder[n]].id == id) ++n;
            } else {
                m_visitsOlder[static_cast<std::size_t>(firstOlder - older.data())] = true;
            }
        }

        std::int64_t explained = 0;
        const auto consider = [&](FolderPair child) {
            const std::int64_t change = child.change();
            if (!reaches(change)) return;
            explained = saturatingAdd(explained, change);
            m_pending.push_back(child);
        };
        for (std::size_t i = 0; i < newer.size(); ++i)
            if (m_visitsNewer[i]) consider({m_match[i], &newer[i]});
        for (std::size_t i = 0; i < older.size(); ++i)
            if (m_visitsOlder[i]) consider({&older[i], nullptr});
        return explained;
    }

    static void sortByID(const std::vector<Folder>& folders, std::vector<std::size_t>& order) {
        order.resize(folders.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return folders[a].id < folders[b].id; });
    }

    std::int64_t m_minimum;
    std::vector<Frame> m_frames;
    std::vector<FolderPair> m_pending;
    std::vector<StorageFolderChange> m_changes;
    // Scratch of queueChildren, kept between folders to spare allocations.
    std::vector<std::size_t> m_olderOrder;
    std::vector<std::size_t> m_newerOrder;
    std::vector<const Folder*> m_match;
    std::vector<bool> m_visitsNewer;
    std::vector<bool> m_visitsOlder;
};

}  // namespace

std::vector<StorageFolderChange> StorageFolderChange::between(const StorageFolderSize& older,
                                                              const StorageFolderSize& newer, std::int64_t minimum) {
    return FolderDifference(minimum).run(older, newer);
}

}  // namespace dravik
