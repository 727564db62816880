/*
 * Measures protected folders by running du twice at once, as the administrator and as the person,
 * and combining the two outputs. measuring() starts the person's run in the background, blocks on
 * the administrator's, then passes both through sizes() to parts(), which subtracts where only the
 * hidden share counts. live() supplies the real runners and refuses before any prompt when none of
 * the folders exists. Folder paths are the keys that join the two outputs, so both runs must name
 * them exactly as protectedSpaceFolder() does.
 */
#include "devtools/ProtectedSpaceMeasurer.h"

#include <algorithm>
#include <future>
#include <limits>
#include <utility>

#include "core/Saturating.h"
#include "core/TextRules.h"
#include "devtools/ProtectedSpaceProcess.h"
#include "devtools/ProtectedSpaceStatus.h"
#include "platform/FileSystem.h"

namespace dravik {
namespace {

// Matches the -k in duArguments(); changing one without the other would scale every size wrongly.
constexpr std::int64_t kDuUnit = 1024;

// Stops the person's du and waits for it, unless its output was taken.
class UserRun {
public:
    UserRun(const ProtectedSpaceMeasurer::RunAsUser& runAsUser, std::vector<std::string> arguments)
        : m_output(std::async(std::launch::async, [&runAsUser, arguments = std::move(arguments),
                                                   stop = m_stop.get_token()] { return runAsUser(arguments, stop); })) {}
    UserRun(const UserRun&) = delete;
    UserRun& operator=(const UserRun&) = delete;
    ~UserRun() {
        // output() leaves the future invalid, so after a normal finish there is nothing left to
        // stop.
        if (!m_output.valid()) return;
        m_stop.request_stop();
        // wait() does not rethrow what the run threw, as get() would; an exception leaving a
        // destructor would end the program.
        m_output.wait();  // its outcome no longer matters
    }

    std::string output() { return m_output.get(); }

private:
    std::stop_source m_stop;  // declared first: the thread reads its token
    std::future<std::string> m_output;
};

}  // namespace

std::vector<std::string> ProtectedSpaceMeasurer::duArguments() { return {"-skx"}; }

std::string ProtectedSpaceMeasurer::adminCommand() {
    std::string command = "/usr/bin/du";
    for (const auto& argument : duArguments()) command += " " + argument;
    for (const ProtectedSpaceArea area : kProtectedSpaceAreas) {
        command += " '";
        command += protectedSpaceFolder(area);
        command += "'";
    }
    // du reports failure when even one folder is missing or unreadable. Forcing status 0 keeps the
    // totals it did print, because runAsAdmin() throws on any other status.
    return command + " 2>/dev/null; exit 0";
}

std::map<std::string, std::int64_t> ProtectedSpaceMeasurer::sizes(std::string_view duOutput) {
    std::map<std::string, std::int64_t> result;
    for (const std::string_view line : splitLines(duOutput)) {
        // Splits at the first tab, so a path that contains tabs itself stays whole.
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        const auto count = wholeNumber(trimmingBlanks(line.substr(0, tab)));
        if (!count) continue;
        // Checked before multiplying, since signed overflow is undefined; the largest count
        // accepted is 9007199254740991.
        if (*count > std::numeric_limits<std::int64_t>::max() / kDuUnit ||
            *count < std::numeric_limits<std::int64_t>::min() / kDuUnit)
            continue;  // beyond what bytes can hold
        result.insert_or_assign(std::string(line.substr(tab + 1)), *count * kDuUnit);
    }
    return result;
}

std::vector<ProtectedSpacePart> ProtectedSpaceMeasurer::parts(const std::map<std::string, std::int64_t>& admin,
                                                              const std::map<std::string, std::int64_t>& user) {
    std::vector<ProtectedSpacePart> result;
    for (const ProtectedSpaceArea area : kProtectedSpaceAreas) {
        const std::string folder(protectedSpaceFolder(area));
        const auto measured = admin.find(folder);
        if (measured == admin.end()) continue;
        std::int64_t bytes = measured->second;
        if (isMeasuredByDifference(area)) {
            // What the person's own run does not see; a folder it did not
            // measure adds nothing.
            const auto seen = user.find(folder);
            const std::int64_t visible = seen == user.end() ? measured->second : seen->second;
            // The runs happen at slightly different moments, so the person's total can exceed the
            // administrator's; that counts as zero. With 50,000,000 against 30,000,000 the part is
            // 20,000,000 bytes, while against 45,000,000 the remaining 5,000,000 falls below the
            // minimum and is left out.
            bytes = std::max<std::int64_t>(0, saturatingSubtract(measured->second, visible));
        }
        if (bytes >= kMinimumPartSize) result.push_back({area, bytes});
    }
    return result;
}

ProtectedSpaceMeasurer ProtectedSpaceMeasurer::measuring(RunAsAdmin runAsAdmin, RunAsUser runAsUser) {
    return ProtectedSpaceMeasurer{[runAsAdmin = std::move(runAsAdmin), runAsUser = std::move(runAsUser)] {
        std::vector<std::string> arguments = duArguments();
        for (const ProtectedSpaceArea area : kProtectedSpaceAreas)
            if (isMeasuredByDifference(area)) arguments.emplace_back(protectedSpaceFolder(area));
        // Must be built before the administrator's run. If that run throws, this object's
        // destructor stops and joins the person's du.
        UserRun user(runAsUser, std::move(arguments));  // while the prompt is open
        const auto admin = sizes(runAsAdmin(adminCommand()));
        // The command hides its errors and its status, so an output without sizes is the sign that
        // nothing was measured.
        if (admin.empty()) throw ProtectedSpaceError(ProtectedSpaceError::Kind::failed);
        return parts(admin, sizes(user.output()));
    }};
}

namespace {

bool anyAreaExists() {
    return std::any_of(kProtectedSpaceAreas.begin(), kProtectedSpaceAreas.end(), [](ProtectedSpaceArea area) {
        return statFollow(std::string(protectedSpaceFolder(area))).has_value();
    });
}

}  // namespace

ProtectedSpaceMeasurer ProtectedSpaceMeasurer::live() {
    ProtectedSpaceMeasurer inner = measuring(
        [](const std::string& command) { return ProtectedSpaceProcess::runAsAdmin(command); },
        [](const std::vector<std::string>& arguments, std::stop_token stop) {
            return ProtectedSpaceProcess::runAsUser(arguments, std::move(stop));
        });
    return ProtectedSpaceMeasurer{[inner = std::move(inner)] {
        // Nothing to measure here: no password asked for nothing.
        if (!anyAreaExists()) throw ProtectedSpaceError(ProtectedSpaceError::Kind::failed);
        return inner.measure();
    }};
}

// The check in live() runs again at each measurement, because folders may have changed since this
// answer.
std::optional<ProtectedSpaceMeasurer> ProtectedSpaceMeasurer::liveIfAvailable() {
    if (!anyAreaExists()) return std::nullopt;
    return live();
}

}  // namespace dravik
