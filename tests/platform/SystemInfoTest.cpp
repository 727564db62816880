/*
 * Checks small platform helpers: facts about the running system and process, UUID text and Base64
 * text. Parsers are tested both ways, with text that must round-trip and malformed text that must
 * give no value.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Base64.h"
#include "platform/Date.h"
#include "platform/SystemInfo.h"
#include "platform/Uuid.h"

namespace dravik {
namespace {

TEST(SystemInfo, BootSessionAndProcessStart) {
    auto boot = bootSessionID();
    ASSERT_TRUE(boot);
    EXPECT_TRUE(Uuid::parse(*boot)) << *boot;
    EXPECT_EQ(bootSessionID(), boot);
    auto started = processStartTimeSince1970();
    ASSERT_TRUE(started);
    const double now = Date::now().timeIntervalSince1970();
    // One second of slack allows for rounding between the two clock readings.
    EXPECT_LE(*started, now + 1);
    EXPECT_GT(*started, now - 3600);
    EXPECT_GE(availableProcessorCount(), 1u);
}

TEST(Uuid, CanonicalUpperCaseTextAndStrictParsing) {
    auto u = Uuid::parse("0d15c0de-f1a1-4e00-8000-000000000001");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->string(), "0D15C0DE-F1A1-4E00-8000-000000000001");
    // The moved dash, the G and the braces all keep the length at 36, so a length check alone
    // would not refuse them.
    for (const char* bad : {"", "0D15C0DE-F1A1-4E00-8000-00000000000", "0D15C0DEF-1A1-4E00-8000-000000000001",
                            "0D15C0DE-F1A1-4E00-8000-00000000000G", "{0D15C0DE-F1A1-4E00-8000-0000000000}"})
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    Uuid r = Uuid::random();
    EXPECT_NE(r, Uuid::random());
    EXPECT_EQ(r.string()[14], '4');  // version 4
    EXPECT_EQ(Uuid::parse(r.string()), r);
}

TEST(Base64, RoundTripsBytesAndRefusesOtherText) {
    // The explicit length 3 keeps the leading zero byte. Bytes 00 FF FE split into 0, 15, 63 and
    // 62, giving "AP/+" and so both non-alphanumeric symbols.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\0\xFF\xFE", 3), "AP/+"}};
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64Encode(bytes), text);
        EXPECT_EQ(base64Decode(text), bytes);
    }
    for (const char* bad : {"Zg=", "Z===", "Zg==Zg==", "Zm9v!", "Zm=v"}) EXPECT_FALSE(base64Decode(bad)) << bad;
}

}  // namespace
}  // namespace dravik
