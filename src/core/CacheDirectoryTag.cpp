/*
 * Recognises a folder's cache tag and extracts the name of the tool that wrote it. One function
 * checks the folder and the tag on disk and hands back the tag's text; the other starts from that
 * text, so a tool name can only come from a tag that passed those checks. Nothing is kept between
 * calls, so each call looks at the disk again.
 */
#include "core/CacheDirectoryTag.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/TextRules.h"
#include "platform/FileSystem.h"

namespace dravik::CacheDirectoryTag {

std::optional<std::string> tagContents(const std::string& folder) {
    auto dir = statNoFollow(folder);
    if (!dir || dir->type != FileType::directory) return std::nullopt;
    const std::string tagPath = folder + "/" + std::string(fileName);
    auto tag = statNoFollow(tagPath);
    // The size test comes before the read, so an oversized file is turned down unopened; exactly
    // 4,096 bytes still passes.
    if (!tag || tag->type != FileType::regular || tag->size > static_cast<std::int64_t>(maxBytes)) return std::nullopt;
    auto text = readRegularFile(tagPath, maxBytes);
    if (!text || text->empty() || !isValidUTF8(*text)) return std::nullopt;
    if (text->compare(0, signature.size(), signature) != 0) return std::nullopt;
    return text;
}

std::optional<std::string> tool(const std::string& folder) {
    auto text = tagContents(folder);
    if (!text) return std::nullopt;
    static constexpr std::string_view marker = "created by ";
    auto at = findIgnoringASCIICase(*text, marker);
    if (at == std::string::npos) return std::nullopt;
    // Walk characters (not bytes) up to whitespace, "." or ",", keeping 24.
    const std::string& s = *text;
    std::size_t i = at + marker.size();
    std::size_t start = i;
    int characters = 0;
    std::size_t end24 = std::string::npos;
    while (i < s.size()) {
        std::size_t before = i;
        UChar32 c;
        U8_NEXT(s.data(), i, s.size(), c);
        // Stepping back to `before` leaves the delimiter out of the name.
        if (c < 0 || u_isUWhiteSpace(c) || c == '.' || c == ',') {
            i = before;
            break;
        }
        if (++characters == 24) end24 = i;
    }
    // The loop runs on past 24 characters, so the cut is made here: "created by cargo." gives
    // "cargo", while a 30-letter name ends at the byte offset after its 24th character, never
    // inside a multi-byte one.
    std::size_t end = (end24 != std::string::npos && end24 < i) ? end24 : i;
    if (end == start) return std::nullopt;
    return s.substr(start, end - start);
}

}  // namespace dravik::CacheDirectoryTag
