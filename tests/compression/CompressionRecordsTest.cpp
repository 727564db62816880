/*
 * Pins down the stored JSON and the derived figures of the compression records. The builders at
 * the top make items, receipts and estimates from a few numbers, and the stored-JSON tests compare
 * the encoded text literally, read it back, then damage it one spot at a time to show that
 * decoding refuses the whole value. The remaining tests work on values in memory: merging tallies
 * with add, totals and orderings of an estimate, and what a review or a receipt works out from its
 * folders. Changing a builder's numbers changes the expected text and sums further down.
 */
#include <gtest/gtest.h>

#include <limits>
#include <unordered_set>

#include "compression/CompressionRecords.h"
#include "core/json/JsonCoding.h"

namespace dravik {
namespace {

using Kind = CompressionLocationKind;
using Reason = CompressionSkipReason;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// All three sizes come from the one saved figure, at one, two and three times its value. An item
// that saves 8192 therefore has 16384 compressible and 24576 measured bytes, the numbers found in
// the expected JSON.
CompressionEstimateItem item(std::string name, Kind kind, std::int64_t saved, bool finished = true) {
    CompressionEstimateItem i;
    i.folder = {"/h/" + name, name, kind};
    i.savedBytes = saved;
    i.compressibleBytes = saved * 2;
    i.measuredBytes = saved * 3;
    i.finished = finished;
    return i;
}

std::vector<std::string> names(const std::vector<CompressionEstimateItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.folder.name);
    return out;
}

// The size after may exceed the size before, as when files are uncompressed. The failure fields
// and the app management flag keep their defaults, so a test that needs them sets them on the
// result.
CompressionReceipt::Folder receiptFolder(std::string name, std::int64_t changed, std::int64_t before,
                                         std::int64_t after) {
    CompressionReceipt::Folder f;
    f.name = name;
    f.path = "/Applications/" + name + ".app";
    f.kind = "applications";
    f.changedFiles = changed;
    f.bytesBefore = before;
    f.bytesAfter = after;
    f.finished = true;
    return f;
}

// The id is given in lower case on purpose of comparison: the expected JSON has it in upper case.
// The half second has an exact binary form, so the date's text needs no rounding.
CompressionReceipt receipt() {
    CompressionReceipt r;
    r.id = *Uuid::parse("0d15c0de-0000-4000-8000-0000000000aa");
    r.date = Date::sinceReferenceDate(790000000.5);
    r.action = CompressionAction::uncompress;
    r.folders = {receiptFolder("Maps", 3, 100, 250)};
    r.folders[0].firstFailure = "The file changed.";
    r.openApps = {"Notes"};
    return r;
}

// The finish date stays unset, so the first encoding shows an estimate without that key; tests
// that need it set it themselves.
CompressionEstimate estimate() {
    CompressionEstimate e;
    e.startedAt = Date::sinceReferenceDate(790000000);
    auto a = item("Xcode", Kind::applications, 8192);
    // The reasons are listed here with tooLarge first, yet the stored array starts with small. The
    // order written therefore does not depend on the order of insertion.
    a.skippedBytes = {{Reason::tooLarge, 7}, {Reason::small, 512}};
    e.items = {a, item("node", Kind::toolchains, 0, false)};
    e.activeProjectCount = 2;
    e.managedAppCount = 1;
    e.stopped = true;
    return e;
}

// The exact stored text of every stored record, optionals absent and
// present; skipped bytes alternate reason and bytes in declaration order.
TEST(CompressionStoredJson, WritesThePlatformCodersForm) {
    EXPECT_EQ(json::encodeStandard(CompressionFolder{"/opt/homebrew/Cellar/git", "git", Kind::homebrew}),
              R"({"kind":"homebrew","name":"git","path":"/opt/homebrew/Cellar/git"})");

    CompressionEstimate e = estimate();
    // Keys come out in alphabetical order at each level, and a date on a whole second still
    // carries its ".0". An item without skipped bytes writes an empty array rather than dropping
    // the key, which the strict reading below relies on.
    EXPECT_EQ(json::encodeStandard(e),
              R"({"activeProjectCount":2,"items":[{"alreadyCompressedBytes":0,"compressibleBytes":16384,)"
              R"("finished":true,"folder":{"kind":"applications","name":"Xcode","path":"/h/Xcode"},)"
              R"("incompressibleBytes":0,"measuredBytes":24576,"savedBytes":8192,"skippedBytes":["small",512,)"
              R"("tooLarge",7]},{"alreadyCompressedBytes":0,"compressibleBytes":0,"finished":false,)"
              R"("folder":{"kind":"toolchains","name":"node","path":"/h/node"},"incompressibleBytes":0,)"
              R"("measuredBytes":0,"savedBytes":0,"skippedBytes":[]}],"managedAppCount":1,)"
              R"("protectedAppCount":0,"startedAt":790000000.0,"stopped":true})");
    e.finishedAt = Date::sinceReferenceDate(790000060.25);
    const std::string finished = json::encodeStandard(e);
    EXPECT_NE(finished.find(R"("finishedAt":790000060.25,)"), std::string::npos) << finished;
    EXPECT_EQ(json::decodeStandard<CompressionEstimate>(finished), e);

    const CompressionReceipt r = receipt();
    EXPECT_EQ(json::encodeStandard(r),
              R"({"action":"uncompress","date":790000000.5,"folders":[{"bytesAfter":250,"bytesBefore":100,)"
              R"("changedFiles":3,"failureCount":0,"finished":true,"firstFailure":"The file changed.",)"
              R"("kind":"applications","name":"Maps","needsAppManagement":false,"path":"/Applications/Maps.app"}],)"
              R"("id":"0D15C0DE-0000-4000-8000-0000000000AA","openApps":["Notes"],"outOfSpace":false,"stopped":false})");
    EXPECT_EQ(json::decodeStandard<CompressionReceipt>(json::encodeStandard(r)), r);

    // The measured free space and the estimated sizes are optional: absent
    // in older receipts, kept when there.
    CompressionReceipt measured = r;
    // Freed space is signed: a run that leaves less room than before stores a negative figure, and
    // the sign has to survive the round trip.
    measured.freedBytes = -4096;
    measured.sizesEstimated = true;
    const std::string withFigures = json::encodeStandard(measured);
    EXPECT_NE(withFigures.find(R"("freedBytes":-4096,)"), std::string::npos) << withFigures;
    EXPECT_NE(withFigures.find(R"("sizesEstimated":true,)"), std::string::npos) << withFigures;
    EXPECT_EQ(json::decodeStandard<CompressionReceipt>(withFigures), measured);

    // No first failure: no key at all, not null.
    const auto plain = receiptFolder("Pages", 1, 10, 5);
    EXPECT_EQ(json::encodeStandard(plain).find("firstFailure"), std::string::npos);
    // The map is keyed by the folder's path, so its keys contain slashes and a dot, which must
    // come back unchanged.
    const CompressionCompressedFolders map{{plain.path, plain}};
    EXPECT_EQ(json::decodeStandard<CompressionCompressedFolders>(json::encodeStandard(map)), map);
}

// Changes the first match only. When the text to replace is not there it records a failure and
// returns the input unchanged; EXPECT is used because a fatal ASSERT cannot stand in a function
// that returns a value.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// One bad field makes the whole stored value unreadable, a list included;
// a receipt folder's kind is free text.
TEST(CompressionStoredJson, ReadsStrictlyAndAsAWhole) {
    CompressionEstimate e = estimate();
    e.finishedAt = Date::sinceReferenceDate(790000100);
    const std::string good = json::encodeStandard(e);
    // The undamaged text must decode first. Otherwise each refusal below could come from a fault
    // that all the cases share.
    ASSERT_TRUE(json::decodeStandard<CompressionEstimate>(good));

    struct Case {
        const char* name;
        std::string text;
    };
    // Each case damages one spot of the good text, so a case that decodes points at the one rule
    // that was lost. The integer case uses 9223372036854775808, one more than a signed 64-bit
    // value can hold, and the skipped-byte cases break the pairing of a reason with its number.
    const Case bad[] = {
        {"truncated", good.substr(0, good.size() - 1)},
        {"1.5 for an Int", replaced(good, R"("activeProjectCount":2)", R"("activeProjectCount":1.5)")},
        {"2^63 for an Int", replaced(good, R"("measuredBytes":24576)", R"("measuredBytes":9223372036854775808)")},
        {"unknown kind", replaced(good, R"("kind":"toolchains")", R"("kind":"games")")},
        {"unknown reason", replaced(good, R"(["small",512,)", R"(["tiny",512,)")},
        {"reason in the wrong case", replaced(good, R"("tooLarge",7])", R"("TooLarge",7])")},
        {"odd skippedBytes", replaced(good, R"(["small",512,"tooLarge",7])", R"(["small",512,"tooLarge"])")},
        {"bytes at an even position", replaced(good, R"(["small",512,"tooLarge",7])", R"([512,"small"])")},
        {"skippedBytes as an object", replaced(good, R"(["small",512,"tooLarge",7])", R"({"small":512})")},
        {"missing skippedBytes", replaced(good, R"(,"skippedBytes":[])", "")},
        {"null skippedBytes", replaced(good, R"("skippedBytes":[])", R"("skippedBytes":null)")},
        {"missing stopped", replaced(good, R"(,"stopped":true)", "")},
        {"text for a Bool", replaced(good, R"("stopped":true)", R"("stopped":"true")")},
        {"date as text", replaced(good, R"("startedAt":790000000.0)", R"("startedAt":"2026-01-01T00:00:00Z")")},
    };
    for (const auto& c : bad) EXPECT_FALSE(json::decodeStandard<CompressionEstimate>(c.text)) << c.name;

    // Absent and null finishedAt both read as absent; a repeated reason
    // keeps the later bytes.
    auto open = json::decodeStandard<CompressionEstimate>(replaced(good, R"("finishedAt":790000100.0,)", ""));
    // The removed text includes the comma after the date, so what remains is valid JSON and only
    // the absence of the key is tested.
    ASSERT_TRUE(open);
    EXPECT_FALSE(open->finishedAt);
    EXPECT_TRUE(json::decodeStandard<CompressionEstimate>(
        replaced(good, R"("finishedAt":790000100.0)", R"("finishedAt":null)")));
    auto repeated = json::decodeStandard<CompressionEstimate>(
        replaced(good, R"(["small",512,"tooLarge",7])", R"(["small",512,"tooLarge",7,"small",9])"));
    ASSERT_TRUE(repeated);
    // Decoding replaces where add sums: the later 9 wins for small, while adding would have given
    // 521.
    EXPECT_EQ(repeated->items[0].skippedBytes, (CompressionSkippedBytes{{Reason::small, 9}, {Reason::tooLarge, 7}}));

    // Receipts: one damaged receipt rejects the list; any folder kind reads.
    const std::string one = json::encodeStandard(receipt());
    // The list of two intact receipts is read first, so the refusals that follow are due to the
    // damaged second entry and not to the list form.
    const std::string list = "[" + one + "," + one + "]";
    ASSERT_TRUE(json::decodeStandard<std::vector<CompressionReceipt>>(list));
    EXPECT_FALSE(json::decodeStandard<std::vector<CompressionReceipt>>(
        "[" + one + "," + replaced(one, R"("action":"uncompress")", R"("action":"shrink")") + "]"));
    EXPECT_FALSE(json::decodeStandard<std::vector<CompressionReceipt>>(
        "[" + one + "," + replaced(one, R"("id":"0D15C0DE-0000-4000-8000-0000000000AA")", R"("id":"0D15C0DE")") +
        "]"));
    const auto odd = json::decodeStandard<CompressionReceipt>(replaced(one, R"("kind":"applications")", R"("kind":"games")"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->folders[0].kind, "games");
}

TEST(CompressionTallies, AddMergesCountsAndKeepsTheFirstFailure) {
    // The target is unfinished and the other item finished, which shows that merging does not
    // finish the target. The builder gives 300 and 60 measured bytes, hence 360 in the sum, and
    // small grows from 5 to 15 while tooLarge, missing in the other item, stays at 7.
    CompressionEstimateItem into = item("a", Kind::sdks, 100, false);
    into.skippedBytes = {{Reason::small, 5}, {Reason::tooLarge, 7}};
    CompressionEstimateItem other = item("b", Kind::homebrew, 20);
    other.skippedBytes = {{Reason::small, 10}};
    into.add(other);
    EXPECT_EQ(into.skippedBytes, (CompressionSkippedBytes{{Reason::small, 15}, {Reason::tooLarge, 7}}));
    EXPECT_EQ(into.savedBytes, 120);
    EXPECT_EQ(into.measuredBytes, 360);
    EXPECT_EQ(into.folder.name, "a");
    EXPECT_FALSE(into.finished);

    // Both sides have a failure, so the one already held must win. The out-of-space flag is set on
    // one side only and still carries over, and the kept copies are appended behind those already
    // there.
    CompressionRunItem a;
    a.firstFailure = "A";
    a.keptCopies = {"/x 1"};
    CompressionRunItem b;
    b.firstFailure = "B";
    b.outOfSpace = true;
    b.changedFiles = 2;
    b.keptCopies = {"/y 1", "/y 2"};
    a.add(b);
    EXPECT_EQ(a.firstFailure, "A");
    EXPECT_TRUE(a.outOfSpace);
    EXPECT_FALSE(a.needsAppManagement);
    EXPECT_EQ(a.changedFiles, 2);
    EXPECT_EQ(a.keptCopies, (std::vector<std::string>{"/x 1", "/y 1", "/y 2"}));
    // With no failure of its own, the target takes over the other's.
    CompressionRunItem none;
    none.add(b);
    EXPECT_EQ(none.firstFailure, "B");

    // Stored sums near the limit saturate rather than overflow.
    CompressionEstimateItem huge = item("h", Kind::sdks, 0);
    huge.savedBytes = kMax - 1;
    huge.skippedBytes = {{Reason::shared, kMax}};
    // The item is its own argument, so add has to cope with both sides being the same object.
    // Twice kMax - 1 does not fit, and signed overflow is undefined in C++, so the sum has to stop
    // at kMax.
    huge.add(huge);
    EXPECT_EQ(huge.savedBytes, kMax);
    EXPECT_EQ(huge.skippedBytes[Reason::shared], kMax);
    CompressionEstimate e;
    // Both items already sit at the limit and are finished, so the estimate's own totals have to
    // saturate as well.
    e.items = {huge, huge};
    EXPECT_EQ(e.savedBytes(), kMax);
    EXPECT_EQ(e.skippedBytes(Reason::shared), kMax);
}

TEST(CompressionEstimateTotals, CountFinishedItemsAndOrderKindsAndItems) {
    CompressionEstimate none;
    none.items = {item("p", Kind::projectDependencies, 50, false), item("a", Kind::applications, 90, false),
                  item("s", Kind::sdks, 70, false)};
    // Nothing has finished, so the totals are 0 although the items carry savings of 50, 90 and 70.
    // The kinds are listed all the same.
    EXPECT_EQ(none.savedBytes(), 0);
    EXPECT_EQ(none.compressibleBytes(), 0);
    EXPECT_EQ(none.kinds(true), (std::vector<Kind>{Kind::applications, Kind::sdks, Kind::projectDependencies}));

    CompressionEstimate e;
    auto skipped = item("brew", Kind::homebrew, 40);
    skipped.skippedBytes = {{Reason::locked, 3}};
    // Only the three finished items count: 40 + 40 + 10 gives 90 saved and twice that
    // compressible. The open 500 stays out of the ordering too; with it, applications would come
    // first by savings instead of last.
    e.items = {item("sdk", Kind::sdks, 40), skipped, item("app", Kind::applications, 10),
               item("app-open", Kind::applications, 500, false)};
    EXPECT_EQ(e.savedBytes(), 90);
    EXPECT_EQ(e.compressibleBytes(), 180);
    EXPECT_EQ(e.skippedBytes(Reason::locked), 3);
    EXPECT_EQ(e.skippedBytes(Reason::small), 0);
    EXPECT_EQ(e.savedBytes(Kind::applications), 10);
    EXPECT_EQ(e.compressibleBytes(Kind::sdks), 80);
    EXPECT_EQ(names(e.counted()), (std::vector<std::string>{"sdk", "brew", "app"}));
    // Equal savings keep declaration order: homebrew before sdks.
    EXPECT_EQ(e.kinds(true), (std::vector<Kind>{Kind::homebrew, Kind::sdks, Kind::applications}));
    // Without the savings order the kinds follow their declaration, not the order of the items,
    // where the sdk comes first.
    EXPECT_EQ(e.kinds(false), (std::vector<Kind>{Kind::applications, Kind::homebrew, Kind::sdks}));

    // Ties by the code points of the composed names: capitals first, and a
    // decomposed "ä" sorts as the composed one does (after "b").
    CompressionEstimate tie;
    // The item with 9 is unfinished and still leads the list by savings, so this listing does not
    // filter by finished as the totals do. Compared without composing, "a" followed by U+0308
    // would land between "alpha" and "b"; composed it is U+00E4 and follows "b".
    tie.items = {item("alpha", Kind::toolchains, 5), item("a\u0308x", Kind::toolchains, 5),
                 item("b", Kind::toolchains, 5), item("Zeta", Kind::toolchains, 5),
                 item("big", Kind::toolchains, 9, false), item("other", Kind::sdks, 99)};
    EXPECT_EQ(names(tie.itemsOf(Kind::toolchains, true)),
              (std::vector<std::string>{"big", "Zeta", "alpha", "b", "a\u0308x"}));
    // Without the savings order the items keep the order in which they were added, less the one of
    // another kind.
    EXPECT_EQ(names(tie.itemsOf(Kind::toolchains, false)),
              (std::vector<std::string>{"alpha", "a\u0308x", "b", "Zeta", "big"}));
}

TEST(CompressionReviewAndReceipt, DeriveTheirValues) {
    CompressionReview review;
    review.items = {item("Maps", Kind::applications, 30), item("git", Kind::homebrew, 12)};
    // An open app is matched by its folder and taken out of the review, which leaves 12 of the 42
    // bytes. Maps is the only application here, so includesApps turns false with it.
    review.openApps = {review.items[0].folder};
    EXPECT_EQ(names(review.included()), std::vector<std::string>{"git"});
    EXPECT_EQ(review.savedBytes(), 12);
    EXPECT_FALSE(review.includesApps());
    review.openApps.clear();
    EXPECT_EQ(review.savedBytes(), 42);
    EXPECT_TRUE(review.includesApps());
    // The match is on the folder and not on its kind: a homebrew folder in this list is left out
    // as well.
    review.openApps = {review.items[0].folder, review.items[1].folder};
    EXPECT_TRUE(review.included().empty());
    EXPECT_EQ(review.savedBytes(), 0);
    EXPECT_FALSE(review.includesApps());

    CompressionReceipt r = receipt();
    r.folders.push_back(receiptFolder("Keynote", 0, 40, 40));
    r.folders.push_back(receiptFolder("Xcode", 2, 1000, 400));
    r.folders[1].needsAppManagement = true;
    r.folders[2].needsAppManagement = true;
    // Maps grew from 100 to 250 bytes and counts as -150, Keynote kept its size, and Xcode went
    // from 1000 to 400, so the receipt saves 450.
    EXPECT_EQ(r.savedBytes(), -150 + 0 + 600);
    // Keynote has no changed files and is not counted here, but it still appears among the folders
    // that need app management.
    EXPECT_EQ(r.changedFolders(), 2);
    EXPECT_EQ(r.needsAppManagement(), (std::vector<std::string>{"Keynote", "Xcode"}));

    // Folders are equal and hashed over all three fields.
    std::unordered_set<CompressionFolder> set{{"/a", "A", Kind::sdks}, {"/a", "A", Kind::sdks}, {"/a", "B", Kind::sdks}};
    // The first two entries are equal and collapse into one; the third shares their path and kind
    // and is kept apart by its name alone.
    EXPECT_EQ(set.size(), 2u);
}

}  // namespace
}  // namespace dravik
