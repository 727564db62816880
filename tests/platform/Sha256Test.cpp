/*
 * Checks the SHA-256 code against known digests, hashing each input in one call and again in small
 * pieces through one hash object, which is then reused to show that nothing of the earlier input
 * is left in it.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Sha256.h"

namespace dravik {
namespace {

TEST(Sha256, MatchesTheStandardVectorsInOneCallAndInPieces) {
    struct Case {
        std::string input;
        const char* digest;
    };
    // Lengths are 0, 3, 56, 112 and 1,000,000 bytes. At 56 the padding byte and 8-byte length no
    // longer fit in the same 64-byte block, so padding takes a second one.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.substr(0, 20));
        EXPECT_EQ(Sha256::hexOf(c.input), c.digest);
        // Uneven pieces, crossing the 64-byte block boundary.
        Sha256 hash;
        // The tenth piece covers bytes 63 to 69, across the first boundary. Empty input makes no
        // update() call, so finish() must work on a fresh hash.
        for (std::size_t at = 0; at < c.input.size(); at += 7) hash.update(std::string_view(c.input).substr(at, 7));
        EXPECT_EQ(Sha256::hex(hash.finish()), c.digest);
        // finish() starts a new hash.
        hash.update("abc");
        EXPECT_EQ(Sha256::hex(hash.finish()), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    }
}

}  // namespace
}  // namespace dravik
