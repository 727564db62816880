/*
 * Feeds small text listings of a registry volume to the inventory parser and checks the
 * repositories, byte sums and fingerprint it returns, or the error it throws. Listings are put
 * together from line builders such as blobLine and layerLine, whose small numbers stand for
 * digests, so that one number in two lines ties a link to its blob. Both parsing helpers pass the
 * same fixed container and volume name, so results differ only through the listing. Later tests
 * compare the hand-written matchers with regular expressions and pin the stored JSON form.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <regex>

#include "containers/RegistryListing.h"
#include "containers/ContainerStorageError.h"
#include "containers/ContainerStoredJson.h"
#include "containers/RegistryInventoryParser.h"
#include "platform/Sha256.h"

namespace dravik {
namespace {

using namespace test;
namespace Parser = RegistryInventoryParser;

// Builds an equal value on each call, so a test can compare the container kept in an inventory
// with a fresh one.
ContainerInstance registryContainer() {
    ContainerInstance c;
    c.id = "c0ffee";
    c.name = "/registry";
    c.imageID = "sha256:" + hexDigest(999);
    c.imageName = "registry:2";
    c.running = true;
    c.mounts = {{"volume", "registry-data", "/var/lib/registry"}};
    c.logType = "json-file";
    return c;
}

RegistryInventory parse(const std::string& listing) { return Parser::parse(listing, registryContainer(), "registry-data"); }

// Returns the parser's message, or "(parsed)" when nothing was thrown, so a bad line that gets
// accepted shows up as a mismatch. Exceptions of other types pass through and fail the test.
std::string parseError(const std::string& listing) {
    try {
        parse(listing);
    } catch (const ContainerStorageError& e) {
        return e.message();
    }
    return "(parsed)";
}

TEST(RegistryInventoryParser, BuildsRepositoriesFromBlobAndLinkLines) {
    const std::string listing = joinLines({
        blobLine(1, "1000", "1700000000"),
        blobLine(2, "200", "1700000500.5"),  // a fractional time
        blobLine(3, "30", "1600000000"),
        blobLine(4, "7", "1800000000"),  // a manifest blob: not counted
        blobLine(5, "5000", "1900000000"),  // linked nowhere
        layerLine("team/app/web", 1),
        layerLine("team/app/web", 2),
        layerLine("team/app/web", 2),  // the same link twice counts once
        revisionLine("team/app/web", 4),
        tagLine("team/app/web", "latest", 4),
        tagLine("team/app/web", "v1.0", 4),
        indexLine("team/app/web", "latest", 4),  // not used
        layerLine("base", 2),
        layerLine("base", 3),
        layerLine("base", 77),  // no blob line: 0 bytes, no time
        revisionLine("base", 4),
        tagLine("tagsonly", "old", 4),
        layerLine("layersonly", 3),
    });
    const RegistryInventory inventory = parse(listing);

    EXPECT_EQ(inventory.container, registryContainer());
    EXPECT_EQ(inventory.volume, "registry-data");
    ASSERT_EQ(inventory.repositories.size(), 4u);
    // Largest linkedBytes first, equal sizes by name.
    const RegistryRepository& web = inventory.repositories[0];
    EXPECT_EQ(web.name, "team/app/web");
    // Blobs 1 and 2 give 1000 + 200. The repeated link to 2 adds nothing, and neither do the 7
    // bytes of manifest blob 4.
    EXPECT_EQ(web.linkedBytes, 1200);
    EXPECT_EQ(web.layers, (std::set<std::string>{digest(1), digest(2)}));
    EXPECT_EQ(web.manifests, (std::set<std::string>{digest(4)}));
    EXPECT_EQ(web.tags, (std::map<std::string, std::string>{{"latest", digest(4)}, {"v1.0", digest(4)}}));
    // The newest time among the layers wins, here blob 2's. Manifest blob 4 is later, at
    // 1800000000, but has no say.
    EXPECT_EQ(web.newestWrite, Date::since1970(1700000500.5));

    const RegistryRepository& base = inventory.repositories[1];
    EXPECT_EQ(base.name, "base");
    // 200 + 30. Blob 2 counts in full here as well as in team/app/web, so the linkedBytes of
    // several repositories can add up to more than is stored.
    EXPECT_EQ(base.linkedBytes, 230);
    EXPECT_EQ(base.newestWrite, Date::since1970(1700000500.5));
    // Digest 77 stays in the set although no blob line gives it a size.
    EXPECT_EQ(base.layers.size(), 3u);

    EXPECT_EQ(inventory.repositories[2].name, "layersonly");
    EXPECT_TRUE(inventory.repositories[2].manifests.empty());
    EXPECT_EQ(inventory.repositories[3].name, "tagsonly");
    EXPECT_EQ(inventory.repositories[3].linkedBytes, 0);
    // A tag alone is enough to create a repository, but with no layers there is no time to report,
    // even though blob 4 behind the tag has one.
    EXPECT_FALSE(inventory.repositories[3].newestWrite);
    EXPECT_TRUE(inventory.repositories[3].layers.empty());

    // Holds the five blob lines, including the unlinked blob 5. Digest 77 is only linked, so it
    // gets no entry.
    EXPECT_EQ(inventory.blobBytes.size(), 5u);
    EXPECT_EQ(inventory.blobBytes.at(digest(5)), 5000);
    // 1000 + 200 + 30 + 7 + 5000: each blob once, whether it is a layer, a manifest or linked
    // nowhere.
    EXPECT_EQ(inventory.totalBytes(), 6237);
    EXPECT_EQ(inventory.fingerprint.size(), 64u);

    // What deleting repositories frees: layers nobody else links, once each.
    struct Case {
        std::set<std::string> names;
        std::int64_t bytes;
    };
    // A layer counts only if every repository linking it is in the set. With base and layersonly,
    // blob 3 is freed (30), while blob 2 is still held by team/app/web. The last case frees 1000 +
    // 200 + 30, and the name "unknown" adds nothing.
    for (const Case& c : {Case{{}, 0},
                          Case{{"team/app/web"}, 1000},           // blob 2 is shared with base
                          Case{{"base"}, 0},                       // 2 shared, 3 with layersonly, 77 unknown
                          Case{{"team/app/web", "base"}, 1200},    // the shared blob now counts, once
                          Case{{"base", "layersonly"}, 30},
                          Case{{"team/app/web", "base", "layersonly", "tagsonly", "unknown"}, 1230}}) {
        EXPECT_EQ(inventory.exclusiveBytes(c.names), c.bytes) << ::testing::PrintToString(c.names);
    }
}

TEST(RegistryInventoryParser, RefusesTheWholeListingAtTheFirstBadLine) {
    const std::string good = layerLine("app", 1) + "\n";
    struct Case {
        std::string line;
        std::string message;
    };
    const std::string blobs = kRegistryRoot + "/blobs/sha256/";
    // The expected message tells which check refused the line. Bad fields, sizes, times or a
    // folder other than sha256 make the metadata incomplete, while a digest folder in upper case
    // or one character short is an invalid identity. The size 9223372036854775808 is one more than
    // a signed 64-bit integer can hold.
    const Case cases[] = {
        {"B 1 2", Parser::kIncompleteMetadata},
        {"B 1 2 " + blobs + "ab/" + hexDigest(1) + "/da ta", Parser::kIncompleteMetadata},  // a space in the path
        {blobLine(1, "-1", "1"), Parser::kIncompleteMetadata},
        {blobLine(1, "1e3", "1"), Parser::kIncompleteMetadata},
        {blobLine(1, "12.0", "1"), Parser::kIncompleteMetadata},
        {blobLine(1, "9223372036854775808", "1"), Parser::kIncompleteMetadata},
        {blobLine(1, "1", "nan"), Parser::kIncompleteMetadata},
        {blobLine(1, "1", "inf"), Parser::kIncompleteMetadata},
        {blobLine(1, "1", "-inf"), Parser::kIncompleteMetadata},
        {blobLine(1, "1", "1e999"), Parser::kIncompleteMetadata},
        {blobLine(1, "1", "+-1"), Parser::kIncompleteMetadata},
        {blobLine(1, "1", "twelve"), Parser::kIncompleteMetadata},
        {"B 1 2 /var/lib/registry/docker/registry/v2/blobs/sha512/ab/" + hexDigest(1) + "/data", Parser::kIncompleteMetadata},
        {"B 1 2 " + blobs + "AB/" + std::string(64, 'A') + "/data", Parser::kInvalidLayerIdentity},
        {"B 1 2 " + blobs + "ab/" + hexDigest(1).substr(1) + "/data", Parser::kInvalidLayerIdentity},
        {"garbage", Parser::kUnsupportedLayout},
        {"/var/lib/registry/docker/registry/v2/blobs/x/link:" + digest(1), Parser::kUnsupportedLayout},
        {kRegistryRoot + "/repositories/app/_layers/sha256/" + hexDigest(1) + "/link", Parser::kUnsupportedLayout},
        {kRegistryRoot + "/repositories/app/_layers/sha256/x/link:sha256:" + std::string(64, 'A'),
         Parser::kInvalidReference},
        {layerLine("app", 1) + " ", Parser::kInvalidReference},
        {layerLine("app", 1) + "\r", Parser::kInvalidReference},  // CRLF line ends
        {kRegistryRoot + "/repositories/app/layers/link:" + digest(1), Parser::kInvalidReference},
        {layerLine("App", 1), Parser::kInvalidServiceName},
        {layerLine("team/App", 1), Parser::kInvalidServiceName},
        {layerLine("-app", 1), Parser::kInvalidServiceName},
        {layerLine("team//app", 1), Parser::kInvalidServiceName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The bad line sits between two valid ones, so the error must come from it, and the good
        // lines around it don't rescue the listing.
        EXPECT_EQ(parseError(good + c.line + "\n" + good), c.message);
    }

    // Accepted: a signed size, fractional and exponent times, a tag index
    // link, a blank line.
    for (const std::string& line : {blobLine(1, "+5", "1"), blobLine(1, "5", "12.5"), blobLine(1, "5", "1e9"),
                                    blobLine(1, "0", "-3"), indexLine("app", "v1", 1), std::string()}) {
        SCOPED_TRACE(line);
        EXPECT_NO_THROW(parse(good + line + "\n"));
    }
    // The plus sign is accepted as part of the number and doesn't change the value.
    EXPECT_EQ(parse(blobLine(1, "+5", "1")).blobBytes.at(digest(1)), 5);
    // A CRLF listing's blob lines still name their digest by folder.
    EXPECT_EQ(parse(blobLine(1, "5", "1") + "\r\n").blobBytes.count(digest(1)), 1u);
}

TEST(RegistryInventoryParser, TheFingerprintDependsOnTheLinesNotTheirOrder) {
    const std::vector<std::string> lines{blobLine(1, "10", "1"), blobLine(2, "20", "2"), layerLine("app", 1),
                                         revisionLine("app", 2), tagLine("app", "latest", 2)};
    std::vector<std::string> shuffled = lines;
    std::reverse(shuffled.begin(), shuffled.end());
    const RegistryInventory inventory = parse(joinLines(lines));
    // Compares whole inventories, so neither the repositories nor the fingerprint may depend on
    // line order.
    EXPECT_EQ(parse(joinLines(shuffled)), inventory);
    // Blank lines at the start and end leave the fingerprint as it was.
    EXPECT_EQ(parse("\n\n" + joinLines(lines) + "\n").fingerprint, inventory.fingerprint);

    // Lines in byte order, joined by line feeds, without a final one.
    std::vector<std::string> sorted = lines;
    // Rebuilds the hashed text independently of the parser. std::string compares bytes as unsigned
    // values, which gives the byte order needed here.
    std::sort(sorted.begin(), sorted.end());
    std::string joined;
    for (const auto& line : sorted) joined += (joined.empty() ? "" : "\n") + line;
    EXPECT_EQ(inventory.fingerprint, Sha256::hexOf(joined));

    // Any change shows, even one the inventory itself ignores.
    auto changed = lines;
    changed.push_back(indexLine("app", "latest", 2));
    EXPECT_NE(parse(joinLines(changed)).fingerprint, inventory.fingerprint);
    changed = lines;
    // Only the time differs, 3 instead of 1; digest and size stay the same.
    changed[0] = blobLine(1, "10", "3");
    EXPECT_NE(parse(joinLines(changed)).fingerprint, inventory.fingerprint);

    // An empty listing is valid: it gives an inventory with nothing in it, which still has a
    // fingerprint.
    const RegistryInventory empty = parse("");
    EXPECT_TRUE(empty.repositories.empty());
    EXPECT_TRUE(empty.blobBytes.empty());
    EXPECT_EQ(empty.fingerprint, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(RegistryInventoryParser, SizesNearTheLimitSaturate) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    // One below the maximum, so each size parses by itself and only adding two of them would
    // overflow.
    const std::string big = std::to_string(kMax - 1);
    const RegistryInventory inventory = parse(joinLines(
        {blobLine(1, big, "1"), blobLine(2, big, "1"), blobLine(3, "5", "1"), layerLine("a", 1), layerLine("a", 2),
         layerLine("b", 3)}));
    // Repository "a" comes first as the largest. Its two layers would sum to 2 * kMax - 2, so the
    // sum stops at kMax instead of wrapping to a negative number.
    EXPECT_EQ(inventory.repositories[0].linkedBytes, kMax);
    // Adding the 5 bytes of blob 3 must not push a sum that is already at the limit past it.
    EXPECT_EQ(inventory.totalBytes(), kMax);
    EXPECT_EQ(inventory.exclusiveBytes({"a", "b"}), kMax);
}

// Every string over a small alphabet up to a length, for comparing the
// hand-written matchers with the regular expressions they stand for.
std::vector<std::string> allStrings(const std::string& alphabet, std::size_t maxLength) {
    std::vector<std::string> out{""};
    // Each pass extends only the strings of the previous length, held in [begin, end), so no
    // string appears twice. With "ab" and length 2 the result is "", a, b, aa, ab, ba, bb.
    for (std::size_t begin = 0, length = 0; length < maxLength; ++length) {
        // Fixed before the inner loop because out grows during it; testing against out.size()
        // would never end.
        const std::size_t end = out.size();
        for (std::size_t i = begin; i < end; ++i)
            for (char c : alphabet) out.push_back(out[i] + c);
        begin = end;
    }
    return out;
}

TEST(RegistryInventoryParser, TheMatchersAgreeWithTheRegularExpressions) {
    const std::regex repository(
        "^[a-z0-9]+(?:(?:[._]|__|[-]+)[a-z0-9]+)*(?:/[a-z0-9]+(?:(?:[._]|__|[-]+)[a-z0-9]+)*)*$");
    std::size_t valid = 0;
    // Seven characters up to length 6 make 137257 names, the empty one included.
    for (const std::string& name : allStrings("a0._-/A", 6)) {
        const bool expected = std::regex_search(name, repository);
        // ASSERT stops at the first disagreement, which keeps a broken matcher from printing
        // thousands of failures.
        ASSERT_EQ(Parser::validRepository(name), expected) << '"' << name << '"';
        valid += expected;
    }
    EXPECT_GT(valid, 1000u);  // the table reaches deep into the grammar
    // Length: 255 characters at most, whatever the pattern says.
    EXPECT_TRUE(Parser::validRepository(std::string(255, 'a')));
    EXPECT_FALSE(Parser::validRepository(std::string(256, 'a')));
    // Longer than the generated names, with each kind of separator in one name.
    EXPECT_TRUE(Parser::validRepository("a__b-c---d.e/f_g"));
    EXPECT_FALSE(Parser::validRepository("caf\xC3\xA9"));

    const std::regex digestPattern("^sha256:[a-f0-9]{64}$");
    // Near misses by hand: a missing or upper-case prefix, a trailing newline, and one hex digit
    // too few or too many.
    std::vector<std::string> digests{"", "sha256:", digest(1), digest(1) + "\n", digest(1) + "0", digest(1).substr(1),
                                     "SHA256:" + hexDigest(1), "sha256:" + std::string(63, 'f'),
                                     "sha256:" + std::string(65, 'f'), "sha256: " + hexDigest(1).substr(1)};
    // The fixed seed makes mt19937 yield the same sequence on each run, so a failure can be
    // repeated.
    std::mt19937 random(68);
    const std::string alphabet = "09afgAF:\n -";
    for (int i = 0; i < 2000; ++i) {
        std::string d = digest(static_cast<unsigned>(random()));
        // Replaces one character anywhere, prefix included. The alphabet mixes valid hex digits
        // with wrong ones, so some of the results are still valid digests.
        d[random() % d.size()] = alphabet[random() % alphabet.size()];
        digests.push_back(d);
    }
    for (const auto& d : digests) EXPECT_EQ(Parser::isDigest(d), std::regex_search(d, digestPattern)) << d;
}

TEST(RegistryInventory, KeepsItsStoredKeysAndDatesAsSecondsSince2001) {
    const RegistryInventory inventory =
        parse(joinLines({blobLine(1, "10", "978307260"), layerLine("app", 1), tagLine("app", "latest", 1)}));
    const std::string text = ContainerStoredJson::encode(inventory.repositories[0]);
    // Blob 1's time 978307260 is 60 seconds after the start of 2001 (978307200 in Unix time),
    // hence 60.0. Keys are in alphabetical order, and manifests stays empty because a tag line
    // doesn't add one.
    EXPECT_EQ(text, R"({"layers":[")" + digest(1) + R"("],"linkedBytes":10,"manifests":[],"name":"app",)" +
                        R"("newestWrite":60.0,"tags":{"latest":")" + digest(1) + R"("}})");
    // The whole inventory must survive encoding and decoding unchanged, its container and
    // fingerprint included.
    EXPECT_EQ(ContainerStoredJson::decode<RegistryInventory>(ContainerStoredJson::encode(inventory)), inventory);
    // Without a known time the key is left out, and a missing required key
    // rejects the whole value.
    RegistryRepository bare{"bare", {}, {}, {}, 0, std::nullopt};
    EXPECT_EQ(ContainerStoredJson::encode(bare), R"({"layers":[],"linkedBytes":0,"manifests":[],"name":"bare","tags":{}})");
    EXPECT_FALSE(ContainerStoredJson::decode<RegistryRepository>(R"({"layers":[],"manifests":[],"name":"x","tags":{}})"));
    // A number written as a string is refused, not converted.
    EXPECT_FALSE(ContainerStoredJson::decode<RegistryRepository>(
        R"({"layers":[],"linkedBytes":"10","manifests":[],"name":"x","tags":{}})"));
}

}  // namespace
}  // namespace dravik
