#pragma once

#include <exception>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <vector>

#include "containers/ContainerEngine.h"
#include "containers/ContainerImage.h"
#include "containers/ContainerInstance.h"
#include "containers/ContainerStorageError.h"
#include "containers/ContainerStorageServicing.h"
#include "containers/ContainerVolume.h"

namespace dravik {

class ContainerCleanupPlan;
struct ContainerCleanupReceipt;
class ContainerEngineAccess;
class ContainerEngineDiscovery;
class ContainerEngineReader;
class ContainerServiceState;
struct ContainerServiceEnvironment;
class RegistryCleaning;

// A reviewed cleanup carried out on its engine: the checks that nothing
// changed since the review, the registries' clean-up, the volumes'
// deletion, the unused images' removal, the build cache and handing empty
// space back; a receipt of every confirmed change.
//
// Threads: any worker thread, never the main thread. One run at a time
// per service: the run marks the service state as cleaning for its whole
// length (which other parts refuse work beside) and a second run gets a
// one-line receipt. Every step blocks on the engine; the progress and
// checkpoint callbacks run on the run's thread, which goes on only after
// each returns. `stop` ends the step under way.
class ContainerReviewedCleanup {
public:
    using ProgressCallback = ContainerStorageServicing::ProgressCallback;
    using CheckpointCallback = ContainerStorageServicing::CheckpointCallback;

    static constexpr const char* kVolumeIdentityTemplate =
        "{\"CreatedAt\":{{json .CreatedAt}},\"Labels\":{{json .Labels}}}";
    static constexpr const char* kTrimImage = "alpine:3.20";
    static constexpr const char* kAnotherCleanup = "Another container cleanup is already running.";
    static constexpr const char* kPlanExpired = "The plan expired. Analyze again.";
    static constexpr const char* kRegistryReplaced =
        "A selected registry was replaced or its volume changed. Analyze again.";
    static constexpr const char* kRegistryChanged =
        "The registry changed since analysis. Refresh and review the new versions.";
    static constexpr const char* kNoColimaTool = "Colima\u2019s command-line tool wasn\u2019t found.";

    struct Parts {
        const ContainerEngineDiscovery& discovery;
        const ContainerEngineAccess& access;
        const ContainerEngineReader& reader;
        const RegistryCleaning& registries;
    };

    ContainerReviewedCleanup(const ContainerServiceEnvironment& environment, ContainerServiceState& state,
                             Parts parts)
        : m_env(environment),
          m_state(state),
          m_discovery(parts.discovery),
          m_access(parts.access),
          m_reader(parts.reader),
          m_registries(parts.registries) {}

    // Carries out one reviewed plan on its engine and returns what it did;
    // never throws. `checkpoint` gets a copy of the receipt after every
    // confirmed change.
    ContainerCleanupReceipt cleanup(const ContainerCleanupPlan& plan, const ProgressCallback& progress,
                                    const CheckpointCallback& checkpoint, std::stop_token stop = {});
    bool cleaning() const;

    // Whether the engine's volume still has the reviewed creation time and
    // labels; throws when the engine cannot be asked or the answer does not
    // decode.
    bool isReviewed(const ContainerEngine& engine, const ContainerVolume& volume, std::stop_token stop) const;
    // Returns when `volume` may still go: a passable name, the reviewed
    // identity, the same users as at review (`reviewed`) among `current`, and
    // none started since. Throws the first failed test; changes nothing.
    void checkVolume(const ContainerEngine& engine, const ContainerVolume& volume,
                     const std::vector<ContainerInstance>& reviewed, const std::vector<ContainerInstance>& current,
                     std::stop_token stop) const;
    // The error for a registry volume that `others` (at least one) also mount.
    static ContainerStorageError sharedVolumeError(const std::vector<ContainerInstance>& others,
                                                   const ContainerEngine& engine);
    // Stops and removes the plan's volume containers, then removes its
    // volumes, each after a last check. Every refusal is an issue line of
    // `receipt`, every removal a checkpoint; never throws.
    void deleteVolumes(const ContainerEngine& engine, const ContainerCleanupPlan& plan,
                       ContainerCleanupReceipt& receipt, std::stop_token stop) const;

    // The image's current tags without the "<none>:<none>" placeholder; throws.
    std::set<std::string> imageTags(const ContainerEngine& engine, const std::string& imageID,
                                    std::stop_token stop) const;
    // An image as the engine holds it now: its ID and every reference.
    struct ImageReferences {
        std::string id;
        std::set<std::string> tags;     // without "<none>:<none>"
        std::set<std::string> digests;  // repository@digest references
    };
    static constexpr const char* kImageReferencesTemplate =
        "{\"Id\":{{json .Id}},\"RepoTags\":{{json .RepoTags}},\"RepoDigests\":{{json .RepoDigests}}}";
    // The image an ID or reference names, with its references; throws.
    ImageReferences imageReferences(const ContainerEngine& engine, const std::string& reference,
                                    std::stop_token stop) const;
    // Removes a reviewed unused image with every reference the review
    // showed; nothing when it is gone, else why it stays (with the names it
    // took along given back where they can be).
    std::optional<std::string> removeImage(const ContainerEngine& engine, const ContainerImage& image,
                                           std::stop_token stop) const;
    static std::set<std::string> realTags(const std::vector<std::string>& tags);

    // Whether the engine's socket still answers.
    bool isReachable(const ContainerEngine& engine) const;
    // A receipt's reason when the engine no longer answers.
    static std::string unreachable(const ContainerEngine& engine);
    // A failed step's reason: the error's, or unreachable when the engine
    // no longer answers.
    std::string failureReason(const ContainerEngine& engine, const std::exception& error) const;

    // Gives the engine's freed blocks back to its disk image: Colima's own
    // tool on Colima's default socket, a privileged helper elsewhere. Throws.
    void trim(const ContainerEngine& engine, std::stop_token stop) const;
    void trimColima(std::stop_token stop) const;

private:
    void runCleanup(const ContainerCleanupPlan& plan, const ProgressCallback& progress,
                    const CheckpointCallback& checkpoint, ContainerCleanupReceipt& receipt, std::stop_token stop);

    const ContainerServiceEnvironment& m_env;
    ContainerServiceState& m_state;
    const ContainerEngineDiscovery& m_discovery;
    const ContainerEngineAccess& m_access;
    const ContainerEngineReader& m_reader;
    const RegistryCleaning& m_registries;
};

}  // namespace dravik
