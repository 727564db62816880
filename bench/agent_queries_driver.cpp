// One agent query per process, for bench/agent_queries_vs_peers.sh:
//   agent_queries_driver --write-map SUPPORT NODES   writes a map cache of the
//                                                     startup volume ("/") with
//                                                     about NODES nodes
//   agent_queries_driver --disk-status SUPPORT       answers disk_status once
//   agent_queries_driver --largest SUPPORT PATH      answers largest_items once
//   agent_queries_driver --measure PATH              answers measure_paths once
//   agent_queries_driver --write-saved SUPPORT       writes the saved files of a
//                                                     long-used installation: 1,000
//                                                     receipts (about 3.6 MB, the
//                                                     oldest deleted for good), 20,000
//                                                     capacity readings, a Story, a
//                                                     completed proposal, a saved
//                                                     scan of 5,000 candidates and a
//                                                     map of 100,000 nodes
//   agent_queries_driver --session SUPPORT TOOL CALLS
//                                                     answers TOOL CALLS times in one
//                                                     MCP session and prints each
//                                                     call's milliseconds, elapsed
//                                                     and of processor time, and
//                                                     its page faults
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <nlohmann/json.hpp>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "ReceiptFixture.h"
#include "StoryCheckpointFixture.h"
#include "agent/AgentDataSource.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentMailbox.h"
#include "agent/AgentProposal.h"
#include "agent/AgentQueries.h"
#include "cleanup/HistoryStore.h"
#include "cleanup/SnapshotStore.h"
#include "cleanup/StoreFiles.h"
#include "core/json/JsonCoding.h"
#include "diskmap/DiskMapCacheRecord.h"
#include "diskmap/DiskMapCacheStore.h"
#include "diskmap/DiskMapFiles.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "platform/AppLauncher.h"
#include "storage/CapacityHistoryStore.h"
#include "storage/CapacitySample.h"
#include "storage/StorageStoryStore.h"

