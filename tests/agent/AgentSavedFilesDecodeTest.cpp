/*
 * Holds the streaming JSON readers to the document reader as their reference. Each table pairs a
 * text with whether it must be accepted; the text is decoded in both ways, the results are encoded
 * again as compact JSON, and the strings are compared, with nullopt standing for a refusal. The
 * readers may therefore stop at different places, but they must agree on which texts they refuse
 * and on what they read from the rest. Many of the bad texts are a well-formed sample with one
 * piece replaced, so that a refusal points to that piece.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "core/CleanupRecord.h"
#include "core/RecordStreams.h"
#include "core/ScanSnapshot.h"
#include "core/json/JsonCoding.h"
#include "core/json/JsonStream.h"
#include "storage/CapacitySample.h"
#include "storage/StorageStoryCheckpoint.h"
#include "storage/StoryStreams.h"

namespace dravik {
namespace {

// The saved files the agent reads are decoded straight from their text; on
// every text the result must be the document decoder's: the same records,
// or a refusal.
template <class T>
std::optional<std::string> byDocument(const std::string& text) {
    try {
        // Encoding the result again gives one string to compare, so a difference in an encoded
        // field shows up without comparing the records member by member.
        return json::encodeCompact(json::encode(json::decodeText<T>(text)));
    } catch (const json::DecodeError&) {
        // Only DecodeError counts as a refusal. Another exception goes through and fails the test,
        // so a reader can't pass by breaking in some other way.
        return std::nullopt;
    }
}

// Must stay the twin of byDocument() in all but the decoding call, or a difference between the two
// strings would no longer point to the reader.
template <class T>
std::optional<std::string> byStream(const std::string& text) {
    try {
        return json::encodeCompact(json::encode(json::decodeStreamedFile<T>(text)));
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

// The same read one element at a time, as cleanup_receipts and
// cleanup_status read the receipts: what was visited before a refusal counts
// for nothing.
template <class T>
std::optional<std::string> byStreamEach(const std::string& text) {
    std::vector<T> visited;
    try {
        // The callback gets a mutable reference, so the element can be moved out instead of
        // copied.
        json::decodeStreamedFileEach<T>(text, [&](T& element) { visited.push_back(std::move(element)); });
    } catch (const json::DecodeError&) {
        // Elements collected before the error are dropped with the vector, so a file that breaks
        // off late gives the same result as one that is bad from the start.
        return std::nullopt;
    }
    // Encoded as one list, to be comparable with the readers that return the whole vector.
    return json::encodeCompact(json::encode(visited));
}

// Rows below find "1800000000.5" in this text and replace 12 characters from there. If the number
// is edited without them, find() returns npos and replace() throws std::out_of_range.
const std::string kItem =
    R"({"id":"00000003-0000-4000-8000-000000000001","displayName":"a","originalPath":"/home/u/a",)"
    R"("recoveryPath":"/t/a","size":10,"itemCount":1,"trashArrivalTime":1800000000.5,)"
    R"("fileSystemIdentity":{"deviceID":1,"fileID":2}})";

// extra goes in after the last key and so has to begin with a comma. It may repeat a key: with
// "movedBytes":null the receipt holds both 10 and null, and the refusal shows that the later value
// counts. The unknown-state row works in the same way.
std::string receipt(const std::string& extra = "", const std::string& item = kItem) {
    return R"({"id":"00000001-0000-4000-8000-000000000001","planID":"00000002-0000-4000-8000-000000000001",)"
           R"("completedAt":"2027-01-15T08:00:00Z","movedBytes":10,"movedItemCount":1,"categories":["caches"],)"
           R"("recoveryItems":[)" +
           item + R"(],"failures":[],"recoveryState":"available")" + extra + "}";
}

// Builds the same bytes on each run. 7919 leaves 10 when divided by 11, so the index goes 0, 10,
// 9, 8 and so on, backwards through the eleven characters. The text thus begins with "{" and the
// byte 0xFF, which can't be valid JSON.
std::string garbage(std::size_t bytes) {
    std::string text;
    text.reserve(bytes);
    for (std::size_t i = 0; text.size() < bytes; ++i) text += static_cast<char>("{[\"x:,1]}\\\xff"[i * 7919 % 11]);
    return text;
}

TEST(AgentSavedFilesDecode, ReceiptsReadStraightFromTheTextAsTheDocumentReaderReadsThem) {
    // Unknown keys are skipped but still have to be valid: 1e400, which is beyond a double, or a
    // lone surrogate under one refuses the whole file. Null is fine for the later keys and not for
    // a required one. 18446744073709551616 is 2^64, one more than 64 bits can hold. The 100,000
    // brackets must end in a refusal and not in an exhausted stack, and "[]x" shows that the text
    // is read past the end of the list.
    const struct {
        const char* name;
        std::string text;
        // Stated for each row and not merely taken from the document reader, so that two readers
        // wrong in the same way would still fail.
        bool accepted;
    } cases[] = {
        {"one receipt", "[" + receipt() + "]", true},
        {"every later key", "[" + receipt(R"(,"origin":"maintainMode","restoredBytes":3,"restoredItemCount":1,)"
                                         R"("restoredAt":"2027-01-16T08:00:00Z","permanentlyRemovedBytes":4,)"
                                         R"("permanentlyRemovedItemCount":1,"recoveryFailures":[],)"
                                         R"("finalRemovalRan":true,"movedLocationCount":7,)"
                                         R"("completedClock":{"bootSessionID":"b","nanoseconds":9})") + "]", true},
        {"later keys null", "[" + receipt(R"(,"origin":null,"restoredBytes":null,"movedLocationCount":null)") + "]",
         true},
        {"unknown keys of every kind", "[" + receipt(R"(,"later":{"a":[1,2.5,-3e2,true,null,"\u00e9"]})") + "]", true},
        {"a byte-order mark", "\xEF\xBB\xBF[" + receipt() + "]", true},
        {"white space around", " \n\t[" + receipt() + "]\r\n", true},
        {"empty", "[]", true},
        {"a required key null", "[" + receipt(R"(,"movedBytes":null)") + "]", false},
        {"a required key missing", R"([{"id":"00000001-0000-4000-8000-000000000001"}])", false},
        {"truncated", "[" + receipt().substr(0, 120), false},
        {"100,000 [", std::string(100'000, '['), false},
        {"invalid UTF-8", "[" + receipt(",\"x\":\"\xC3\x28\"") + "]", false},
        {"an unpaired surrogate", "[" + receipt(R"(,"x":"\ud800")") + "]", false},
        {"1e400 as the arrival time", "[" + receipt("", std::string(kItem).replace(kItem.find("1800000000.5"), 12, "1e400")) + "]",
         false},
        {"1e400 under an unknown key", "[" + receipt(R"(,"x":1e400)") + "]", false},
        {"a fraction as a count", "[" + receipt(R"(,"restoredBytes":1.5)") + "]", false},
        {"a count beyond 64 bits", "[" + receipt(R"(,"restoredBytes":18446744073709551616)") + "]", false},
        {"an unknown state", "[" + receipt(R"(,"recoveryState":"gone")") + "]", false},
        {"a date with a fraction", "[" + receipt(R"(,"restoredAt":"2027-01-16T08:00:00.5Z")") + "]", false},
        {"not a list", "{}", false},
        {"something after the list", "[]x", false},
        {"20 MB of garbage", garbage(20'000'000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Decoded once as the reference for both streaming forms, the whole list and one element
        // at a time.
        const auto document = byDocument<std::vector<CleanupRecord>>(c.text);
        EXPECT_EQ(document.has_value(), c.accepted);
        EXPECT_EQ(byStream<std::vector<CleanupRecord>>(c.text), document);
        EXPECT_EQ(byStreamEach<CleanupRecord>(c.text), document);
    }
}

TEST(AgentSavedFilesDecode, CapacityReadingsAndTheStoryAsTheDocumentReaderReadsThem) {
    // The first ":1," in this text is the available amount, which is what the 1e400 row replaces.
    const std::string sample = R"({"available":1,"capturedAt":"2026-11-01T09:30:00Z","total":2,"volumeID":"v"})";
    // Holds repeats on purpose: "logs" is listed twice, and "overviewKinds" has the key "system"
    // with 1 and then 2. The readers have to settle both alike. The folder tree is nested, so a
    // folder inside a folder is read too.
    const std::string map =
        R"({"id":"map:a","capturedAt":"2026-11-01T09:30:00Z","volumeID":"v","source":"diskMap",)"
        R"("storage":{"total":10,"available":5},"includedCategories":["logs","caches","logs"],)"
        R"("domains":[{"domain":"media","bytes":3},{"domain":"documents","bytes":1}],"accessLevel":"full",)"
        R"("overviewKinds":{"system":1,"system":2},"foldersSaved":true,)"
        R"("folders":{"id":"u","name":"/","path":"/","bytes":4,"children":[{"id":"c","name":"c","path":"/c","bytes":1,"children":[]}]}})";
    // The rows with "[]" as samples test the story alone. In the UTF-8 row, 0xFF can't occur in
    // UTF-8 at all, and 0xC0 0xAF is an overlong form of "/", which a lenient decoder might let
    // through.
    const struct {
        const char* name;
        std::string samples;
        std::string story;
        bool accepted;
    } cases[] = {
        {"well formed", "[" + sample + "]", "[" + map + "]", true},
        {"truncated", "[" + sample.substr(0, 30), "[" + map.substr(0, 200), false},
        {"1e400", "[" + std::string(sample).replace(sample.find(":1,"), 3, ":1e400,") + "]",
         "[" + std::string(map).replace(map.find("\"bytes\":3"), 9, "\"bytes\":1e400") + "]", false},
        {"a negative folder", "[]", "[" + std::string(map).replace(map.find("\"bytes\":4"), 9, "\"bytes\":-4") + "]",
         false},
        {"an unknown source", "[]", "[" + std::string(map).replace(map.find("diskMap"), 7, "elsewhere") + "]", false},
        {"100,000 [", std::string(100'000, '['), std::string(100'000, '['), false},
        {"invalid UTF-8", "[" + std::string(sample).replace(sample.find("\"v\""), 3, "\"\xFF\"") + "]",
         "[" + std::string(map).replace(map.find("map:a"), 5, "\xC0\xAF") + "]", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // For the samples, agreement is all that is checked; accepted speaks of the story, since
        // "[]" is a good list of samples even in a row marked false.
        const auto samples = byDocument<std::vector<CapacitySample>>(c.samples);
        EXPECT_EQ(byStream<std::vector<CapacitySample>>(c.samples), samples);
        const auto story = byDocument<std::vector<StorageStoryCheckpoint>>(c.story);
        EXPECT_EQ(story.has_value(), c.accepted);
        EXPECT_EQ(byStream<std::vector<StorageStoryCheckpoint>>(c.story), story);
    }
}

TEST(AgentSavedFilesDecode, ASavedScanAsTheDocumentReaderReadsIt) {
    // Rows edit this by searching for a piece and replacing a counted number of characters, such
    // as 13 for "impact":"i", with its comma. A change here has to be carried over to those
    // counts. The accented value makes sure that text outside ASCII is read alike.
    const std::string candidate =
        R"({"id":"00000004-0000-4000-8000-000000000001","category":"caches","displayName":"a",)"
        R"("redactedPath":"~/a","path":"/home/u/a","size":10,"itemCount":2,"modifiedAt":"2027-01-15T08:00:00Z",)"
        R"("safety":"Review first","recovery":"macOS Trash","reason":"r","impact":"i",)"
        R"("evidence":[{"label":"Used by","value":"été"}],"state":"available",)"
        R"("fileSystemIdentity":{"deviceID":1,"fileID":2}})";
    // Replaces the candidate's closing brace with a selection and two braces, one closing the
    // selection and one the candidate.
    const std::string folder = std::string(candidate).replace(
        candidate.size() - 1, 1, R"(,"selection":{"rule":"old-build-copies","keptCrates":3}})");
    // The candidates are pasted between the brackets as they are, so an empty string gives an
    // empty list and several need their own commas. extra follows the last key and must begin with
    // a comma.
    const auto scan = [](const std::string& candidates, const std::string& extra = "") {
        return R"({"id":"00000005-0000-4000-8000-000000000001","startedAt":"2027-01-15T07:00:00Z",)"
               R"("completedAt":"2027-01-15T08:00:00Z","status":"ready","storage":{"total":10,"available":5},)"
               R"("candidates":[)" +
               candidates +
               R"(],"issues":[{"id":"00000006-0000-4000-8000-000000000001","kind":"permissionDenied",)"
               R"("title":"t","detail":"d"}],"scannedCategoryCount":4,"skippedCategories":["logs"])" +
               extra + "}";
    };
    // An unknown word for a rule, a safety or an issue kind refuses the whole scan, not just the
    // entry that has it. Each row edits a std::string copy, because replace() works in place and
    // the samples are const. In the UTF-8 row, 0xC3 announces a two-byte character and 0x28 can't
    // be its second byte.
    const struct {
        const char* name;
        std::string text;
        bool accepted;
    } cases[] = {
        {"a candidate and a build folder's old copies", scan(candidate + "," + folder), true},
        {"the volume named, optionals null",
         scan(std::string(candidate).replace(candidate.find(R"("2027)"), 22, "null"),
              R"(,"volumeID":"v","volumeName":"n","volumeRootPath":null)"),
         true},
        {"no candidates", scan(""), true},
        {"a required key of a candidate missing",
         scan(std::string(candidate).replace(candidate.find(R"("impact":"i",)"), 13, "")), false},
        {"a selection of an unknown rule",
         scan(std::string(folder).replace(folder.find("old-build-copies"), 16, "everything")), false},
        {"an unknown safety", scan(std::string(candidate).replace(candidate.find("Review first"), 12, "Maybe")), false},
        {"an unknown issue kind", std::string(scan(candidate)).replace(scan(candidate).find("permissionDenied"), 16,
                                                                      "lost"),
         false},
        {"1e400 as a size", scan(std::string(candidate).replace(candidate.find(R"("size":10)"), 9, R"("size":1e400)")),
         false},
        {"truncated", scan(candidate).substr(0, 300), false},
        {"100,000 [", std::string(100'000, '['), false},
        {"invalid UTF-8", scan(std::string(candidate).replace(candidate.find(R"("a")"), 3, "\"\xC3\x28\"")), false},
        {"20 MB of garbage", garbage(20'000'000), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A saved scan is one object and not a list, so there is no element-by-element reading to
        // compare.
        const auto document = byDocument<ScanSnapshot>(c.text);
        EXPECT_EQ(document.has_value(), c.accepted);
        EXPECT_EQ(byStream<ScanSnapshot>(c.text), document);
    }
}

}  // namespace
}  // namespace dravik
