/*
 * Backs one DiskMapBrowserColumnInputs with plain sets, tables and call logs that a test can fill
 * and read. A test sets the answers, by hand or through give(), and hands the result of inputs()
 * to the code it checks. The predicates look into the sets when they are called, so a change made
 * after inputs() still counts. The actions only append to vectors or raise counters.
 */
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MapFixtures.h"
#include "diskmap/DiskMapBrowserColumnInputs.h"

namespace dravik::test {

// The inputs of one browser column with actions that record their calls
// and answers the test sets.
struct BrowserColumnFixture {
    DiskMapBrowserColumnInputs::CandidateTable candidatesByNodeID;
    DiskMapBrowserColumnInputs::CandidateTable bulkCandidatesByNodeID;
    std::set<Uuid> selected;
    std::set<Uuid> withheld;
    std::set<std::string> pickable;
    std::set<std::string> uninstallable;
    std::vector<std::string> picked, uninstalled;
    int measured = 0, emptied = 0;
    std::vector<std::pair<std::string, bool>> quits;
    std::vector<std::pair<std::vector<Uuid>, bool>> selections;

    // The result points at `node` and into this fixture, and its lambdas capture `this`. Both must
    // therefore outlive it, and the fixture must stay where it is.
    DiskMapBrowserColumnInputs inputs(const DiskMapNode& node) {
        DiskMapBrowserColumnInputs in;
        in.node = &node;
        in.candidatesByNodeID = &candidatesByNodeID;
        in.bulkCandidatesByNodeID = &bulkCandidatesByNodeID;
        in.isWithheldFromBulkSelection = [this](const ScanCandidate& c) { return withheld.contains(c.id); };
        in.isSelected = [this](const ScanCandidate& c) { return selected.contains(c.id); };
        in.trashAction = {[this] { ++emptied; }, true, false};
        in.pickAction.canPick = [this](const std::string& path) { return pickable.contains(path); };
        in.pickAction.pick = [this](const std::string& path) { picked.push_back(path); };
        in.pickAction.canUninstall = [this](const std::string& path) { return uninstallable.contains(path); };
        in.pickAction.uninstall = [this](const std::string& path) { uninstalled.push_back(path); };
        in.measureAction = {true, ProtectedSpaceStatus::idle, [this] { ++measured; }};
        in.heldAction.status = [](const std::string&) { return HeldFileStatus::idle; };
        in.heldAction.quit = [this](const std::string& id, bool force) { quits.emplace_back(id, force); };
        return in;
    }

    // Candidates under `node`, listed for it and (unless `bulk` is false) for bulk selection.
    std::vector<std::shared_ptr<const ScanCandidate>> give(const DiskMapNode& node, int count, bool bulk = true) {
        std::vector<std::shared_ptr<const ScanCandidate>> list;
        // The sizes grow with the index: a count of 3 gives 1000, 2000 and 3000, or 6000 together.
        for (int i = 0; i < count; ++i)
            list.push_back(std::make_shared<const ScanCandidate>(
                candidate(node.path + "/item" + std::to_string(i), 1000 * (i + 1))));
        // An earlier list for the node is replaced, not extended. With `bulk` false, an earlier
        // bulk list stays as it was.
        candidatesByNodeID[node.id] = list;
        if (bulk) bulkCandidatesByNodeID[node.id] = list;
        return list;
    }
};

}  // namespace dravik::test