namespace {

using namespace dravik;

// Faults of the whole process since it started, minor and major together; a caller subtracts two
// readings.
long pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// writeMap files the map under this key and benchSource reports it as the identity of whatever
// path is asked about. The two must agree, or the queries look for a map under another key.
const char* const kKey = "bench-volume";

// Fixed ids, because one process saves these records with --write-saved and another asks for them
// with --session.
const char* const kProposal = "0D15C0DE-0000-4000-8000-000000000126";
const char* const kDeletedReceipt = "0D15C0DE-0000-4000-8000-00000000DE1E";

// Starts from the live source and replaces the support folder, the volume list and the volume
// identity, so queries see one made-up startup volume instead of the machine's own disks. Its id
// is the one the saved files carry.
AgentDataSource benchSource(const std::string& support) {
    AgentDataSource source = AgentDataSource::live();
    source.baseURL = support;
    source.volumes = [] {
        StorageVolume root{bench::story::kVolume, "Bench", "/", 1'000'000'000'000, 400'000'000'000};
        root.isStartup = true;
        root.isInternal = true;
        return std::vector<StorageVolume>{root};
    };
    source.volumeIdentity = [](const std::string&) { return std::string(kKey); };
    return source;
}

// Makes a node without children. A folder is made with size 0, and writeMap adds up its size as
// the children arrive.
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
    // Finds the smallest width whose cube reaches `nodes`: for 100,000 it is 47, as 46³ is 97,336
    // and 47³ is 103,823. Only files are counted here; the folders come on top, 47 + 47² = 2,256
    // of them.
    int fanOut = 1;
    while (static_cast<long>(fanOut) * fanOut * fanOut < nodes) ++fanOut;
    DiskMapNode bench = node("/bench", "bench", 0);
    // Each file takes 4096 off before using the value, so the last of fanOut³ files ends at 1 byte
    // and none reaches zero. With a width of 2, the eight files run from 28,673 down to 1.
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
            // A folder joins its parent only when its own files are in and its size is final,
            // because it is moved there and not touched again.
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
    // The root takes its size from `bench` before the next line moves that node into it.
    record.root = node("/", "Bench", bench.size);
    record.root.children.push_back(std::move(bench));
    return DiskMapFiles::writeRecord(DiskMapCacheStore::fileURL(kKey, support), record) ? 0 : 1;
}

// Fills one support folder for the --session runs. The Story, samples, receipts and scan all carry
// kVolume, while the map is filed under kKey. The exit code is that of the map, which is written
// last.
int writeSaved(const std::string& support) {
    StoreFiles::writeWhole(support, support + "/" + std::string(StorageStoryStore::kFileName),
                           json::encodeTessik(bench::story::storyCheckpoints()));
    std::vector<CapacitySample> samples;
    // One sample every ten minutes: 20,000 of them span 12,000,000 seconds, about 139 days. The
    // last value starts at half of kTotal and stays within 50 billion below it.
    for (int i = 0; i < 20'000; ++i)
        samples.push_back({bench::story::kStart + i * 600.0, bench::story::kVolume, bench::story::kTotal,
                           bench::story::kTotal / 2 - (static_cast<std::int64_t>(i) * 7'919'000) % 50'000'000'000});
    StoreFiles::writeWhole(support, support + "/" + std::string(CapacityHistoryStore::kFileName),
                           encodeCapacityHistory(samples));
    std::vector<CleanupRecord> receipts = bench::makeReceipts(3'700'000, 3);
    // The minimum makes this a cut only; a plain resize to 1000 could pad a shorter list with
    // blank receipts.
    receipts.resize(std::min<std::size_t>(receipts.size(), 1000));
    for (auto& receipt : receipts) receipt.volumeID = bench::story::kVolume;
    // restore_cleanup's refusal reads the receipts: the oldest was deleted for good.
    CleanupRecord& deleted = receipts.back();
    deleted.id = *Uuid::parse(kDeletedReceipt);
    // The removed totals are read from the recovery items, so both must be taken before the list
    // is cleared.
    for (const auto& item : deleted.recoveryItems) deleted.permanentlyRemovedBytes += item.size;
    deleted.permanentlyRemovedItemCount = static_cast<std::int64_t>(deleted.recoveryItems.size());
    deleted.recoveryItems.clear();
    HistoryStore(support).save(receipts);
    AgentProposal proposal;
    proposal.id = *Uuid::parse(kProposal);
    // Dated back from now, so the proposal looks ten minutes old whenever the files are written.
    proposal.createdAt = Date::now() - 600;
    proposal.updatedAt = Date::now() - 60;
    proposal.reason = "Old caches";
    proposal.state = AgentProposal::State::completed;
    proposal.message = "Moved to the Trash.";
    proposal.ownerPID = 1;
    proposal.volumeName = "Bench";
    // Points at the front receipt, which keeps its recovery items; the one emptied above is at the
    // back.
    proposal.receiptID = receipts.front().id;
    // session() opens its mailbox on the same Agent folder, which is how cleanup_status finds this
    // proposal.
    AgentMailbox(support + "/Agent").save(proposal);
    ScanSnapshot scan;
    scan.id = Uuid::random();
    scan.startedAt = Date::now() - 120;
    scan.completedAt = Date::now() - 60;
    scan.status = ScanStatus::ready;
    scan.storage = {bench::story::kTotal, bench::story::kTotal / 2};
    scan.scannedCategoryCount = 9;
    scan.volumeID = bench::story::kVolume;
    scan.volumeName = "Bench";
    scan.volumeRootPath = "/";
    for (int i = 0; i < 5'000; ++i) {
        ScanCandidate c;
        c.id = Uuid::random();
        c.category = i % 4 == 0 ? ScanCategory::logs : ScanCategory::caches;
        // The first match wins: 30 divides by both 10 and 3 and comes out protected_. Of each 30
        // candidates 3 are protected_, 9 review and 18 safe.
        c.safety = i % 10 == 0 ? SafetyLevel::protected_ : i % 3 == 0 ? SafetyLevel::review : SafetyLevel::safe;
        // The remainder binds before the addition. The largest product, 4,999 × 7,919 =
        // 39,587,081, is below the modulus, so sizes climb steadily from 1,000,000 to 40,587,081.
        c.size = 1'000'000 + static_cast<std::int64_t>(i) * 7'919 % 900'000'000;
        c.displayName = "item " + std::to_string(i);
        c.path = "/home/bench/.cache/app" + std::to_string(i % 97) + "/item " + std::to_string(i);
        c.redactedPath = "~/.cache/app" + std::to_string(i % 97) + "/item " + std::to_string(i);
        c.itemCount = 1 + i % 40;
        c.modifiedAt = Date::now() - 86'400.0 * (i % 400);
        c.reason = "Rebuilt by the app when it is needed again.";
        c.impact = "The app may start a little slower the next time.";
        c.evidence = {{"Last used", std::to_string(i % 400) + " days ago"}, {"Owner", "app" + std::to_string(i % 97)}};
        // Numbered from 1, so no candidate has a zero here and no two share an identity.
        c.fileSystemIdentity = FileSystemIdentity{1, static_cast<std::uint64_t>(i + 1)};
        scan.candidates.push_back(std::move(c));
    }
    SnapshotStore(support).save(scan, bench::story::kVolume);
    std::printf("%zu receipts, %zu candidates\n", receipts.size(), scan.candidates.size());
    return writeMap(support, 100'000);
}

// The sessions' tools answer from the files alone; none opens the application.
class NoLauncher final : public AppLauncher {
public:
    void launch(const std::vector<std::string>&) override {}
    void reapEnded() override {}
};

// One session: the calls go through the server as the standard-input loop
// hands them over, each reply serialised as it would be written.
int session(const std::string& support, const std::string& tool, int calls) {
    // A tool without a branch below is called with an empty object.
    Json arguments = Json::object();
    if (tool == "cleanup_status") arguments["proposal_id"] = kProposal;
    if (tool == "storage_changes") arguments["since"] = "30d";
    if (tool == "largest_items") arguments["path"] = "/bench";
    // Measures the support folder itself, so the result depends on what was saved there.
    if (tool == "measure_paths") arguments["paths"] = Json::array({support});
    // The two tools that reach the application, where they answer alone:
    // a relative path, and a receipt whose items were deleted for good.
    if (tool == "propose_cleanup") arguments = {{"paths", Json::array({"Library/Caches"})}, {"reason", "Old caches"}};
    if (tool == "restore_cleanup") arguments["receipt_id"] = kDeletedReceipt;
    // These two calls are meant to be refused. For them isError must be true and for the other
    // tools false; a reply that differs ends the session with exit code 1.
    const bool refusal = tool == "propose_cleanup" || tool == "restore_cleanup";
    AgentMCPServer server(benchSource(support),
                          AgentAppLink(AgentMailbox(support + "/Agent"), std::make_shared<NoLauncher>()));
    // As a client opens a session: it initializes, then lists the tools.
    server.handle({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "initialize"}, {"params", Json::object()}});
    // Both opening requests run before the first clock reading, so their cost stays out of the
    // printed calls. The reply is dereferenced, so tools/list must produce one.
    AgentMCPServer::serialize(*server.handle({{"jsonrpc", "2.0"}, {"id", 0}, {"method", "tools/list"}}));
    std::size_t bytes = 0;
    for (int i = 1; i <= calls; ++i) {
        // The timed span covers building the message, handling it and serialising the reply.
        // Checking and printing come after both clocks are read.
        const auto start = std::chrono::steady_clock::now();
        const std::clock_t processorStart = std::clock();
        const long faultsBefore = pageFaults();
        const Json message = {{"jsonrpc", "2.0"}, {"id", i}, {"method", "tools/call"},
                              {"params", {{"name", tool}, {"arguments", arguments}}}};
        const auto reply = server.handle(message);
        const std::string line = AgentMCPServer::serialize(*reply);
        bytes += line.size();
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // std::clock counts processor time for the whole process, so work on several threads can
        // add up to more than the elapsed time.
        const double processorMs = 1000.0 * static_cast<double>(std::clock() - processorStart) / CLOCKS_PER_SEC;
        if (reply->at("result").at("isError").get<bool>() != refusal) {
            std::fprintf(stderr, "%s\n", line.c_str());
            return 1;
        }
        // The fault count is read here, after the isError check, so it takes in slightly more than
        // the two times do.
        std::printf("%.3f %.3f %ld\n", ms, processorMs, pageFaults() - faultsBefore);
    }
    // Sent to standard error, so standard output holds nothing but one line of three numbers per
    // call.
    std::fprintf(stderr, "%zu bytes of replies\n", bytes);
    return 0;
}

}  // namespace

// Each command needs its exact number of arguments; anything else falls through to the usage text
// and exit code 2. The query commands also check their answer, so a run that found no data is not
// taken for a fast one.
int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    // atol turns text that is no number into 0, which leaves the width at 1 and writes a map with
    // a single file.
    if (command == "--write-map" && argc == 4) return writeMap(argv[2], std::atol(argv[3]));
    if (command == "--disk-status" && argc == 3) {
        const Json reply = AgentQueries::diskStatus(benchSource(argv[2]), false);
        // map_at must be present, so a status answered without the saved map counts as a failure.
        return reply["volumes"][0].contains("map_at") ? 0 : 1;
    }
    if (command == "--largest" && argc == 4) {
        const Json reply = AgentQueries::largestItems(benchSource(argv[2]), std::string(argv[3]), 20);
        return reply["items"].empty() ? 1 : 0;
    }
    if (command == "--write-saved" && argc == 3) return writeSaved(argv[2]);
    if (command == "--session" && argc == 5) return session(argv[2], argv[3], std::atoi(argv[4]));
    if (command == "--measure" && argc == 3) {
        const Json reply = AgentQueries::measurePaths({argv[2]}, std::nullopt, 20, 600);
        // The total is read as text; any other JSON type would make get throw.
        std::printf("%s\n", reply["total"].get<std::string>().c_str());
        return 0;
    }
    std::fprintf(stderr, "usage: agent_queries_driver --write-map SUPPORT NODES | --disk-status SUPPORT | "
                         "--largest SUPPORT PATH | --measure PATH\n");
    return 2;
}
