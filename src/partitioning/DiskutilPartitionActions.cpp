/*
 * Turns a resolved partition action into one diskutil command and runs it, or hands an exFAT grow
 * to the resizer. perform() takes the grow aside first; for the other cases command() picks the
 * arguments by the action's type, and perform() adds standard input where a passphrase goes with
 * them. The commands name their targets by the identifiers stored in the action, so it has to be
 * resolved against a fresh reading just before. resizeLimits() changes nothing: it asks diskutil
 * for a property list and reads two numbers from it.
 */
#include "partitioning/DiskutilPartitionActions.h"

#include <optional>
#include <utility>

#include "core/TextRules.h"
#include "exfatgrow/ExFATGrower.h"
#include "exfatgrow/GrowError.h"
#include "partitioning/DiskutilLayoutReader.h"
#include "partitioning/PartitioningPaths.h"

namespace dravik {
namespace {

// Gathers the call operators of the lambdas into one visitor. std::visit needs a handler for each
// alternative, so a case added to PartitionAction without a lambda in command() fails to compile.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

using Arguments = std::vector<std::string>;

// One diskutil command; the passphrase, when there is one, goes on standard
// input only.
struct Command {
    Arguments arguments;
    // Presence decides, not content: an empty passphrase is still passed as input, while nothing
    // means the command runs without any.
    std::optional<std::string> input = std::nullopt;
};

// Goes by the format alone and doesn't look at apfsContainer, which is why AddVolume tests that
// one for itself.
bool isContainer(const DiskSegment& segment) { return segment.format == PartitionFormat::apfs; }

// The suffix marks the number as plain bytes, so no rounding to a larger unit takes place:
// 16777216 becomes "16777216B".
std::string sizeArgument(std::int64_t bytes) { return std::to_string(bytes) + "B"; }

std::string personality(NewPartitionFormat format) { return std::string(diskutilPersonality(format)); }

// Blanks trimmed from both ends and nothing else: a new name is not
// upper-cased, whatever the format.
std::string trimmed(const std::string& name) { return std::string(trimmingBlanks(name)); }

// Only builds the command; nothing runs here. The target's identifier is used as it stands in the
// action.
Command command(const PartitionAction::Case& value) {
    using A = PartitionAction;
    return std::visit(
        Overloaded{
            [](const A::Erase& a) -> Command {
                const std::string& id = a.segment.id;
                // An APFS container can't be reformatted like a plain volume: it is deleted, and
                // the format, name and size that follow describe the volume put in its place. The
                // "0" asks for all of the room, as it does in the Add case.
                if (isContainer(a.segment))
                    return {{"apfs", "deleteContainer", id, personality(a.format), label(a.format, a.name), "0"}};
                return {{"eraseVolume", personality(a.format), label(a.format, a.name), id}};
            },
            [](const A::Rename& a) -> Command {
                // A mounted partition is named by its mount point, any other by its identifier.
                return {{"rename", a.segment.mountPoint.value_or(a.segment.id), trimmed(a.name)}};
            },
            [](const A::Delete& a) -> Command {
                if (isContainer(a.segment)) return {{"apfs", "deleteContainer", a.segment.id}};
                // With "free" as the format, diskutil removes the partition and leaves unallocated
                // space. "none" only fills the place of the name, which the command expects all
                // the same.
                return {{"eraseVolume", "free", "none", a.segment.id}};
            },
            [](const A::Add& a) -> Command {
                // diskutil is given no offset: the new partition goes right behind the one named
                // here. This is why resolvedAdd() insists that `after` is still the last partition
                // before the chosen gap.
                return {{"addPartition", a.after.id, personality(a.format), label(a.format, a.name),
                         a.size ? sizeArgument(*a.size) : "0"}};
            },
            [](const A::Resize& a) -> Command {
                // Splits containers from plain volumes just as resizeLimits() does, so the limits
                // come from the same verb that later does the resizing. Change both together.
                if (isContainer(a.segment)) return {{"apfs", "resizeContainer", a.segment.id, sizeArgument(a.to)}};
                return {{"resizeVolume", a.segment.id, sizeArgument(a.to)}};
            },
            [](const A::GrowExFAT&) -> Command { return {}; },
            [](const A::EraseDisk& a) -> Command {
                // The new map is a GUID one, which checkChangeable() demands, so the scheme
                // doesn't bar the erased disk from later changes.
                return {{"eraseDisk", personality(a.format), label(a.format, a.name), "GPT", a.disk.id}};
            },
            [](const A::ConvertToAPFS& a) -> Command { return {{"apfs", "convert", a.segment.id}}; },
            [](const A::FirstAid& a) -> Command { return {{"repairVolume", a.segment.id}}; },
            [](const A::Mount& a) -> Command { return {{"mount", a.segment.id}}; },
            [](const A::Unmount& a) -> Command { return {{"unmount", a.segment.id}}; },
            [](const A::Eject& a) -> Command { return {{"eject", a.disk.id}}; },
            [](const A::AddVolume& a) -> Command {
                // Has to come before the dereference in the next statement, which is undefined on
                // an empty optional.
                if (!a.container.apfsContainer) throw GrowError("This partition isn’t an APFS container");
                return {{"apfs", "addVolume", *a.container.apfsContainer,
                         a.caseSensitive ? "Case-sensitive APFS" : "APFS", trimmed(a.name)}};
            },
            [](const A::RenameVolume& a) -> Command { return {{"rename", a.volume.id, trimmed(a.name)}}; },
            [](const A::DeleteVolume& a) -> Command { return {{"apfs", "deleteVolume", a.volume.id}}; },
            [](const A::MountVolume& a) -> Command { return {{"mount", a.volume.id}}; },
            [](const A::UnmountVolume& a) -> Command { return {{"unmount", a.volume.id}}; },
            [](const A::EncryptVolume& a) -> Command {
                // The passphrase stays out of the arguments because other processes can see a
                // running command's argument list.
                return {{"apfs", "encryptVolume", a.volume.id, "-user", "disk", "-stdinpassphrase"}, a.passphrase};
            },
            [](const A::DecryptVolume& a) -> Command {
                return {{"apfs", "decryptVolume", a.volume.id, "-user", "disk", "-stdinpassphrase"}, a.passphrase};
            },
            [](const A::UnlockVolume& a) -> Command {
                return {{"apfs", "unlockVolume", a.volume.id, "-stdinpassphrase"}, a.passphrase};
            },
        },
        value);
}

}  // namespace

DiskutilPartitionActions::DiskutilPartitionActions(std::shared_ptr<DiskAuthorizer> authorizer, std::string snapshots,
                                                   DiskUtility utility, Clock& clock)
    : m_authorizer(std::move(authorizer)), m_snapshots(std::move(snapshots)), m_utility(utility), m_clock(clock) {}

void DiskutilPartitionActions::perform(const PartitionAction& action) {
    // Has to come before command(), whose handler for this case returns an empty argument list
    // that would start diskutil without a verb.
    if (const auto* grow = std::get_if<PartitionAction::GrowExFAT>(&action.value())) {
        growExFAT(grow->segment);
        return;
    }
    const Command c = command(action.value());
    if (c.input)
        m_utility.run(c.arguments, *c.input);
    else
        m_utility.run(c.arguments);
}

void DiskutilPartitionActions::growExFAT(const DiskSegment& segment) {
    // The partition UUID is preferred for the snapshot because it stays with the partition, while
    // an identifier such as disk4s2 can change when the disk is attached again.
    const std::string snapshot =
        PartitioningPaths::snapshotURL(segment.partitionUUID.value_or(segment.id), m_snapshots, m_clock);
    // A local copy for the lambda to capture by value: the callback then shares ownership of the
    // authoriser and doesn't depend on `this`.
    const std::shared_ptr<DiskAuthorizer> authorizer = m_authorizer;
    // Any MoveStartPlan is accepted without asking, and the text callback drops what it is given,
    // so the caller of perform() learns nothing until it returns or throws.
    ExFATGrower::grow(
        segment.id, snapshot, [authorizer](const std::string& device) { return authorizer->open(device); },
        [](const MoveStartPlan&) { return true; }, [](const std::string&) {}, m_utility);
}

SizeLimits DiskutilPartitionActions::resizeLimits(const DiskSegment& segment) {
    const std::string failure = "The system couldn't work out how far " + segment.displayName() + " can be resized";
    // The word "limits" stands where a size would go and makes the resize verb a query.
    const Arguments arguments = isContainer(segment)
                                    ? Arguments{"apfs", "resizeContainer", segment.id, "limits", "-plist"}
                                    : Arguments{"resizeVolume", segment.id, "limits", "-plist"};
    const PlistValue limits(m_utility.plist(arguments, failure));
    const auto minimum = DiskutilLayoutReader::int64(limits.find("MinimumSizeNoGuard"));
    const auto maximum = DiskutilLayoutReader::int64(limits.find("MaximumSize"));
    // One message covers a failed command and an unusable answer. Equal limits are accepted and
    // describe a partition with just one possible size; a maximum below the minimum is refused.
    if (!minimum || !maximum || *maximum < *minimum) throw GrowError(failure);
    return {*minimum, *maximum};
}

}  // namespace dravik
