// One agent query per process, for bench/agent_queries_vs_peers.sh:
//   agent_queries_driver --write-map SUPPORT NODES   writes a map cache of the
//                                                     startup volume ("/") with
//                                                     about NODES nodes
//   agent_queries_driver --disk-status SUPPORT       answers disk_status once
//   agent_queries_driver --largest SUPPORT PATH      answers largest_items once
//   agent_queries_driver --measure PATH              answers measure_paths once
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "agent/AgentDataSource.h"
#include "agent/AgentQueries.h"
#include "diskmap/DiskMapCacheRecord.h"
#include "diskmap/DiskMapCacheStore.h"
#include "diskmap/DiskMapFiles.h"
#include "diskmap/DiskMapInventorySnapshot.h"

namespace {

using namespace dravik;

const char* const kKey = "bench-volume";

AgentDataSource benchSource(const std::string& support) {
    AgentDataSource source = AgentDataSource::live();
    source.baseURL = support;
    source.volumes = [] {
        StorageVolume root{"bench-id", "Bench", "/", 1'000'000'000'000, 400'000'000'000};
        root.isStartup = true;
        root.isInternal = true;
        return std::vector<StorageVolume>{root};
    };
    source.volumeIdentity = [](const std::string&) { return std::string(kKey); };
    return source;
}

DiskMapNode node(const std::string& path, std::string name, std::int64_t size) {
    DiskMapNode n;
    n.id = "usage://" + path;
    n.name = std::move(name);
    n.path = path;
    n.size = size;
    return n;
}

// Three levels of folders under /bench, `fanOut` wide, files at the bottom:
// sizes strictly falling so the saved order is the map's own.
int writeMap(const std::string& support, long nodes) {
    int fanOut = 1;
    while (static_cast<long>(fanOut) * fanOut * fanOut < nodes) ++fanOut;
    DiskMapNode bench = node("/bench", "bench", 0);
    std::int64_t size = static_cast<std::int64_t>(fanOut) * fanOut * fanOut * 4096 + 1;
    for (int a = 0; a < fanOut; ++a) {
        const std::string pa = "/bench/folder" + std::to_string(a);
        DiskMapNode first = node(pa, "folder" + std::to_string(a), 0);
        for (int b = 0; b < fanOut; ++b) {
            const std::string pb = pa + "/project" + std::to_string(b);
            DiskMapNode second = node(pb, "project" + std::to_string(b), 0);
            for (int c = 0; c < fanOut; ++c) {
                const std::string name = "file" + std::to_string(c) + ".dat";
                second.children.push_back(node(pb + "/" + name, name, size -= 4096));
                second.size += second.children.back().size;
            }
            first.size += second.size;
            first.children.push_back(std::move(second));
        }
        bench.size += first.size;
        bench.children.push_back(std::move(first));
    }
    DiskMapCacheRecord record;
    record.volumeID = kKey;
    record.createdAt = Date::now();
    record.accessLevel = DiskMapAccessLevel::full;
    record.scannerRevision = DiskMapInventorySnapshot::kScannerRevision;
    record.root = node("/", "Bench", bench.size);
    record.root.children.push_back(std::move(bench));
    return DiskMapFiles::writeRecord(DiskMapCacheStore::fileURL(kKey, support), record) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "--write-map" && argc == 4) return writeMap(argv[2], std::atol(argv[3]));
    if (command == "--disk-status" && argc == 3) {
        const Json reply = AgentQueries::diskStatus(benchSource(argv[2]), false);
        return reply["volumes"][0].contains("map_at") ? 0 : 1;
    }
    if (command == "--largest" && argc == 4) {
        const Json reply = AgentQueries::largestItems(benchSource(argv[2]), std::string(argv[3]), 20);
        return reply["items"].empty() ? 1 : 0;
    }
    if (command == "--measure" && argc == 3) {
        const Json reply = AgentQueries::measurePaths({argv[2]}, std::nullopt, 20, 600);
        std::printf("%s\n", reply["total"].get<std::string>().c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: agent_queries_driver --write-map SUPPORT NODES | --disk-status SUPPORT | "
                         "--largest SUPPORT PATH | --measure PATH\n");
    return 2;
}
