/*
 * Tests the streaming JSON writer and reader through one small record, Sample, whose encodeStream
 * and decodeStream overloads name the same keys. sample() supplies the base value; the tests
 * encode it, alter the value or the text, and decode again. Most fault cases are cut out of
 * freshly encoded text, so they depend on the exact compact form that the first test pins down.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/JsonStream.h"

namespace dravik {
namespace {

enum class Tint { red, blue };

}  // namespace

namespace json {
// EnumTraits has to be specialized in a namespace that encloses it, so the unnamed namespace is
// closed here and opened again afterwards.
template <>
struct EnumTraits<Tint> {
    static constexpr std::array cases{std::pair{Tint::red, std::string_view("red")},
                                      std::pair{Tint::blue, std::string_view("blue")}};
};
}  // namespace json

namespace {

struct Inner {
    std::int64_t size = 0;
    bool operator==(const Inner&) const = default;
};

// A record with every kind of field, its keys deliberately out of
// alphabetical order.
struct Sample {
    std::string zeta;
    std::uint64_t id = 0;
    std::optional<int> middle;
    Date at;
    std::vector<Inner> items;
    std::optional<Tint> tint;
    std::optional<std::map<std::string, std::int64_t>> table;
    bool flag = false;
    bool operator==(const Sample&) const = default;
};

void encodeStream(json::StreamWriter& out, const Inner& v) {
    out.beginObject();
    out.put("size", v.size);
    out.endObject();
}

// The field is handed over by reference and filled by read, so read comes last in the chain.
void decodeStream(json::StreamReader& in, Inner& v) { json::StreamFields().required("size", v.size).read(in); }

// The order of the put calls is the order of the keys in the text. An absent optional writes
// nothing at all, so with middle unset "id" is followed directly by "at".
void encodeStream(json::StreamWriter& out, const Sample& v) {
    out.beginObject();
    out.put("zeta", v.zeta)
        .put("id", v.id)
        .put("middle", v.middle)
        .put("at", v.at)
        .put("items", v.items)
        .put("tint", v.tint)
        .put("table", v.table)
        .put("flag", v.flag);
    out.endObject();
}

// The order of this list does not bind the input: a text with "items" ahead of "id" reads as well.
// A required key fails when it is missing or null, while an optional one is left empty in both
// cases.
void decodeStream(json::StreamReader& in, Sample& v) {
    json::StreamFields()
        .required("zeta", v.zeta)
        .required("id", v.id)
        .optional("middle", v.middle)
        .required("at", v.at)
        .required("items", v.items)
        .optional("tint", v.tint)
        .optional("table", v.table)
        .required("flag", v.flag)
        .read(in);
}

Sample sample() {
    Sample s;
    // The space after \x01 is needed: a hex escape takes in every hex digit that follows, and the
    // c of "caf" is one.
    s.zeta = "a \"quoted\"\\ line\n\x01 caf\xC3\xA9";
    // 2^64 - 1 fits neither a signed 64-bit integer nor a double exactly, so a detour through
    // either type would show up as a changed digit.
    s.id = std::numeric_limits<std::uint64_t>::max();
    s.at = Date::since1970(1'700'000'000);
    s.items = {Inner{-5}, Inner{std::numeric_limits<std::int64_t>::min()}};
    s.flag = true;
    return s;
}

TEST(JsonStream, WritesCompactKeysInFieldOrderAndLeavesOutAbsentOptionals) {
    EXPECT_EQ(json::encodeStreamed(sample()),
              R"({"zeta":"a \"quoted\"\\ line\n\u0001 café","id":18446744073709551615,"at":"2023-11-14T22:13:20Z",)"
              R"("items":[{"size":-5},{"size":-9223372036854775808}],"flag":true})");

    Sample full = sample();
    // Zero is a present value and must be written, unlike an empty optional.
    full.middle = 0;
    full.tint = Tint::blue;
    // std::map orders its keys, so "/a" is expected first although "/b" is given first.
    full.table = std::map<std::string, std::int64_t>{{"/b", 2}, {"/a", 1}};
    const std::string text = json::encodeStreamed(full);
    EXPECT_NE(text.find(R"("middle":0,"at")"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("tint":"blue","table":{"/a":1,"/b":2},"flag")"), std::string::npos) << text;
    EXPECT_EQ(json::decodeStreamed<Sample>(text), full);
    // The document reader reads the same text to the same values.
    const Json document = json::parse(text);
    EXPECT_EQ(document["zeta"].get<std::string>(), full.zeta);
    EXPECT_EQ(document["id"].get<std::uint64_t>(), full.id);
}

TEST(JsonStream, ReplacesInvalidUTF8WhenWriting) {
    Sample s = sample();
    // \xFF can start no UTF-8 sequence, and \xC3 announces a second byte but a space follows. Each
    // of the two becomes its own U+FFFD, which is EF BF BD in UTF-8.
    s.zeta = "bad \xFF\xC3 end";
    const std::string text = json::encodeStreamed(s);
    EXPECT_EQ(json::decodeStreamed<Sample>(text).zeta, "bad \xEF\xBF\xBD\xEF\xBF\xBD end");
}

TEST(JsonStream, ReadsEscapesUnknownKeysAndNullsLikeTheDocumentReader) {
    const std::string text =
        R"( { "unknown" : {"deep": [1, 2.5e-3, true, null, "x", {"y": []}]}, "zeta": "\u00e9\ud83d\ude00\/\t",)"
        R"( "id": 7, "middle": null, "at": "2023-11-14T22:13:20Z", "items": [], "flag": false, "tint": null } )";
    const Sample s = json::decodeStreamed<Sample>(text);
    EXPECT_EQ(s.zeta, "\xC3\xA9\xF0\x9F\x98\x80/\t");
    EXPECT_EQ(s.id, 7u);
    EXPECT_FALSE(s.middle);
    EXPECT_FALSE(s.tint);
    EXPECT_TRUE(s.items.empty());
}

// Every fault fails the whole value with a DecodeError naming where it sat.
TEST(JsonStream, EveryFaultFailsTheWholeValueWithItsKeyPath) {
    const std::string good = json::encodeStreamed(sample());
    // Changes the first match of from in the good text. A from that does not occur fails the test,
    // since the case would otherwise decode undamaged text; EXPECT is used because ASSERT cannot
    // return from a lambda that yields a value.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string text;
        const char* keyPath;  // "" when the text is no JSON at all
    };
    // "object for an array" gets an extra closing brace so that it stays balanced: flag then ends
    // up inside the items object, and the fault is one of type and not of syntax.
    const Case cases[] = {
        {"missing required key", replaced(R"("flag":true)", R"("other":true)"), "flag"},
        {"null required key", replaced(R"("flag":true)", R"("flag":null)"), "flag"},
        {"fraction for an integer", replaced(R"({"size":-5})", R"({"size":-5.0})"), "items[0].size"},
        {"exponent for an integer", replaced(R"({"size":-5})", R"({"size":1e3})"), "items[0].size"},
        {"beyond 64 bits", replaced("18446744073709551615", "18446744073709551616"), "id"},
        {"below int64", replaced("-9223372036854775808", "-9223372036854775809"), "items[1].size"},
        {"negative for unsigned", replaced("18446744073709551615", "-1"), "id"},
        {"text for a number", replaced("18446744073709551615", "\"1\""), "id"},
        {"fractional date", replaced("2023-11-14T22:13:20Z", "2023-11-14T22:13:20.5Z"), "at"},
        {"date without zone", replaced("2023-11-14T22:13:20Z", "2023-11-14T22:13:20"), "at"},
        {"unknown enum value", replaced(R"("flag")", R"("tint":"Blue","flag")"), "tint"},
        {"object for an array", replaced(R"("items":[)", R"("items":{"a":[)") + "}", ""},
        {"truncated", good.substr(0, good.size() / 2), ""},
        {"trailing text", good + " x", ""},
        {"empty", "", ""},
        {"invalid UTF-8", replaced("caf\xC3\xA9", "caf\xC3("), ""},
        {"lone surrogate", replaced("caf\xC3\xA9", "\\ud83d"), ""},
        {"raw control character", replaced("\\n", "\n"), ""},
        {"single quotes", "{'zeta':1}", ""},
        {"leading zero", replaced(R"({"size":-5})", R"({"size":05})"), ""},
    };
    for (const auto& c : cases) {
        try {
            (void)json::decodeStreamed<Sample>(c.text);
            // This does not leave the loop, so the remaining cases still run. An exception of
            // another type is not caught here and fails the test.
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const json::DecodeError& e) {
            // With an empty keyPath only the DecodeError itself counts, and its path is not
            // compared.
            if (*c.keyPath) {
                EXPECT_EQ(e.path(), c.keyPath) << c.name << ": " << e.what();
            }
        }
    }
}

TEST(JsonStream, HandsLargeOutputOverInPiecesAndNotesOuterValues) {
    Sample big = sample();
    // Each item is 18 characters, {"size":123456789}, plus a comma, so the items come to about
    // 95,000 bytes. Against the 4096 given to the writer that is some 23 pieces, well above the
    // bound of 10.
    big.items.assign(5000, Inner{123456789});
    std::string whole = json::encodeStreamed(big);
    std::string buffer;
    std::string pieces;
    int drained = 0;
    json::StreamWriter out(buffer, [&](std::string_view piece) {
        ++drained;
        pieces += piece;
    }, 4096);
    out.write(big);
    // Hands over what is still in the buffer; without it the end of the text would be lacking from
    // pieces.
    out.flush();
    EXPECT_GT(drained, 10);
    EXPECT_EQ(pieces, whole);

    json::StreamReader in(R"({"zeta" : "z", "items":[ {"size":1} ] ,"id":1,"at":"2023-11-14T22:13:20Z","flag":true})");
    // Has to be switched on before read. The noted value is the raw text with its inner spacing,
    // but without the spaces around it.
    in.setNotesOuterValues(true);
    Sample s;
    in.read(s);
    EXPECT_EQ(in.outerValue("items"), R"([ {"size":1} ])");
    EXPECT_EQ(in.outerValue("zeta"), R"("z")");
    EXPECT_FALSE(in.outerValue("size")) << "inner keys are not noted";
}

TEST(JsonStream, RefusesNestingBeyondTheDepthLimit) {
    // All required keys are present and the brackets balance, so the depth under the unknown key
    // "x" is the only reason to fail. A skipped value must keep to the limit too.
    std::string deep = R"({"zeta":"z","id":1,"at":"2023-11-14T22:13:20Z","items":[],"flag":true,"x":)";
    deep += std::string(100000, '[') + std::string(100000, ']') + "}";
    EXPECT_THROW(json::decodeStreamed<Sample>(deep), json::DecodeError);
}

}  // namespace
}  // namespace dravik
