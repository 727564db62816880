// Property lists from a second writer (Python's plistlib) in both forms,
// our own XML read back, and input that must be refused.
#include <gtest/gtest.h>

#include <string>

#include "MissingTool.h"
#include "OutsidePrograms.h"
#include "TempTree.h"
#include "platform/Plist.h"

namespace dravik {

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PlistValue and outside the unnamed one. Failed comparisons then print XML.
void PrintTo(const PlistValue& value, std::ostream* out) { *out << value.xml(); }

namespace {

// Every value type, nested, as the tests expect to read it.
PlistValue everyType() {
    // The count is 2^53 + 1, which a double would round to 9007199254740992, so a reader that
    // passes integers through floating point is caught. The ratio 0.25 is exact in binary and can
    // be compared for equality. The blob holds a zero byte and so needs its length given.
    return PlistValue::Dictionary{
        {"yes", true},
        {"no", false},
        {"count", std::int64_t{9'007'199'254'740'993}},
        {"negative", std::int64_t{-42}},
        {"ratio", 0.25},
        {"made", Date::since1970(1'700'000'000)},
        {"blob", PlistValue::Data{std::string("\0\1\2\xff", 4)}},
        {"name", "Untitled – ü"},
        {"empty", PlistValue::Array{}},
        {"Partitions", PlistValue::Array{PlistValue::Dictionary{{"DeviceIdentifier", "disk4s1"}}, "x", std::int64_t{1}}},
    };
}

// These values must match everyType() one for one; 1'700'000'000 seconds after 1970 is 2023-11-14
// 22:13:20 UTC. The raw string hands the backslash escapes to Python unchanged. A change here
// needs the same change there.
const char* const kPython = R"(
import datetime, plistlib, sys
value = {
    "yes": True, "no": False, "count": 9007199254740993, "negative": -42, "ratio": 0.25,
    "made": datetime.datetime(2023, 11, 14, 22, 13, 20), "blob": b"\0\1\2\xff", "name": "Untitled \u2013 \u00fc",
    "empty": [], "Partitions": [{"DeviceIdentifier": "disk4s1"}, "x", 1],
}
form = plistlib.FMT_BINARY if sys.argv[1] == "binary" else plistlib.FMT_XML
sys.stdout.buffer.write(plistlib.dumps(value, fmt=form))
)";

TEST(PlistValue, ReadsBothFormsOfAnotherWriter) {
    const std::string python = test::findOnPath("python3");
    if (python.empty()) DRAVIK_SKIP_MISSING_TOOL() << "python3 is not installed (scripts/setup.sh installs it)";
    for (const char* form : {"binary", "xml"}) {
        SCOPED_TRACE(form);
        // With -c, Python puts the first argument after the script into sys.argv[1], which is how
        // the form reaches it.
        const auto written = test::runCommand({python, "-c", kPython, form});
        ASSERT_EQ(written.exitCode, 0);
        EXPECT_EQ(PlistValue::parse(written.output), everyType());
    }
}

// Integers above INT64_MAX have the bits of negative ones; they must not be
// read as such.
TEST(PlistValue, IntegersAboveTheSignedRangeHaveNoValue) {
    const std::string python = test::findOnPath("python3");
    if (python.empty()) DRAVIK_SKIP_MISSING_TOOL() << "python3 is not installed (scripts/setup.sh installs it)";
    // Each large value is paired with the negative one that has the same 64 bits: 2^64 - 1 with
    // -1, and 2^63 with -2^63. A reader that merely reinterprets the bits would return the same
    // number for both of a pair.
    const char* script = R"(
import plistlib, sys
value = {"above": 2**64 - 1, "justAbove": 2**63, "minusOne": -1, "lowest": -2**63}
form = plistlib.FMT_BINARY if sys.argv[1] == "binary" else plistlib.FMT_XML
sys.stdout.buffer.write(plistlib.dumps(value, fmt=form))
)";
    for (const char* form : {"binary", "xml"}) {
        SCOPED_TRACE(form);
        const auto written = test::runCommand({python, "-c", script, form});
        ASSERT_EQ(written.exitCode, 0);
        const auto read = PlistValue::parse(written.output);
        ASSERT_TRUE(read);
        // The value keeps its integer type although integer() has nothing to return, so callers
        // can't take the type as a promise of a number.
        EXPECT_EQ(read->find("above")->type(), PlistValue::Type::integer);
        EXPECT_EQ(read->find("above")->integer(), std::nullopt);
        EXPECT_EQ(read->find("justAbove")->integer(), std::nullopt);
        EXPECT_EQ(read->find("minusOne")->integer(), -1);
        EXPECT_EQ(read->find("lowest")->integer(), INT64_MIN);
    }
}

TEST(PlistValue, ItsOwnXmlReadsBackTheSame) {
    const PlistValue value = everyType();
    EXPECT_EQ(PlistValue::parse(value.xml()), value);
    const PlistValue read = *PlistValue::parse(value.xml());
    EXPECT_EQ(read.find("count")->integer(), 9'007'199'254'740'993);
    EXPECT_EQ(read.find("name")->real(), std::nullopt);  // typed access answers only for its type
    EXPECT_EQ(read.find("missing"), nullptr);
    EXPECT_EQ(read.find("Partitions")->find("x"), nullptr);  // an array has no keys
    // The root need not be a dictionary; a bare integer makes the round trip too.
    EXPECT_EQ(PlistValue::parse(PlistValue(std::int64_t{7}).xml()), PlistValue(std::int64_t{7}));
}

TEST(PlistValue, RefusesWhatIsNoPropertyListOrTooMuchOfOne) {
    const std::string xml = everyType().xml();
    // Builds the given number of arrays inside one another. The plist element does not count as a
    // level: kMaxDepth arrays are accepted and one more is refused.
    auto nested = [](int depth) {
        std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><plist version=\"1.0\">";
        for (int i = 0; i < depth; ++i) text += "<array>";
        for (int i = 0; i < depth; ++i) text += "</array>";
        return text + "</plist>";
    };
    EXPECT_TRUE(PlistValue::parse(nested(PlistValue::kMaxDepth)));
    struct Row {
        const char* name;
        std::string bytes;
    };
    // The binary row stops three bytes after its header, before any trailer. Ten thousand levels
    // must end in a refusal, not in an exhausted stack. The last row is valid XML padded to
    // kMaxBytes + 1, so its size alone can be the reason to refuse it; the check after the loop
    // pads to exactly kMaxBytes.
    const std::vector<Row> rows{
        {"Empty", ""},
        {"Garbage", "Could not find disk: disk9\n"},
        {"Truncated", xml.substr(0, xml.size() / 2)},
        {"TruncatedBinary", std::string("bplist00\xd1\x01\x02", 11)},
        {"OneLevelTooDeep", nested(PlistValue::kMaxDepth + 1)},
        {"TenThousandLevels", nested(10'000)},
        {"OverTheSizeLimit", xml + std::string(PlistValue::kMaxBytes - xml.size() + 1, ' ')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PlistValue::parse(row.bytes), std::nullopt);
    }
    // Just under the limit, trailing white space and all, it still reads.
    EXPECT_TRUE(PlistValue::parse(xml + std::string(PlistValue::kMaxBytes - xml.size(), ' ')));
}

}  // namespace
}  // namespace dravik
