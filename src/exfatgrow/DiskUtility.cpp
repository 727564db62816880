/*
 * Runs a command-line tool and turns its exit status and printed output into strings, property
 * lists or exceptions. Text runs go through runTool(), which repairs invalid UTF-8 before an
 * excerpt of the output can reach an error message, while plist() takes the raw bytes. The search
 * for a partition is built on list() and info() and treats their failures as "not there yet", so
 * that partition() can keep polling until its deadline.
 */
#include "exfatgrow/DiskUtility.h"

#include <cmath>
#include <limits>
#include <system_error>

#include "core/TextRules.h"
#include "exfatgrow/GrowError.h"

namespace dravik {
namespace {

constexpr double kPollInterval = 0.5;

// The last `count` non-empty lines, split at line feeds, joined by spaces.
std::string lastLines(const std::string& output, std::size_t count) {
    // The views point into output, which outlives them; text is copied only when it is joined.
    std::vector<std::string_view> lines;
    std::string_view rest = output;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        if (!line.empty()) lines.push_back(line);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    std::string joined;
    // With 5 lines and a count of 3 the loop starts at index 2; with fewer lines than asked for it
    // starts at 0 and takes them all.
    for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i) {
        if (!joined.empty()) joined += ' ';
        joined += lines[i];
    }
    return joined;
}

std::uint64_t secondsToNanoseconds(double seconds) {
    if (!(seconds > 0)) return 0;  // also NaN
    constexpr double kMax = 1e18;  // about 31 years: far past any wait, far from overflow
    // Clamped before the conversion, because converting a double too large for the integer type is
    // undefined; 0.5 becomes 500000000.
    return static_cast<std::uint64_t>(std::min(seconds, kMax / 1e9) * 1e9);
}

}  // namespace

DiskToolResult DiskUtility::runTool(const std::string& executable, const std::vector<std::string>& arguments,
                                    const std::optional<std::string>& input) const {
    DiskToolResult result = m_tool.run(executable, arguments, input);
    if (!isValidUTF8(result.output)) result.output = repairedUTF8(result.output);
    return result;
}

PlistValue::Dictionary DiskUtility::plist(const std::vector<std::string>& arguments,
                                          const std::string& failure) const {
    // Parsed from the bytes as printed: a binary property list is no UTF-8.
    DiskToolResult result = m_tool.run(kExecutable, arguments, std::nullopt);
    if (result.status != 0) throw GrowError(failure);
    auto parsed = PlistValue::parse(result.output);
    // Output can parse and still have another type at its root, such as an array, in which callers
    // couldn't look up keys.
    if (!parsed || !parsed->dictionary()) throw GrowError(failure);
    return std::move(*parsed->dictionary());
}

PlistValue::Dictionary DiskUtility::info(const std::string& device) const {
    return plist({"info", "-plist", device}, "diskutil doesn't know " + device);
}

PlistValue::Dictionary DiskUtility::list(const std::optional<std::string>& disk) const {
    if (disk) return plist({"list", "-plist", *disk}, "diskutil couldn't list " + *disk);
    return plist({"list", "-plist"}, "diskutil couldn't list disks");
}

std::string DiskUtility::runChecked(const std::vector<std::string>& arguments, const std::optional<std::string>& input,
                                    std::size_t excerptLines) const {
    DiskToolResult result = runTool(kExecutable, arguments, input);
    if (result.status == 0) return std::move(result.output);
    std::string sentence = lastLines(result.output, excerptLines);
    // A tool that fails without printing anything would otherwise yield an empty sentence.
    if (sentence.empty()) sentence = "diskutil " + (arguments.empty() ? std::string() : arguments.front()) + " failed";
    throw GrowError(std::move(sentence));
}

std::string DiskUtility::run(const std::vector<std::string>& arguments) const {
    return runChecked(arguments, std::nullopt, 3);
}

std::string DiskUtility::run(const std::vector<std::string>& arguments, const std::string& input) const {
    return runChecked(arguments, input, 2);
}

// One pass over the disk's partitions; failed runs count as nothing found.
std::optional<std::string> DiskUtility::findPartition(const std::string& wholeDisk, std::int64_t startOffset) const {
    PlistValue layout;
    try {
        layout = list(wholeDisk);
    } catch (const GrowError&) {
        return std::nullopt;
    } catch (const std::system_error&) {  // the tool could not be started
        return std::nullopt;
    }
    const PlistValue* disks = layout.find("AllDisksAndPartitions");
    if (!disks || !disks->array()) return std::nullopt;
    for (const PlistValue& disk : *disks->array()) {
        const PlistValue* partitions = disk.find("Partitions");
        if (!partitions || !partitions->array()) continue;
        // The start offset is taken from a separate info() run for each partition, in listing
        // order, until one matches.
        for (const PlistValue& partition : *partitions->array()) {
            const PlistValue* identifier = partition.find("DeviceIdentifier");
            if (!identifier || !identifier->string()) continue;
            try {
                const PlistValue details = info(*identifier->string());
                const PlistValue* offset = details.find("PartitionMapPartitionOffset");
                // An offset that is missing or isn't an integer compares unequal to any number, so
                // such a partition is passed over.
                if (offset && offset->integer() == startOffset) return *identifier->string();
            } catch (const GrowError&) {
            } catch (const std::system_error&) {
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> DiskUtility::partition(const std::string& wholeDisk, std::int64_t startOffset,
                                                  double timeout) const {
    const std::uint64_t start = m_clock.continuousNanoseconds();
    const std::uint64_t wait = secondsToNanoseconds(timeout);
    // Stops at the largest value instead of wrapping, since a wrapped deadline would already have
    // passed and would end the polling after one look.
    const std::uint64_t deadline = wait > std::numeric_limits<std::uint64_t>::max() - start
                                       ? std::numeric_limits<std::uint64_t>::max()
                                       : start + wait;
    for (;;) {
        if (auto found = findPartition(wholeDisk, startOffset)) return found;
        m_clock.sleepFor(kPollInterval, std::stop_token());
        // A timeout of 0 thus means one look and, if that finds nothing, one half-second pause
        // before giving up.
        if (m_clock.continuousNanoseconds() >= deadline) return std::nullopt;
    }
}

}  // namespace dravik
