#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/DiskMapAccessLevel.h"
#include "core/ScanCandidate.h"
#include "core/ScanSnapshot.h"
#include "diskmap/DiskMapNode.h"
#include "diskmap/SunburstLayoutSnapshot.h"

namespace dravik {

// What the storage map screens show: the completed tree, the node on show
// with the folders that lead to it, their layouts and the cleanup
// candidates of every visible row. Built off the main thread, handed over
// by copy; copies share the (immutable) tree, so the node pointers stay valid.
struct DiskMapPresentation {
    // Candidates are shared, never changed: a candidate sits in the lists
    // of every row that holds it without being copied.
    using CandidateList = std::vector<std::shared_ptr<const ScanCandidate>>;

    std::shared_ptr<const DiskMapNode> root;  // pseudo-nodes included
    // Non-owning, into `root`: the chart's centre, and the nodes from the
    // root down to it (the columns of the column browser).
    const DiskMapNode* currentNode = nullptr;
    std::vector<const DiskMapNode*> breadcrumbNodes;
    SunburstLayoutSnapshot layout = SunburstLayoutSnapshot::empty();  // five rings around the centre
    std::unordered_map<std::string, SunburstLayoutSnapshot> columnLayouts;  // one ring per breadcrumb node
    // Per child of each breadcrumb node: the cleanable candidates at or
    // inside it, and those that selecting the whole row selects.
    std::unordered_map<std::string, CandidateList> candidatesByNodeID;
    std::unordered_map<std::string, CandidateList> bulkCandidatesByNodeID;
    DiskMapAccessLevel accessLevel = DiskMapAccessLevel::unknown;
    StorageSnapshot storage;  // what the tree was completed with

    // The candidates that selecting a whole row selects: those `isWithheld`
    // lets through, and the row's own item even when withheld. Neither
    // checks for cancellation nor fails.
    static CandidateList bulkCandidates(const CandidateList& candidates, const DiskMapNode& row,
                                        const std::function<bool(const ScanCandidate&)>& isWithheld);
};

}  // namespace dravik
