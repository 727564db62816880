// Dravik's own folders on every road into a cleanup: the category scan, the
// planner, Make Room, Maintain Mode, Explore's "Add to cleanup" and an
// agent's named paths, over a scanned fixture home whose cache folder lies
// where the caches category looks.
#include <gtest/gtest.h>

#include <algorithm>

#include "FixtureParts.h"
#include "core/SafePathPolicy.h"
#include "core/TessikError.h"
#include "maintain/MaintainModePolicy.h"
#include "model/MakeRoomPolicy.h"

namespace dravik::test {
namespace {

const ScanCandidate* candidateAt(const ScanSnapshot& scan, const std::string& path) {
    const auto it = std::find_if(scan.candidates.begin(), scan.candidates.end(),
                                 [&](const ScanCandidate& c) { return c.path == path; });
    return it == scan.candidates.end() ? nullptr : &*it;
}

bool holds(const std::vector<Uuid>& ids, const Uuid& id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }

TEST(OwnFolders, StayOutOfEveryRoadIntoACleanupWithThePolicysReason) {
    FixtureParts f;
    f.home.setEnvironment("XDG_CACHE_HOME", f.home.path("Library/Caches"));
    f.home.setEnvironment("XDG_DATA_HOME", f.home.path(".local/share"));
    const std::string own = f.home.folder("Library/Caches/Dravik", 12 * FixtureHome::kMiB, 30);
    const std::string other = f.home.folder("Library/Caches/com.example.editor", 12 * FixtureHome::kMiB, 30);
    const std::string receipts = f.home.file(".local/share/Dravik/cleanup-history.json", 64 * 1024, 5);
    const std::string beside = f.home.file(".local/share/other-app/data", 64 * 1024, 5);
    const ScanSnapshot scan = f.publishScan();

    // The category scan shows the cache folder Protected, with why; the one beside it stays Safe.
    const ScanCandidate* ownCache = candidateAt(scan, own);
    ASSERT_NE(ownCache, nullptr);
    EXPECT_EQ(ownCache->safety, SafetyLevel::protected_);
    EXPECT_EQ(ownCache->reason, SafePathPolicy::kOwnFilesReason);
    EXPECT_FALSE(ownCache->isSelectable());
    ASSERT_NE(candidateAt(scan, other), nullptr);
    EXPECT_EQ(candidateAt(scan, other)->safety, SafetyLevel::safe);

    // The planner refuses it even when asked for it by id.
    try {
        f.volume().planner()->makePlan(scan, {ownCache->id}, CleanupOrigin::manual);
        ADD_FAILURE() << "planned Dravik's own cache folder";
    } catch (const TessikError& error) {
        EXPECT_EQ(error.kind(), TessikError::Kind::protectedItem);
    }

    // Make Room and Maintain Mode choose from the scan and never take it.
    const MakeRoomRecommendation room = MakeRoomPolicy::recommend(scan, 1'000'000'000'000, {}, {}, {}, {}, Date::now());
    EXPECT_TRUE(holds(room.safeCandidateIDs, candidateAt(scan, other)->id));
    for (const auto* ids : {&room.safeCandidateIDs, &room.reviewCandidateIDs, &room.avoidedSafeCandidateIDs})
        EXPECT_FALSE(holds(*ids, ownCache->id));
    MaintainModePreferences maintain;
    maintain.enabled = true;
    maintain.operation = MaintainModeOperation::automaticAfterNotice;
    const MaintainEvaluation evaluation = MaintainModePolicy::evaluate(scan, maintain, Date::now(), std::nullopt);
    ASSERT_TRUE(evaluation.proposal);
    std::vector<std::string> moving;
    for (const MaintainProposalItem& item : evaluation.proposal->items) moving.push_back(item.path);
    EXPECT_EQ(moving, std::vector<std::string>{other});
    EXPECT_EQ(evaluation.reviewCandidateCount, 0);

    // Explore's "Add to cleanup" and an agent's paths: the folders, what is
    // in them and every folder above them are refused with the policy's
    // reason; what lies beside them is not.
    struct Row {
        std::string path;
        bool pickable;
    };
    const std::vector<Row> rows{
        {receipts, false},
        {f.home.path(".local/share/Dravik"), false},
        {f.home.path(".local/share"), false},
        {f.home.path(".local"), false},
        {f.home.path("Library/Caches/Dravik/data"), false},
        {f.home.path("Library"), false},
        {beside, true},
        {f.home.path(".local/share/other-app"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(f.picks().canPickForCleanup(row.path), row.pickable);
        std::optional<ScanCandidate> got;
        std::string error;
        f.picks().agentCandidate(row.path, "Suggested by Claude Code: old files",
                                 [&](std::optional<ScanCandidate> candidate, std::exception_ptr failure) {
                                     got = std::move(candidate);
                                     if (failure) try {
                                             std::rethrow_exception(failure);
                                         } catch (const std::exception& e) {
                                             error = e.what();
                                         }
                                 });
        f.settle();
        EXPECT_EQ(got.has_value(), row.pickable);
        if (!row.pickable) {
            EXPECT_EQ(error, "Protected: " + std::string(SafePathPolicy::kOwnFilesReason));
        }
    }
}

}  // namespace
}  // namespace dravik::test
