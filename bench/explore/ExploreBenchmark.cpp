// The largest-items walk over a seeded map of a million nodes, against a
// bare explicit-stack count of its leaves; the "ratio" counter is the walk's
// time over the count's (the target: at most 3). A second case shows that a
// rendering with the same tree, minimum and query does not walk again.
// The column browser's rebuild for a path change, with the open folder
// holding 10,000 children against 10: its "ratio" (target: at most 2)
// shows that a rebuild does no work per child. A second case adds what the
// first paint then presents, the rows in view (15 of the big column against
// all 10 of the small one).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "diskmap/DiskMapBrowserColumnPresentation.h"
#include "diskmap/DiskMapBrowserRowPresentation.h"
#include "diskmap/DiskMapColumnBrowserPresentation.h"
#include "diskmap/ExploreLargestItemsPresentation.h"

namespace {

using dravik::DiskMapNode;

// About `count` nodes: folders of 2 to 40 children down to depth 6, sizes
// spread over six orders of magnitude, a fixed seed.
std::shared_ptr<const DiskMapNode> seededMap(std::size_t count) {
    std::mt19937_64 random(20261216);
    auto root = std::make_shared<DiskMapNode>();
    root->id = root->path = "/";
    std::size_t made = 1;
    std::vector<std::pair<DiskMapNode*, int>> open{{root.get(), 0}};
    while (made < count && !open.empty()) {
        auto [folder, depth] = open.front();
        open.erase(open.begin());
        const int children = std::uniform_int_distribution<int>(2, 40)(random);
        folder->children.reserve(static_cast<std::size_t>(children));
        for (int i = 0; i < children && made < count; ++i, ++made) {
            DiskMapNode child;
            child.name = "item" + std::to_string(made);
            child.path = folder->path + (folder->path == "/" ? "" : "/") + child.name;
            child.id = "usage://" + child.path;
            child.size = static_cast<std::int64_t>(std::pow(10.0, std::uniform_real_distribution<double>(3, 10)(random)));
            folder->children.push_back(std::move(child));
        }
        if (depth < 6)
            for (auto& child : folder->children)
                if (std::uniform_int_distribution<int>(0, 3)(random) == 0) open.emplace_back(&child, depth + 1);
    }
    return root;
}

const std::shared_ptr<const DiskMapNode>& map() {
    static const auto tree = seededMap(1'000'000);
    return tree;
}

std::size_t bareLeafCount(const DiskMapNode& root) {
    std::size_t leaves = 0;
    std::vector<const DiskMapNode*> stack{&root};
    while (!stack.empty()) {
        const DiskMapNode* node = stack.back();
        stack.pop_back();
        if (node->children.empty()) {
            ++leaves;
            continue;
        }
        for (const auto& child : node->children) stack.push_back(&child);
    }
    return leaves;
}

double secondsOf(auto&& f, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void BM_BareLeafCount(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(bareLeafCount(*map()));
}
BENCHMARK(BM_BareLeafCount)->Unit(benchmark::kMillisecond);

void BM_LargestItems(benchmark::State& state) {
    const std::string query = state.range(0) ? "item9" : "";
    const double bare = secondsOf([] { benchmark::DoNotOptimize(bareLeafCount(*map())); }, 9);
    double walked = 0;
    std::int64_t iterations = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(dravik::largestItems(*map(), 500'000'000, query));
        walked += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++iterations;
    }
    state.counters["ratio"] = walked / static_cast<double>(iterations) / bare;
}
BENCHMARK(BM_LargestItems)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LargestItemsCached(benchmark::State& state) {
    dravik::LargestItemsCache cache;
    cache.items(map(), 500'000'000, "");
    for (auto _ : state) benchmark::DoNotOptimize(cache.items(map(), 500'000'000, "").size());
    state.counters["walks"] = static_cast<double>(cache.walks());
}
BENCHMARK(BM_LargestItemsCached);

// The rebuild the column browser runs on a path change, without its
// widgets: the columns, each column's header and content and its row order
// (kept while the column's node stays); with `paint`, also the rows a
// 480-point column shows, which its list presents when it paints.
class BrowserRebuild {
public:
    static constexpr std::size_t kRowsInView = 15;

