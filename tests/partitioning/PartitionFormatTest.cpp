// Classifying partitions, the format predicates and the naming rules.
#include <gtest/gtest.h>

#include "core/json/JsonCoding.h"
#include "partitioning/PartitionFormat.h"

namespace dravik {
namespace {

using F = PartitionFormat;
using N = NewPartitionFormat;

// Content is asked first for the system kinds and EFI, so an hfs volume in Apple_Boot is system
// and an msdos one in EFI is efi. Next comes the file system. Content decides again when the file
// system is missing or unknown: ext4 with Apple_HFS is hfs.
TEST(PartitionFormat, ClassifiesByContentThenFileSystemThenContent) {
    const std::optional<std::string> none;
    struct Row {
        // Either value may be missing. With both missing the format is other, not an error.
        std::optional<std::string> type, content;
        F format;
    };
    const std::vector<Row> rows{
        {"hfs", "Apple_Boot", F::system},
        {"apfs", "Apple_APFS_ISC", F::system},
        {none, "Apple_APFS_Recovery", F::system},
        {"apfs", "Apple_APFS", F::apfs},
        {"hfs", "Apple_HFS", F::hfs},
        {"exfat", "Microsoft Basic Data", F::exfat},
        {"ntfs", "Windows_NTFS", F::ntfs},
        {"msdos", "EFI", F::efi},
        {"msdos", "Microsoft Basic Data", F::fat},
        {"msdos", none, F::fat},
        {none, none, F::other},
        {none, "Apple_APFS", F::apfs},
        {none, "Apple_HFS", F::hfs},
        {none, "EFI", F::efi},
        {"ext4", "Linux Filesystem", F::other},
        {"ext4", "Apple_HFS", F::hfs},
        {"APFS", "efi", F::other},  // case matters
    };
    for (const Row& row : rows) {
        // A missing value is traced as "-", so a failing row can be told from its two inputs.
        SCOPED_TRACE(row.type.value_or("-") + " / " + row.content.value_or("-"));
        EXPECT_EQ(partitionFormat(row.type, row.content), row.format);
    }
}

TEST(PartitionFormat, PredicatesAreRunsOfTheCaseOrder) {
    struct Row {
        F format;
        bool mac, windows, macOnly;
    };
    // In this order each predicate holds for one unbroken stretch: Mac from apfs to ntfs, Windows
    // from exfat to ntfs, Mac only for apfs and hfs. NTFS counts as working on a Mac. The last
    // three work nowhere.
    for (const Row& row : std::vector<Row>{{F::apfs, true, false, true},
                                           {F::hfs, true, false, true},
                                           {F::exfat, true, true, false},
                                           {F::fat, true, true, false},
                                           {F::ntfs, true, true, false},
                                           {F::efi, false, false, false},
                                           {F::system, false, false, false},
                                           {F::other, false, false, false}}) {
        SCOPED_TRACE(std::string(rawValue(row.format)));
        EXPECT_EQ(worksOnMac(row.format), row.mac);
        EXPECT_EQ(worksOnWindows(row.format), row.windows);
        EXPECT_EQ(isMacOnly(row.format), row.macOnly);
    }
}

TEST(PartitionFormat, BothFormatsAreStoredByRawValue) {
    EXPECT_EQ(json::encode(F::exfat), Json("exfat"));
    EXPECT_EQ(json::encode(N::fat32), Json("fat32"));
    // Starts from a value other than the expected one, so the check passes only if decoding writes
    // the result.
    F format = F::other;
    json::decode(Json("system"), format);
    EXPECT_EQ(format, F::system);
    N target = N::exfat;
    json::decode(Json("hfs"), target);
    EXPECT_EQ(target, N::hfs);
    // The two enums don't share their raw values: the target format is spelled "fat32", and a
    // plain "fat" must throw instead of being taken for it.
    EXPECT_ANY_THROW(json::decode(Json("fat"), target));
    // Raw values are matched with their case, and an unknown one gives no value here where
    // decoding throws.
    EXPECT_EQ(json::enumFromRaw<F>("FAT"), std::nullopt);
}

TEST(NewPartitionFormat, NamesBreakTheFirstRuleTheyBreak) {
    const std::string give = "Give it a name.";
    const std::string plain = "FAT32 names use plain letters and numbers.";
    // No value means that the name is accepted.
    const std::optional<std::string> ok;
    struct Row {
        const char* name;
        std::string proposed;
        std::optional<std::string> exfat, apfs, hfs, fat32;
    };
    // The rules run in order: empty after trimming, then length, then characters. The sixteen
    // forbidden signs are therefore reported to FAT32 as too long, while the three of "[x]" reach
    // the character rule. Length is taken after trimming, so two spaces and eleven letters still
    // fit. Lower case passes, because the label is put in upper case later.
    const std::vector<Row> rows{
        {"OnlySpaces", "   \t ", give, give, give, give},
        {"Empty", "", give, give, give, give},
        {"TwelveLetters", "ABCDEFGHIJKL", "exFAT names fit 11 characters.", ok, ok,
         "MS-DOS (FAT32) names fit 11 characters."},
        {"ElevenWithLeadingSpaces", "  ABCDEFGHIJK", ok, ok, ok, ok},
        {"TwoLowerCaseWords", "my disk", ok, ok, ok, ok},
        {"FullStop", "v1.2", ok, ok, ok, plain},
        {"Slash", "a/b", ok, ok, ok, plain},
        {"AccentedLetter", "Caf\u00e9", ok, ok, ok, plain},
        {"CombiningAccent", "Cafe\u0301", ok, ok, ok, plain},
        {"CRLFInside", "a\r\nb", ok, ok, ok, plain},
        {"LoneLineFeed", "a\nb", ok, ok, ok, ok},
        {"LineBreaksAreNotTrimmed", "\n", ok, ok, ok, ok},
        {"EveryForbiddenSign", "\"*/:<>?\\|+,.;=[]", "exFAT names fit 11 characters.", ok, ok,
         "MS-DOS (FAT32) names fit 11 characters."},
        {"Brackets", "[x]", ok, ok, ok, plain},
        {"OtherAsciiPasses", "A-B_C!#$%&'", ok, ok, ok, ok},
        // An emoji is two UTF-16 units: five of them are ten, six are twelve.
        {"FiveEmoji", "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600", ok, ok, ok, plain},
        {"SixEmoji", "\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600",
         "exFAT names fit 11 characters.", ok, ok, "MS-DOS (FAT32) names fit 11 characters."},
        {"LongName", std::string(256, 'a'), "exFAT names fit 11 characters.", "APFS names fit 255 characters.",
         "Mac OS Extended names fit 255 characters.", "MS-DOS (FAT32) names fit 11 characters."},
        {"LongestMacName", std::string(255, 'a'), "exFAT names fit 11 characters.", ok, ok,
         "MS-DOS (FAT32) names fit 11 characters."},
    };
    // Each name is tried against all four formats, as one name can pass for some and break
    // different rules for others.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(problem(N::exfat, row.proposed), row.exfat);
        EXPECT_EQ(problem(N::apfs, row.proposed), row.apfs);
        EXPECT_EQ(problem(N::hfs, row.proposed), row.hfs);
        EXPECT_EQ(problem(N::fat32, row.proposed), row.fat32);
    }
}

TEST(NewPartitionFormat, LabelsAreTrimmedAndFat32IsUpperCase) {
    // Spaces and tabs go from both ends, while the space between the words stays.
    EXPECT_EQ(label(N::fat32, "  my disk\t"), "MY DISK");
    EXPECT_EQ(label(N::exfat, "  my disk\t"), "my disk");
    EXPECT_EQ(label(N::apfs, "\u00e9t\u00e9\n"), "\u00e9t\u00e9\n");  // line breaks stay
    // Upper-casing can lengthen a name: the six letters here become seven.
    EXPECT_EQ(label(N::fat32, "stra\u00dfe"), "STRASSE");               // ICU's full upper case
    // These strings are compared exactly, as they are the names by which diskutil is told the
    // format.
    EXPECT_EQ(diskutilPersonality(N::hfs), "JHFS+");
    EXPECT_EQ(diskutilPersonality(N::fat32), "MS-DOS FAT32");
}

}  // namespace
}  // namespace dravik
