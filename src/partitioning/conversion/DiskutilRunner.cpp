/*
 * Launches diskutil and turns its output and the disk's counters into reports, then into a plain
 * return or a GrowError. One thread does it all: readUntil hands printed bytes to the collector
 * until the next tick, when the collector's stage, the bytes written and the measured speed become
 * one report. The leftover output is drained before the exit status decides, so that the failure
 * text is built from the last lines.
 */
#include "partitioning/conversion/DiskutilRunner.h"

#include <algorithm>
#include <cmath>

#include "core/SpeedParts.h"
#include "exfatgrow/DiskUtility.h"
#include "exfatgrow/GrowError.h"
#include "platform/CapturedProcess.h"
#include "platform/Clock.h"
#include "platform/DiskTool.h"

namespace dravik::FormatConversion {
namespace {

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;
// After the exit, how long the rest of the output is read: a child of
// diskutil may keep the terminal open.
constexpr std::uint64_t kDrainNanoseconds = 2 * kNanosecondsPerSecond;

std::uint64_t continuousNow() { return Clock::system().continuousNanoseconds(); }

// The bytes written since `moving` began: the first `moving` tick that
// reads the counters sets the baseline.
class MovedBytes {
public:
    // The baseline is set once and outlives the moving stage, so later stages still count from it.
    // With a baseline of 500, a reading of 800 gives 300; a reading of 200 gives 0 instead of
    // wrapping round to a huge unsigned number.
    std::optional<std::uint64_t> update(DiskutilStage stage, std::optional<std::uint64_t> written) {
        if (stage == DiskutilStage::moving && !m_baseline && written) m_baseline = written;
        if (!m_baseline || !written) return std::nullopt;
        return *written >= *m_baseline ? *written - *m_baseline : 0;
    }

private:
    std::optional<std::uint64_t> m_baseline;
};

}  // namespace

std::string diskutilDetail(DiskutilStage stage, std::optional<double> bytesPerSecond) {
    std::string detail(diskutilStageTitle(stage));
    if (bytesPerSecond && *bytesPerSecond > kShownSpeed && std::isfinite(*bytesPerSecond)) {
        const SpeedParts parts = speedParts(*bytesPerSecond);
        detail += " · " + parts.value + " " + parts.unit;
    }
    return detail;
}

std::string diskutilFailureText(const std::string& output, const std::vector<std::string>& arguments) {
    std::string text = output;
    // A terminal ends its lines with \r\n. Left in, the \r would make a blank line count as one of
    // the last two.
    std::erase(text, '\r');
    std::vector<std::string> lines;
    // The end of the text closes a line too: "a\n\nb\nc" gives a, b and c, joined below as "b c".
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::string joined;
    for (std::size_t i = lines.size() > 2 ? lines.size() - 2 : 0; i < lines.size(); ++i)
        joined += (joined.empty() ? "" : " ") + lines[i];
    if (!joined.empty()) return joined;
    return "diskutil " + (arguments.empty() ? std::string() : arguments.front()) + " failed";
}

void runDiskutil(const std::vector<std::string>& arguments, const std::string& wholeDisk,
                 const DiskutilFraction& fraction, const DiskutilReport& report, const DiskutilRunOptions& options) {
    DiskTool& tool = options.tool ? *options.tool : DiskTool::system();
    const DiskToolLaunch launch = tool.launchCommand(DiskUtility::kExecutable, arguments);
    if (launch.argv.empty()) throw GrowError(launch.refusal);

    OutputCollector collector;
    const auto collect = [&collector](std::string_view bytes) { collector.append(bytes); };
    CapturedProcess process(launch.argv, options.useTerminal);
    DiskSpeedometer speedometer(wholeDisk, Clock::system(), options.sysfsRoot);
    speedometer.start();
    MovedBytes moved;

    // The lower bound keeps a zero or negative setting from making the loop spin; 0.001 s is
    // 1,000,000 ns.
    const double tickSeconds = std::clamp(options.tickSeconds, 0.001, 3600.0);
    const auto tick = static_cast<std::uint64_t>(tickSeconds * kNanosecondsPerSecond);
    std::uint64_t next = continuousNow() + tick;
    while (!process.readUntil(next, collect)) {
        // Counted from now, not from the missed deadline, so a slow report isn't followed by a
        // burst of overdue ticks.
        next = continuousNow() + tick;
        const DiskutilStage stage = collector.stage();
        const auto counters = DiskActivity::counters(wholeDisk, options.sysfsRoot);
        const auto movedBytes =
            moved.update(stage, counters ? std::optional<std::uint64_t>(counters->written) : std::nullopt);
        const std::string detail = diskutilDetail(stage, speedometer.read());
        report(detail, fraction(stage, movedBytes));
    }
    // The failure's reason is often the very last thing printed.
    process.drain(continuousNow() + kDrainNanoseconds, collect);
    if (process.exitStatus() == 0) return;
    throw GrowError(diskutilFailureText(collector.text(), arguments));
}

}  // namespace dravik::FormatConversion
