/*
 * Runs a table of texts through percentEncoded(): unreserved characters stay, a slash stays only
 * when asked, and other bytes become a percent sign with two upper-case hex digits.
 */
#include <gtest/gtest.h>

#include "platform/PercentEncoding.h"

namespace dravik {
namespace {

TEST(PercentEncoding, KeepsOnlyUnreservedBytesAndSlashesWhereAsked) {
    struct Case {
        std::string_view text;
        bool keepSlashes;
        std::string_view encoded;
    };
    // Encoding goes byte by byte, so é gives two escapes. The row with a zero byte needs an
    // explicit length, or the text would end there.
    const Case cases[] = {
        {"/a-b_c.d~/My Files", true, "/a-b_c.d~/My%20Files"},
        {"/a-b_c.d~/My Files", false, "%2Fa-b_c.d~%2FMy%20Files"},
        {"caf\xc3\xa9 100%?&=#", false, "caf%C3%A9%20100%25%3F%26%3D%23"},
        {std::string_view("\x00\x7f\xff", 3), true, "%00%7F%FF"},
        {"", false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(percentEncoded(c.text, c.keepSlashes), c.encoded) << c.text << " keepSlashes " << c.keepSlashes;
}

}  // namespace
}  // namespace dravik
