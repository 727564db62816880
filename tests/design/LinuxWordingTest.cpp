/*
 * Checks the detector that finds Mac wording in texts shown to Linux users. Each sample is
 * searched by itself and must be flagged or passed.
 */
#include <gtest/gtest.h>

#include "LinuxWording.h"

namespace dravik::test {
namespace {

TEST(LinuxWording, FindsMacWordsOutsideFormatAndProductNames) {
    struct Case {
        const char* text;
        bool flagged;
    };
    // A permitted name excuses only itself: the last sample contains a disk format's name but is
    // still flagged for what follows.
    const Case cases[] = {
        {"What is taking space on this Mac?", true},
        {"Restarting your Macs frees space", true},
        {"macOS keeps some folders private.", true},
        {"Show in Finder", true},
        {"Macintosh HD — Startup", true},
        {"Allow Dravik in System Settings › Login Items", true},
        {"Mac OS Extended · 120 GB", false},
        {"Works with Mac and Windows. Keeps every file.", false},
        {"Mac only · older Macs", false},
        {"Mac", false},
        {"Machine learning models", false},
        {"Files may ask you to confirm.", false},
        {"Mac OS Extended, then Mac Finder", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(macWordingIn({QString::fromUtf8(c.text)}).has_value(), c.flagged) << c.text;
    // With several texts, the result must quote the offending one, not just report a hit.
    EXPECT_NE(macWordingIn({"Computer", "Show in Finder"})->find("Finder"), std::string::npos);
}

}  // namespace
}  // namespace dravik::test
