/*
 * Checks how a disk map becomes byte totals by storage domain: first the domain picked for a
 * single node, then the totals summed over a tree, then those totals fitted to a given amount of
 * used space. Each step is a static call on hand-made nodes, so no case reads the real disk or
 * leans on another. The expected lists are compared whole, which pins their order as well as their
 * sizes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AreaFixtures.h"
#include "storage/StorageStoryDomainSummarizer.h"

namespace dravik {
namespace {

using test::usersLayout;
using test::mapNode;

using D = StorageDomain;
using Summarizer = StorageStoryDomainSummarizer;



struct Domained {
    const char* path;
    D domain;
};

TEST(DomainSummarizer, PutsANodesOwnBytesIntoTheDomainOfTheFirstRuleThatMatches) {
    // Several paths fit more than one rule, so the table pins precedence: Downloads wins over the
    // Projects folder inside it, and Library/Developer wins over Library. A prefix must end at a
    // path separator, as "/Applicationsfoo" shows.
    const Domained cases[] = {
        {"/Users/a/Downloads/Projects/x.zip", D::downloads},
        {"/Users/a/Library/Developer/Xcode", D::developerData},
        {"/Users/a/Library/Caches", D::applicationData},
        {"/Users/a/Library", D::otherUserFiles},
        {"/Users/a/Music/Projects", D::media},
        {"/Users/a/code/node_modules", D::developerData},
        {"/Users/a/notes", D::otherUserFiles},
        {"/Users/a/Desktop/x", D::documents},
        {"/USERS/A/DOWNLOADS", D::downloads},
        {"/Applications", D::applications},
        {"/Applications/Foo.app", D::applications},
        {"/Applicationsfoo", D::other},
        {"/usr/local/bin", D::developerData},
        {"/usr/lib", D::systemManaged},
        {"/private/var", D::systemManaged},
        {"/Library/Fonts", D::applicationData},
        {"disk://hidden/residual", D::systemManaged},
        {"/Volumes/Backup", D::other},
        {"/", D::other},
    };
    for (const auto& c : cases) EXPECT_EQ(Summarizer::domain(mapNode(c.path, 1), usersLayout()), c.domain) << c.path;

    // The path alone would give downloads; the id is what makes this node part of another volume.
    DiskMapNode volume = mapNode("/Users/a/Downloads", 1);
    volume.id = "disk://hidden/volume/Preboot";
    EXPECT_EQ(Summarizer::domain(volume, usersLayout()), D::otherVolumes);

    // On this system the users folder is the home's parent.
    const StorageAreaContext onLinux(std::string("/home"));
    // With "/home" as the users folder, the same tail under "/Users" no longer counts as a user's
    // file.
    EXPECT_EQ(Summarizer::domain(mapNode("/home/ann/Downloads/x", 1), onLinux), D::downloads);
    EXPECT_EQ(Summarizer::domain(mapNode("/Users/ann/Downloads/x", 1), onLinux), D::other);
}

TEST(DomainSummarizer, SumsBytesAtTheDeepestNodeThatHoldsThem) {
    // The folder's own 10 bytes count as its domain, each child as its own;
    // children of size 0 or less are ignored.
    const DiskMapNode home = mapNode("/Users/a", 100,
                                  {mapNode("/Users/a/Downloads", 60), mapNode("/Users/a/Music", 30),
                                   mapNode("/Users/a/Movies", 0), mapNode("/Users/a/Gone", -5)});
    // Children larger than the folder leave it nothing of its own.
    const DiskMapNode apps = mapNode("/Applications", 100, {mapNode("/Applications/A.app", 60), mapNode("/Applications/B.app", 50)});
    // The home keeps 100 - 60 - 30 = 10 bytes of its own. The two apps add up to 110, more than
    // their folder's 100, so the folder adds 0 rather than -10. A domain without bytes gets no
    // entry.
    EXPECT_EQ(Summarizer::totals({home, apps, mapNode("/tmp", 0)}, usersLayout()),
              (std::vector<StorageDomainTotal>{
                  {D::downloads, 60}, {D::media, 30}, {D::applications, 110}, {D::otherUserFiles, 10}}));
    EXPECT_TRUE(Summarizer::totals({}, usersLayout()).empty());
}

TEST(DomainSummarizer, ReconcilesTotalsWithTheUsedSpace) {
    const std::vector<StorageDomainTotal> twice600{{D::downloads, 600}, {D::media, 600}};
    // The totals add up to 1200, more than the 1000 used, so each shrinks in proportion: 600 *
    // 1000 / 1200 = 500.
    EXPECT_EQ(Summarizer::reconciledTotals(twice600, 1'000),
              (std::vector<StorageDomainTotal>{{D::downloads, 500}, {D::media, 500}}));
    // Here the totals fall short, and the missing 1500 - 1200 = 300 is shown as unmapped instead
    // of stretching the others.
    EXPECT_EQ(Summarizer::reconciledTotals(twice600, 1'500),
              (std::vector<StorageDomainTotal>{{D::downloads, 600}, {D::media, 600}, {D::unmapped, 300}}));
    EXPECT_TRUE(Summarizer::reconciledTotals(twice600, 0).empty());
    EXPECT_EQ(Summarizer::reconciledTotals({}, 1'000), (std::vector<StorageDomainTotal>{{D::unmapped, 1'000}}));
    // The negative entry is dropped, not added: 3 stays 3, and 10 - 3 = 7 is unmapped.
    EXPECT_EQ(Summarizer::reconciledTotals({{D::media, -4}, {D::media, 3}}, 10),
              (std::vector<StorageDomainTotal>{{D::media, 3}, {D::unmapped, 7}}));

    using K = OverviewStorageKind;
    EXPECT_EQ(Summarizer::reconciledKindTotals({{K::applications, 600}, {K::aiModels, 600}}, 1'000),
              (std::map<std::string, std::int64_t>{{"applications", 500}, {"aiModels", 500}}));
    // Kinds have no unmapped entry, so the missing 1500 - 700 = 800 joins the 100 already under
    // system.
    EXPECT_EQ(Summarizer::reconciledKindTotals({{K::applications, 600}, {K::system, 100}}, 1'500),
              (std::map<std::string, std::int64_t>{{"applications", 600}, {"system", 900}}))
        << "the rest goes to system";
    EXPECT_TRUE(Summarizer::reconciledKindTotals({{K::applications, 600}}, 0).empty());
}

}  // namespace
}  // namespace dravik
