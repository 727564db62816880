/*
 * Gives the agent query tests a small fixed world on disk: a support folder in a temporary tree,
 * two disks, a clock and live readings. A test writes saved files with the write helpers, takes a
 * data source from source() and hands it to a query, which gets the folder through baseURL. The
 * source looks up the fixture's members at the moment it is asked, so a test may change volumes,
 * live or now and the next query sees the change.
 */
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TempTree.h"
#include "agent/AgentDataSource.h"
#include "agent/AgentToolError.h"
#include "cleanup/HistoryStore.h"
#include "cleanup/SnapshotStore.h"
#include "cleanup/StoreFiles.h"
#include "core/json/JsonCoding.h"
#include "diskmap/DiskMapCacheRecord.h"
#include "diskmap/DiskMapCacheStore.h"
#include "diskmap/DiskMapCheckpointRecord.h"
#include "diskmap/DiskMapCheckpointStore.h"
#include "diskmap/DiskMapFiles.h"
#include "diskmap/DiskMapInventorySnapshot.h"
#include "storage/CapacitySample.h"
#include "storage/StorageStoryCheckpoint.h"

namespace dravik::test {

inline const Date kQueryNow = Date::since1970(1'800'000'000.0);

// The message of the AgentToolError that `call` throws; "" when it throws none.
inline std::string toolError(const std::function<void()>& call) {
    // Catches AgentToolError alone. Another exception type passes through to GoogleTest and fails
    // the test, so it can't be mistaken for "no error".
    try {
        call();
    } catch (const AgentToolError& e) {
        return e.message;
    }
    return "";
}

// A fixed application-support folder in a temporary tree, fixed volumes, a
// fixed clock and fixed live readings; files are written by their owners'
// encoders.
class AgentQueriesTest : public ::testing::Test {
protected:
    AgentQueriesTest() {
        base = tree.makeDir("support");
        startup = StorageVolume{"startup-id", "Computer", "/", 500'000'000'000, 100'000'000'000};
        startup.isStartup = true;
        startup.isInternal = true;
        startup.isWritable = true;
        external = StorageVolume{"ext-id", "Backup", tree.makeDir("media/ext"), 2'000'000'000'000, 1'500'000'000'000};
        volumes = {startup, external};
    }

    // The lambdas hold `this`, not copies of the members, so the returned source must not outlive
    // the fixture.
    AgentDataSource source() {
        AgentDataSource s;
        s.baseURL = base;
        s.volumes = [this] { return volumes; };
        s.liveStorage = [this](const std::string&) { return live; };
        // With no identity function set, a disk's identity is "uuid:" plus the path asked for. Map
        // files must be written under that same key to be found, e.g. "uuid:" +
        // external.mountPath.
        s.volumeIdentity = [this](const std::string& path) { return identity ? identity(path) : "uuid:" + path; };
        s.now = [this] { return now; };
        return s;
    }

    // The name is relative to the tree, so the "support/" prefix has to stay the same folder that
    // the constructor made as base.
    void writeFile(const std::string& name, const std::string& text) const { tree.writeFile("support/" + name, text); }

    void writeCapacity(const std::vector<CapacitySample>& samples) const {
        writeFile("capacity-history-v1.json", encodeCapacityHistory(samples));
    }
    void writeStory(const std::vector<StorageStoryCheckpoint>& checkpoints) const {
        writeFile("storage-story-v1.json", json::encodeTessik(checkpoints));
    }
    void writeScan(const ScanSnapshot& scan, const std::string& volumeID) const { SnapshotStore(base).save(scan, volumeID); }
    void writeReceipts(const std::vector<CleanupRecord>& records) const { HistoryStore(base).save(records); }

    // A finished-map cache of the volume with this root, under the map key.
    void writeMapCache(const std::string& key, DiskMapNode root, Date createdAt,
                       DiskMapAccessLevel access = DiskMapAccessLevel::full) const {
        DiskMapCacheRecord record;
        record.volumeID = key;
        record.createdAt = createdAt;
        record.accessLevel = access;
        record.scannerRevision = DiskMapInventorySnapshot::kScannerRevision;
        record.root = std::move(root);
        // A failed ASSERT leaves just this helper, not the calling test. The test then runs on
        // without its map, so look at the first failure reported.
        ASSERT_TRUE(DiskMapFiles::writeRecord(DiskMapCacheStore::fileURL(key, base), record));
    }
    void writeMapCheckpoint(const std::string& key, DiskMapNode root, Date createdAt) const {
        DiskMapCheckpointRecord record;
        record.volumeID = key;
        record.createdAt = createdAt;
        record.generationStartedAt = createdAt - 60;
        record.sequence = 1;
        record.accessLevel = DiskMapAccessLevel::full;
        record.scannerRevision = DiskMapInventorySnapshot::kScannerRevision;
        record.maxDepth = 4;
        record.planningWasComplete = true;
        record.isTerminal = true;
        record.root = std::move(root);
        ASSERT_TRUE(DiskMapFiles::writeRecord(DiskMapCheckpointStore::fileURL(key, base), record));
    }

    // The name is what follows the last slash: "/a/b" gives "b", and a path without a slash is its
    // own name. The size is taken as given and not summed from the children, so callers keep the
    // two in step.
    static DiskMapNode node(const std::string& path, std::int64_t size, std::vector<DiskMapNode> children = {}) {
        DiskMapNode n;
        n.id = "usage://" + path;
        const auto slash = path.rfind('/');
        n.name = slash == std::string::npos ? path : path.substr(slash + 1);
        n.path = path;
        n.size = size;
        n.children = std::move(children);
        return n;
    }

    // Declared first and so destroyed last, after the members that hold paths into it.
    TempTree tree;
    std::string base;
    StorageVolume startup;
    StorageVolume external;
    std::vector<StorageVolume> volumes;
    StorageSnapshot live{500'000'000'000, 100'000'000'000};
    std::function<std::string(const std::string&)> identity;
    Date now = kQueryNow;
};

}  // namespace dravik::test
