/*
 * Moves the application's bundle into an Applications folder when the person agrees, then hands
 * over to the new copy. offerIfNeeded goes through the reasons not to ask, puts the question and
 * calls move, which frees the target name through quitCopy, copies, disposes of the source and
 * starts a shell script that waits for this process to end. The order matters: a running copy
 * quits before its bundle goes to the Trash, and the source is touched only once the copy has
 * succeeded. Failures travel as exceptions up to offerIfNeeded, which shows their text.
 */
#include "app/ApplicationsMove.h"

#include <algorithm>

namespace dravik {
namespace {

// Starts with a space because it is appended straight to the failure's own sentence.
constexpr const char* kDragInstead = " Move it into Applications in Files instead.";

// Stops at one character, so "/" stays "/" while "/Applications//" becomes "/Applications".
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string lastComponent(const std::string& path) {
    const std::string trimmed = withoutTrailingSlashes(path);
    const std::size_t slash = trimmed.find_last_of('/');
    return slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
}

// A name that is nothing but the extension, ".app", is refused by `dot > 0`; "/x/Dravik.app/"
// passes because lastComponent drops the slash first.
bool hasAppExtension(const std::string& path) {
    const std::string name = lastComponent(path);
    const std::size_t dot = name.find_last_of('.');
    return dot != std::string::npos && dot > 0 && name.substr(dot + 1) == "app";
}

std::string description(ApplicationsMove::Failure::Kind kind) {
    switch (kind) {
        case ApplicationsMove::Failure::Kind::otherCopyStillOpen:
            return "The Dravik already in Applications didn’t quit.";
        case ApplicationsMove::Failure::Kind::copyFailed: return "The copy into Applications didn’t finish.";
    }
    return {};
}

class NoBundle final : public ApplicationsMove::BundleLocator {
public:
    std::optional<std::string> mainBundlePath() override { return std::nullopt; }
    std::string bundleIdentifier() override { return {}; }
    std::optional<std::string> originalPath(const std::string&) override { return std::nullopt; }
};

}  // namespace

ApplicationsMove::Failure::Failure(Kind kind) : std::runtime_error(description(kind)), m_kind(kind) {}

ApplicationsMove::ApplicationsMove(Dependencies dependencies) : m_deps(std::move(dependencies)) {
    // Only these two are checked here, since offerIfNeeded needs nothing else until a bundle is
    // found; it checks the other services itself.
    if (!m_deps.defaults || !m_deps.bundle)
        throw std::invalid_argument("ApplicationsMove: the defaults and the bundle locator are required");
}

std::shared_ptr<ApplicationsMove::BundleLocator> ApplicationsMove::noBundle() { return std::make_shared<NoBundle>(); }

std::optional<std::string> ApplicationsMove::destinationFolder(const std::string& app, const std::string& home,
                                                               bool systemApplicationsWritable,
                                                               const Resolve& resolve) {
    const std::string personal = withoutTrailingSlashes(home) + "/Applications";
    const std::string appPath = resolve(app);
    const std::string personalPath = resolve(personal);
    // The slash after each folder keeps a sibling such as "/ApplicationsOld/Dravik.app" from
    // counting as already installed. The personal folder is compared in resolved form because
    // `appPath` is resolved too.
    if (appPath.starts_with("/Applications/") || appPath.starts_with(personalPath + "/")) return std::nullopt;
    // A bundle inside a build folder stays where it was built.
    if (appPath.find("/.build/") != std::string::npos || appPath.find("/DerivedData/") != std::string::npos)
        return std::nullopt;
    return systemApplicationsWritable ? std::string("/Applications") : personal;
}

std::optional<std::string> ApplicationsMove::diskImageVolume(const std::string& path) {
    // Tested first, so the volume is looked up only for paths below "/Volumes/". A writable volume
    // there gives nothing, and move then treats the source like an ordinary bundle and puts it in
    // the Trash.
    if (!path.starts_with("/Volumes/")) return std::nullopt;
    const std::optional<FileOperations::Volume> volume = m_deps.files->volume(path);
    if (!volume || !volume->isReadOnly) return std::nullopt;
    return volume->root;
}

void ApplicationsMove::offerIfNeeded() {
    const std::optional<std::string> bundle = m_deps.bundle->mainBundlePath();
    if (!bundle || !hasAppExtension(*bundle)) return;
    if (m_deps.defaults->boolean(kDontOfferMoveKey).value_or(false)) return;
    // Checked after the early returns, so a program without a bundle can run with just the
    // defaults and the locator.
    if (!m_deps.files || !m_deps.applications || !m_deps.alerts || !m_deps.processes || !m_deps.clock ||
        !m_deps.runLoop || !m_deps.terminate)
        throw std::logic_error("ApplicationsMove: a bundle was found, but the move has no services");

    std::string source = *bundle;
    // A translocated bundle runs from a temporary path, so the original is what must be judged and
    // moved; if it can't be found, the running path is used instead.
    if (bundle->find("/AppTranslocation/") != std::string::npos)
        source = m_deps.bundle->originalPath(*bundle).value_or(*bundle);

    const auto resolve = [files = m_deps.files](const std::string& path) { return files->resolved(path); };
    const std::optional<std::string> destination =
        destinationFolder(source, m_deps.files->homeFolder(), m_deps.files->isWritable("/Applications"), resolve);
    if (!destination) return;

    const Alerts::Answer answer = m_deps.alerts->offer();
    // Stored before the answer itself is looked at, so the box counts with either button and even
    // when the move then fails.
    if (answer.dontAskAgain) m_deps.defaults->set(kDontOfferMoveKey, true);
    if (!answer.move) return;
    try {
        move(source, *destination);
    } catch (const std::exception& error) {
        // Every failure reaches the person; the application runs on from where it started.
        m_deps.alerts->showFailure(error.what() + std::string(kDragInstead));
    }
}

void ApplicationsMove::move(const std::string& source, const std::string& destinationFolder) {
    m_deps.files->createDirectories(destinationFolder);
    const std::string target = withoutTrailingSlashes(destinationFolder) + "/" + lastComponent(source);
    // The old copy must quit before its bundle is moved; if it stays open, quitCopy throws and
    // neither bundle has been touched.
    if (m_deps.files->exists(target)) {
        quitCopy(target);
        m_deps.files->moveToTrash(target);
    }

    ProcessRequest copy;
    copy.launch.executable = kDitto;
    // `--noqtn` leaves the quarantine attribute behind, so the new copy doesn't carry it over from
    // the source.
    copy.launch.arguments = {"--noqtn", source, target};
    copy.launch.environment = currentEnvironment();
    const ProcessResult copied = m_deps.processes->run(copy, std::stop_token());
    // A missing status counts as failure too. Throwing here leaves the source in place and starts
    // no relaunch.
    if (!copied.status || !copied.status->succeeded()) throw Failure(Failure::Kind::copyFailed);

    const std::optional<std::string> image = diskImageVolume(source);
    // A bundle on a read-only image can't be put in the Trash; the image's root goes to the script
    // instead, to be detached after the quit.
    if (!image) {
        try {
            m_deps.files->moveToTrash(source);
        } catch (const std::exception&) {
            // The new copy is in place; the old one only stays where it was.
        }
    }

    ProcessLaunch relaunch;
    relaunch.executable = kShell;
    // With `sh -c`, the first word after the script becomes $0, so the process ID is $1, the
    // target $2 and the image $3. An empty $3 makes the script skip the detach.
    relaunch.arguments = {"-c", kRelaunchScript, "sh", std::to_string(m_deps.processID), target, image.value_or("")};
    relaunch.environment = currentEnvironment();
    // The script outlives us: it waits for this process to end, so it is let go.
    m_deps.processes->start(relaunch, 2).release();
    m_deps.terminate();
}

void ApplicationsMove::quitCopy(const std::string& bundle) {
    // Both sides are resolved before comparing, so a copy reached through a link still matches,
    // and copies running from other places are left alone.
    const std::string target = m_deps.files->resolved(bundle);
    std::vector<std::shared_ptr<RunningApplication>> copies;
    for (auto& copy : m_deps.applications->running(m_deps.bundle->bundleIdentifier()))
        if (m_deps.files->resolved(copy->bundlePath()) == target) copies.push_back(std::move(copy));
    if (copies.empty()) return;
    // Every copy is asked before the waiting starts, so they all quit within one shared limit
    // rather than one after another.
    for (const auto& copy : copies) copy->terminate();

    const std::uint64_t deadline =
        m_deps.clock->continuousNanoseconds() + static_cast<std::uint64_t>(kQuitWait * 1'000'000'000);
    // Each turn of the event loop sends the check back to the first copy, so the loop ends when
    // one pass finds them all ended or the deadline has come. With 30 seconds and 0.2-second
    // slices that is about 150 turns. A copy is tested before the clock, so one that quits during
    // the last slice still counts.
    for (std::size_t i = 0; i < copies.size();) {
        if (copies[i]->isTerminated()) {
            ++i;
            continue;
        }
        if (m_deps.clock->continuousNanoseconds() >= deadline) break;
        m_deps.runLoop(kQuitWaitStep);
        i = 0;
    }
    if (std::any_of(copies.begin(), copies.end(), [](const auto& copy) { return !copy->isTerminated(); }))
        throw Failure(Failure::Kind::otherCopyStillOpen);
}

}  // namespace dravik
