#pragma once

// The offer, at launch, to move the application's bundle into an
// Applications folder, and the move itself: quit a copy running from there
// and put it in the Trash, copy our bundle in, put the one we started from
// in the Trash (or eject the disk image it came from once we have quit),
// start the new copy and quit. Everything outside is reached through the
// interfaces below. Linux has no application bundles, so the live bundle
// locator finds none and the offer is never made there.
//
// Threads: main thread, during launch; every step is synchronous and the
// wait for a running copy to quit turns the event loop in 0.2-second slices.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Processes.h"
#include "platform/UserDefaults.h"

namespace dravik {

class ApplicationsMove {
public:
    static constexpr const char* kDontOfferMoveKey = "dravik.install.dontOfferMove";
    static constexpr const char* kDitto = "/usr/bin/ditto";
    static constexpr const char* kShell = "/bin/sh";
    // Waits for this process to end, opens the new copy, then detaches the disk image when one is given.
    static constexpr const char* kRelaunchScript =
        "while /bin/kill -0 \"$1\" 2>/dev/null; do /bin/sleep 0.2; done; /usr/bin/open \"$2\"; "
        "[ -z \"$3\" ] || /usr/bin/hdiutil detach \"$3\" -quiet";
    static constexpr double kQuitWait = 30;
    static constexpr double kQuitWaitStep = 0.2;

    // What can stop a move, with the sentence the person reads.
    class Failure : public std::runtime_error {
    public:
        enum class Kind { otherCopyStillOpen, copyFailed };
        explicit Failure(Kind kind);
        Kind kind() const { return m_kind; }

    private:
        Kind m_kind;
    };

    // The running application's own bundle.
    class BundleLocator {
    public:
        virtual ~BundleLocator() = default;
        // The bundle's path; nothing when the program does not run from one.
        virtual std::optional<std::string> mainBundlePath() = 0;
        // Its identifier; empty when it has none.
        virtual std::string bundleIdentifier() = 0;
        // Where a translocated bundle lay before; nothing when that cannot be asked.
        virtual std::optional<std::string> originalPath(const std::string& translocated) = 0;
    };

    // The file operations a move makes; each throws std::exception on failure.
    class FileOperations {
    public:
        struct Volume {
            std::string root{};
            bool isReadOnly = false;
        };
        virtual ~FileOperations() = default;
        virtual std::string homeFolder() = 0;
        virtual bool isWritable(const std::string& folder) = 0;
        // The path standardised with every link resolved (as far as it exists).
        virtual std::string resolved(const std::string& path) = 0;
        virtual void createDirectories(const std::string& folder) = 0;
        virtual bool exists(const std::string& path) = 0;
        virtual void moveToTrash(const std::string& path) = 0;
        // The volume holding `path`; nothing when it cannot be read.
        virtual std::optional<Volume> volume(const std::string& path) = 0;
    };

    // Copies of the application that run now.
    class RunningApplication {
    public:
        virtual ~RunningApplication() = default;
        virtual std::string bundlePath() = 0;
        // An ordinary quit request, not a forced one.
        virtual void terminate() = 0;
        virtual bool isTerminated() = 0;
    };
    class RunningApplications {
    public:
        virtual ~RunningApplications() = default;
        virtual std::vector<std::shared_ptr<RunningApplication>> running(const std::string& bundleID) = 0;
    };

    // The modal questions.
    class Alerts {
    public:
        struct Answer {
            bool move = false;          // "Move to Applications" rather than "Not Now"
            bool dontAskAgain = false;  // the suppression box
        };
        virtual ~Alerts() = default;
        // Brings the application forward and asks "Move Dravik to Applications?".
        virtual Answer offer() = 0;
        // The warning "Couldn’t move Dravik" with `informative` below it.
        virtual void showFailure(const std::string& informative) = 0;
    };

    struct Dependencies {
        std::shared_ptr<UserDefaults> defaults{};      // required
        std::shared_ptr<BundleLocator> bundle{};       // required
        // Needed only once a bundle is found.
        std::shared_ptr<FileOperations> files{};
        std::shared_ptr<RunningApplications> applications{};
        std::shared_ptr<Alerts> alerts{};
        ProcessRunner* processes = nullptr;          // not owned
        std::shared_ptr<Clock> clock{};
        // Turns the event loop for a number of seconds.
        std::function<void(double seconds)> runLoop{};
        int processID = 0;
        // Ends the application after a successful move.
        std::function<void()> terminate{};
    };

    // Throws std::invalid_argument when `defaults` or `bundle` is missing.
    explicit ApplicationsMove(Dependencies dependencies);

    // Decides, asks and moves; on a successful move the application terminates.
    void offerIfNeeded();

    // The folder to move `app` into; nothing when it must stay where it is.
    // `resolve` standardises a path and resolves its links.
    using Resolve = std::function<std::string(const std::string&)>;
    static std::optional<std::string> destinationFolder(const std::string& app, const std::string& home,
                                                        bool systemApplicationsWritable, const Resolve& resolve);
    // The root of the read-only volume under "/Volumes/" that holds `path`.
    std::optional<std::string> diskImageVolume(const std::string& path);
    // Copies, replaces and relaunches; throws.
    void move(const std::string& source, const std::string& destinationFolder);
    // Quits the copies running from `bundle`; throws Failure when one stays open.
    void quitCopy(const std::string& bundle);

    // The live locator: this build never runs from a bundle.
    static std::shared_ptr<BundleLocator> noBundle();

private:
    Dependencies m_deps;
};

}  // namespace dravik