    explicit BrowserRebuild(int children) {
        auto root = std::make_shared<DiskMapNode>();
        root->id = "disk://root";
        root->name = "Disk";
        root->path = "/";
        DiskMapNode big;
        big.id = "usage:///big";
        big.name = big.path = "/big";
        for (int i = 0; i < children; ++i) {
            DiskMapNode child;
            child.name = "item" + std::to_string(i);
            child.path = "/big/" + child.name;
            child.id = "usage://" + child.path;
            // 1 GB each: every size shown (GB or TB) takes two decimals in
            // both fixtures, so formatting costs the same and only the count
            // of children differs.
            child.size = 1'000'000'000;
            DiskMapNode inner = child;
            inner.path += "/inner";
            inner.id += "/inner";
            inner.name = "inner";
            child.children.push_back(inner);
            big.size += child.size;
            big.children.push_back(std::move(child));
        }
        root->size = big.size;
        root->children.push_back(std::move(big));
        m_root = root;
        const DiskMapNode* b = &m_root->children[0];
        m_short = {m_root.get(), b};
        m_deep = {m_root.get(), b, &b->children[0]};
        for (const DiskMapNode* node : m_deep)
            m_layouts.emplace(node->id, dravik::SunburstLayoutSnapshot(std::shared_ptr<const DiskMapNode>(m_root, node), 1));
    }

    // One path change, deeper or back, as the browser rebuilds for it.
    std::size_t pathChange(bool paint) {
        m_isDeep = !m_isDeep;
        const auto& path = m_isDeep ? m_deep : m_short;
        std::vector<std::string> ids;
        for (const DiskMapNode* node : path) ids.push_back(node->id);
        const auto browser = dravik::presentColumnBrowser(path, ids, 900, std::nullopt, m_layouts);
        std::size_t work = 0;
        for (const auto& spec : browser.columns) {
            dravik::DiskMapBrowserColumnInputs in;
            in.node = spec.node;
            in.backParentName = spec.backParentName;
            in.layout = spec.layout;
            in.candidatesByNodeID = &m_candidates;
            in.bulkCandidatesByNodeID = &m_candidates;
            in.selectedNodeID = spec.selectedNodeID;
            work += dravik::presentColumnHeader(in).sizeText.size();
            if (dravik::columnContent(in).kind != dravik::DiskMapColumnContent::Kind::list) continue;
            auto& rows = m_rows[spec.node->id];
            if (rows.node() != spec.node) rows = dravik::DiskMapColumnRows(spec.node);
            for (std::size_t i = 0; paint && i < std::min(rows.size(), kRowsInView); ++i)
                if (const DiskMapNode* node = rows.at(i)) work += dravik::presentBrowserRow(in, *node, false).sizeText.size();
        }
        return work;
    }

private:
    std::shared_ptr<const DiskMapNode> m_root;
    std::vector<const DiskMapNode*> m_short, m_deep;
    std::unordered_map<std::string, dravik::SunburstLayoutSnapshot> m_layouts;
    dravik::DiskMapBrowserColumnInputs::CandidateTable m_candidates;
    std::unordered_map<std::string, dravik::DiskMapColumnRows> m_rows;
    bool m_isDeep = false;
};

double secondsPerPathChange(BrowserRebuild& rebuild, bool paint) {
    constexpr int kBatch = 200;
    return secondsOf([&] {
               for (int i = 0; i < kBatch; ++i) benchmark::DoNotOptimize(rebuild.pathChange(paint));
           }, 15) / kBatch;
}

void browserPathChange(benchmark::State& state, bool paint) {
    BrowserRebuild rebuild(static_cast<int>(state.range(0)));
    BrowserRebuild small(10);
    rebuild.pathChange(paint);
    small.pathChange(paint);
    for (auto _ : state) benchmark::DoNotOptimize(rebuild.pathChange(paint));
    state.counters["ratio"] = secondsPerPathChange(rebuild, paint) / secondsPerPathChange(small, paint);
}

void BM_BrowserPathChange(benchmark::State& state) { browserPathChange(state, false); }
BENCHMARK(BM_BrowserPathChange)->Arg(10)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void BM_BrowserPathChangeAndFirstPaint(benchmark::State& state) { browserPathChange(state, true); }
BENCHMARK(BM_BrowserPathChangeAndFirstPaint)->Arg(10)->Arg(10'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
