// How each format converts to each target, with and without the Mac formats.
#include <gtest/gtest.h>

#include <map>
#include <variant>

#include "core/json/EnumTraits.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/conversion/ConversionMethod.h"

namespace dravik {
namespace {

using Outcome = std::variant<ConversionMethod::Kind, std::string>;

// Runs each pair of source and target format through ConversionMethod::from, first with every tool
// supported, then as this machine. This helper folds the result into one value, the method's kind
// or the text of the GrowError, so a single comparison covers both; other exceptions escape and
// fail the test. The second test derives its expectations from the same table.
Outcome outcome(PartitionFormat format, NewPartitionFormat target, ConversionSupport support) {
    try {
        return ConversionMethod::from(format, target, support).kind;
    } catch (const GrowError& error) {
        return error.description();
    }
}

const std::string kFAT32Source = "Converting FAT32 partitions isn’t available yet.";
const std::string kToFAT32 = "Converting to FAT32 isn’t available yet.";
const std::string kUnknown = "Dravik can’t convert this format.";

// Every pair, as the table of methods reads with every tool at hand.
std::map<std::pair<PartitionFormat, NewPartitionFormat>, Outcome> everyPair() {
    using F = PartitionFormat;
    using T = NewPartitionFormat;
    std::map<std::pair<F, T>, Outcome> table;
    // Later assignments overwrite earlier ones, so the order runs from general to specific. A pair
    // without a line of its own keeps this refusal.
    for (F format : json::allCases<F>())
        for (T target : json::allCases<T>()) table[{format, target}] = kUnknown;
    // Has to come before the FAT to FAT32 line, which replaces one entry of this column.
    for (F format : json::allCases<F>()) table[{format, T::fat32}] = kToFAT32;
    table[{F::exfat, T::exfat}] = "It’s already exFAT.";
    table[{F::apfs, T::apfs}] = "It’s already APFS.";
    table[{F::hfs, T::hfs}] = "It’s already Mac OS Extended.";
    table[{F::fat, T::fat32}] = "It’s already MS-DOS (FAT32).";
    table[{F::fat, T::exfat}] = kFAT32Source;
    table[{F::fat, T::apfs}] = kFAT32Source;
    table[{F::fat, T::hfs}] = kFAT32Source;
    table[{F::apfs, T::exfat}] = ConversionMethod::copyToExFAT;
    table[{F::hfs, T::exfat}] = ConversionMethod::copyToExFAT;
    table[{F::hfs, T::apfs}] = ConversionMethod::inPlace;
    table[{F::exfat, T::apfs}] = ConversionMethod::copyFromExFAT;
    table[{F::exfat, T::hfs}] = ConversionMethod::copyFromExFAT;
    table[{F::apfs, T::hfs}] = "Converting APFS to Mac OS Extended isn’t available yet.";
    return table;
}

TEST(ConversionMethod, EveryPairWithTheMacFormats) {
    const auto table = everyPair();
    // Fails if a line of the table names a format that allCases leaves out, since that adds an
    // entry.
    EXPECT_EQ(table.size(), json::allCases<PartitionFormat>().size() * json::allCases<NewPartitionFormat>().size());
    for (const auto& [pair, expected] : table)
        EXPECT_EQ(outcome(pair.first, pair.second, ConversionSupport::everything()), expected)
            << json::rawValue(pair.first) << " to " << json::rawValue(pair.second);
}

TEST(ConversionMethod, WithoutTheMacFormatsNoPairGivesAMethod) {
    // The expectations below hold only without Mac formats, so a build that has them stops here.
    static_assert(!ConversionSupport::thisMachine().macFormats);
    for (const auto& [pair, withMac] : everyPair()) {
        // A pair refused anyway keeps its own reason; only pairs that had a method get the Linux
        // text.
        const Outcome expected = std::holds_alternative<std::string>(withMac)
                                     ? withMac
                                     : Outcome("Converting to or from Mac formats isn’t available on Linux.");
        EXPECT_EQ(outcome(pair.first, pair.second, ConversionSupport::thisMachine()), expected)
            << json::rawValue(pair.first) << " to " << json::rawValue(pair.second);
        // The default is this machine.
        EXPECT_THROW(ConversionMethod::from(pair.first, pair.second), GrowError);
    }
}

}  // namespace
}  // namespace dravik
