/*
 * Checks that JSON text is decoded strictly, that the encoders give stable text, and that the date
 * format can be switched for a scope. Fault cases either edit one spot of a receipts fixture or
 * supply a whole text, and each runs through both the document decoder and the stream decoder.
 * Both must throw a DecodeError, and where the case names a key path, both must report that path.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>

#include "Fixtures.h"
#include "core/CleanupRecord.h"
#include "core/RecordStreams.h"
#include "core/json/JsonCoding.h"
#include "core/json/JsonStream.h"

namespace dravik {
namespace {

// Replaces the first occurrence. A text that is not found is reported, since the case would
// otherwise decode the good fixture unchanged; the second test is needed because EXPECT does not
// stop the function and replacing at npos would throw.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Every fault fails the whole file with a DecodeError naming where it sat
// (nothing for text that is not JSON at all), and never crashes. The stream
// decoder of the receipts refuses the same texts, naming the same key; it
// names where it stopped in text that is not JSON.
TEST(StrictDecoding, EveryFaultFailsTheWholeRecordWithItsKeyPath) {
    const std::string good = test::fixture("receipts-full.json");
    // The unedited fixture must decode, or the faults below would prove nothing.
    ASSERT_NO_THROW(json::decodeText<std::vector<CleanupRecord>>(good));
    // The records of both decoders are compared through their encoded text.
    EXPECT_EQ(json::encodeTessik(json::decodeStreamedFile<std::vector<CleanupRecord>>(good)),
              json::encodeTessik(json::decodeText<std::vector<CleanupRecord>>(good)));
    // Deep enough to exhaust the stack of a parser that recurses without a limit.
    const std::string nested(100000, '[');
    struct Case {
        const char* name;
        std::string text;
        const char* keyPath;
    };
    // Numbers are tried just past their limits: 18446744073709551616 is 2^64, one above the
    // largest unsigned value, and 9223372036854775808 is 2^63, one above the largest signed one.
    const Case cases[] = {
        {"missing required key", replaced(good, R"("planID": "0D15C0DE-0000-4000-8000-0000000000BB",)", ""),
         "[0].planID"},
        {"null required key", replaced(good, R"("movedBytes": 1536000000)", R"("movedBytes": null)"), "[0].movedBytes"},
        {"1.5 for an integer", replaced(good, R"("movedItemCount": 12)", R"("movedItemCount": 1.5)"),
         "[0].movedItemCount"},
        {"\"1\" for an integer", replaced(good, R"("restoredItemCount": 2)", R"("restoredItemCount": "1")"),
         "[0].restoredItemCount"},
        {"-1 for an unsigned", replaced(good, R"("deviceID": 64769)", R"("deviceID": -1)"),
         "[0].recoveryItems[0].fileSystemIdentity.deviceID"},
        {"beyond 64 bits unsigned",
         replaced(good, R"("nanoseconds": 18446744073709551615)", R"("nanoseconds": 18446744073709551616)"),
         "[0].completedClock.nanoseconds"},
        {"beyond 63 bits signed", replaced(good, R"("movedBytes": 1536000000)", R"("movedBytes": 9223372036854775808)"),
         "[0].movedBytes"},
        {"text for a boolean", replaced(good, R"("finalRemovalRan": true)", R"("finalRemovalRan": "true")"),
         "[0].finalRemovalRan"},
        {"text for a double",
         replaced(good, R"("trashArrivalTime": 1797333635.123456)", R"("trashArrivalTime": "1797333635")"),
         "[0].recoveryItems[0].trashArrivalTime"},
        {"unknown enumeration value", replaced(good, R"("recoveryState": "partial")", R"("recoveryState": "Partial")"),
         "[0].recoveryState"},
        {"unknown category", replaced(good, R"("developer")", R"("music")"), "[0].categories[1]"},
        {"date with a fraction", replaced(good, R"("2026-12-15T11:20:35Z")", R"("2026-12-15T11:20:35.5Z")"),
         "[0].completedAt"},
        {"date as a number", replaced(good, R"("2026-12-15T11:20:35Z")", "1797333635"), "[0].completedAt"},
        {"broken UUID", replaced(good, "0D15C0DE-0000-4000-8000-0000000000AA", "0D15C0DE-0000-4000-8000-0000000000A"),
         "[0].id"},
        {"truncated text", good.substr(0, good.size() / 2), ""},
        {"invalid UTF-8", replaced(good, "Locked cache", "Locked \xC3\x28 cache"), ""},
        {"lone surrogate escape", replaced(good, "Locked cache", R"(Locked \ud800 cache)"), ""},
        {"100,000 nested [", nested + std::string(100000, ']'), ""},
        {"100,000 nested [ left open", nested, ""},
        {"1e400 for an integer", replaced(good, R"("movedBytes": 1536000000)", R"("movedBytes": 1e400)"), ""},
        {"1e400 for a double", replaced(good, "1797333635.123456", "1e400"), ""},
        {"empty text", "", ""},
        {"null for the file", "null", ""},
        {"a receipt that is not an object", "[1]", "[0]"},
    };
    // Failures are recorded without leaving the loop, so one run shows all the cases that go
    // wrong.
    for (const auto& c : cases) {
        try {
            json::decodeText<std::vector<CleanupRecord>>(c.text);
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const json::DecodeError& e) {
            // An empty expected path means that the error must name no key.
            EXPECT_EQ(e.path(), c.keyPath) << c.name << ": " << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": not a DecodeError: " << e.what();
        }
        try {
            json::decodeStreamedFile<std::vector<CleanupRecord>>(c.text);
            ADD_FAILURE() << c.name << ": decoded by the stream decoder";
        } catch (const json::DecodeError& e) {
            // With an empty expected path the stream decoder may report any position; throwing a
            // DecodeError is enough.
            if (*c.keyPath) {
                EXPECT_EQ(e.path(), c.keyPath) << c.name << ": " << e.what();
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.name << ": not a DecodeError from the stream decoder: " << e.what();
        }
    }
}

TEST(StrictDecoding, IntegersAcceptTheirWholeRangeAndDatesAcceptOffsets) {
    EXPECT_EQ(json::decodeText<std::int64_t>("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(json::decodeText<std::int64_t>("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(json::decodeText<std::uint64_t>("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    // A whole number is accepted where a double is wanted, though the reverse, 1.5 for an integer,
    // is refused above.
    EXPECT_EQ(json::decodeText<double>("12"), 12.0);
    // One above the largest 32-bit value: the number must be refused, not cut down to fit.
    EXPECT_THROW(json::decodeText<std::int32_t>("2147483648"), json::DecodeError);
    // 12:20:35 at one hour ahead of UTC is the moment 11:20:35Z.
    EXPECT_EQ(json::decodeText<Date>(R"("2026-12-15T12:20:35+01:00")"), *Date::parseISO8601("2026-12-15T11:20:35Z"));
}

TEST(StrictDecoding, ErrorsAboutTextValuesNeverThrowAnythingElse) {
    // A value built in memory (not parsed) may hold invalid UTF-8; the error
    // message must still be made, and stay short.
    const std::string hostile = "\xFF\xFE" + std::string(10000, 'x');
    try {
        Uuid u;
        json::decode(Json(hostile), u);
        ADD_FAILURE() << "decoded";
    } catch (const json::DecodeError& e) {
        // The value is 10,002 bytes long, so the message can quote no more than a small part of
        // it.
        EXPECT_LT(std::string(e.what()).size(), 200u);
    }
    CleanupOrigin origin;
    EXPECT_THROW(json::decode(Json(hostile), origin), json::DecodeError);
}

TEST(Encoders, TessikSortsAndIndentsCompactHasNoWhitespace) {
    // The identifier is given in lower case and written in upper case. Both layouts sort their
    // keys, so the order of the fields here does not show in the text.
    CleanupFailure f{*Uuid::parse("0d15c0de-0000-4000-8000-0000000000f1"), "Name", "Why."};
    EXPECT_EQ(json::encodeTessik(f),
              "{\n  \"displayName\": \"Name\",\n  \"id\": \"0D15C0DE-0000-4000-8000-0000000000F1\",\n  \"reason\": \"Why.\"\n}");
    EXPECT_EQ(json::encodeCompact(f), R"({"displayName":"Name","id":"0D15C0DE-0000-4000-8000-0000000000F1","reason":"Why."})");
}

TEST(Encoders, InvalidUTF8IsReplacedNeverThrown) {
    // C3 starts a two-byte character but a space follows, and FF never occurs in UTF-8. The
    // escaped middle dot is valid and must come through unchanged.
    CleanupFailure f{Uuid(), "caf\xC3 \xFF", "ok \u00B7 fine"};
    std::string tessik, compact;
    ASSERT_NO_THROW(tessik = json::encodeTessik(f));
    ASSERT_NO_THROW(compact = json::encodeCompact(f));
    auto back = json::decodeText<CleanupFailure>(compact);
    // Each broken byte becomes one replacement character, and the space after C3 survives.
    EXPECT_EQ(back.displayName, "caf\uFFFD \uFFFD");
    EXPECT_EQ(back.reason, "ok \u00B7 fine");
    EXPECT_EQ(json::decodeText<CleanupFailure>(tessik), back);
}

TEST(DateStrategy, SecondsSince2001KeepFractionsAndTheScopeIsPerThread) {
    CleanupRecord r;
    // A fraction of a second that must survive encoding and decoding as a number; the ISO 8601
    // decoding tested above refuses fractions.
    r.completedAt = Date::sinceReferenceDate(123.456);
    r.restoredAt = Date::distantPast();
    // Declared outside the scope so that the encoded form can still be examined after the strategy
    // has been reset.
    Json j;
    {
        // Applies to the encoding and decoding on this thread until the block ends.
        json::DateStrategyScope seconds(json::DateStrategy::secondsSinceReferenceDate);
        j = json::encode(r);
        // Another thread keeps the default strategy.
        std::thread([] { EXPECT_EQ(json::currentDateStrategy(), json::DateStrategy::iso8601); }).join();
        CleanupRecord back;
        json::decode(j, back);
        EXPECT_EQ(back.completedAt, r.completedAt);
        EXPECT_EQ(back.restoredAt, Date::distantPast());
        // While seconds are in force, a date written as text is refused, just as a number is
        // refused under ISO 8601.
        EXPECT_THROW(json::decode(Json("2026-12-15T11:20:35Z"), back.completedAt), json::DecodeError);
    }
    EXPECT_EQ(j["completedAt"], 123.456);
    // The end of the scope brought the default strategy back.
    EXPECT_EQ(json::currentDateStrategy(), json::DateStrategy::iso8601);
}

}  // namespace
}  // namespace dravik
