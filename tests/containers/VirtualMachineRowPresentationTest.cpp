// Machine rows, their removal review, past cleanups and clearing the
// container receipts.
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <string>
#include <vector>

#include "containers/ContainerModelHarness.h"
#include "containers/ContainerStoredJson.h"
#include "containers/PastCleanupsPresentation.h"
#include "containers/VirtualMachineRowPresentation.h"
#include "core/DateStyles.h"
#include "core/SharedFormatters.h"

namespace dravik {
namespace {

using Provider = VirtualMachineProvider;
using Row = VirtualMachineRowPresentation;
using Changes = std::map<std::string, std::int64_t>;
// Decimal gigabyte, 10^9 bytes and not 2^30.
constexpr std::int64_t GB = 1'000'000'000;
// Passed in explicitly, so shortening paths to "~" doesn't depend on the account running the
// tests.
const std::string kHome = "/home/ana";
// Starts with a newline because it forms the tooltip's second line.
const std::string kAnalysisOnly = "\nAnalysis only. Remove it from its own manager.";

// Expected texts use the shared formatter, so the tests pin which number appears where and not how
// a byte count is spelled.
std::string size(std::int64_t bytes) { return SharedFormatters::shared().bytes(bytes); }

// Builds a measured machine whose native ID equals its name. Leaving out the location gives a
// folder under the home's .vms, so a test that wants no location has to reset it afterwards.
VirtualMachineStorage machine(Provider provider, std::string name, std::string state, bool identity = true,
                              std::optional<std::string> location = std::nullopt) {
    VirtualMachineStorage m;
    m.provider = provider;
    // Copies the name before the next line moves from it; in the other order the native ID would
    // be taken from a moved-from string.
    m.nativeID = name;
    m.name = std::move(name);
    m.state = std::move(state);
    // Reads the native ID for the same reason: name has been moved from by now.
    m.location = location ? location : std::optional<std::string>(kHome + "/.vms/" + m.nativeID);
    m.allocatedBytes = 3 * GB;
    if (identity) m.identity = "id-" + m.nativeID;
    return m;
}

// The native ID is replaced by the cache path after machine() has run. The review falls back on
// that path when the location is gone.
VirtualMachineStorage tartCache(bool identity) {
    auto m = machine(Provider::tart, "Downloaded images", "Used for new VMs", identity, kHome + "/.tart/cache");
    m.nativeID = kHome + "/.tart/cache";
    m.isDownloadCache = true;
    return m;
}

TEST(VirtualMachineRowPresentation, OffersWhatCanBeRemovedHereAndSaysWhyTheRestCannot) {
    struct Case {
        const char* what;
        VirtualMachineStorage machine;
        std::string icon;
        // Absent when the row offers no button at all, which differs from a button that is present
        // but disabled.
        std::optional<Row::Action> action;
        std::string tooltip;
        TXColor tint;
    };
    const std::string lima = "Lima \u00b7 ~/.vms/";
    // An action needs a removable provider, an identity and a machine that is shut down. If only
    // the shutdown lacks, the tooltip asks for it; if the provider or the identity rules removal
    // out, it says analysis only, as for the stopped Lima without identity. The tint follows the
    // state alone: stopped or powered off is tertiary, running is accent, and anything else, an
    // empty state included, is review. A running UTM machine is therefore accent although it can't
    // be removed here.
    const std::vector<Case> cases{
        {"Lima stopped", machine(Provider::lima, "default", "Stopped"), "desktopcomputer",
         Row::Action{"Review deletion\u2026", true, true}, lima + "default", TXColor::tertiary},
        {"Lima stopped without identity", machine(Provider::lima, "default", "Stopped", false), "desktopcomputer",
         std::nullopt, lima + "default" + kAnalysisOnly, TXColor::tertiary},
        {"Lima running", machine(Provider::lima, "k8s", "Running"), "desktopcomputer", std::nullopt,
         lima + "k8s\nShut it down in Lima to delete it here.", TXColor::accent},
        {"Lima suspended", machine(Provider::lima, "old", "Suspended"), "desktopcomputer", std::nullopt,
         lima + "old\nShut it down in Lima to delete it here.", TXColor::review},
        {"Lima with no state", machine(Provider::lima, "odd", ""), "desktopcomputer", std::nullopt,
         lima + "odd\nShut it down in Lima to delete it here.", TXColor::review},
        {"Colima powered off", machine(Provider::colima, "default", "poweroff"), "terminal",
         Row::Action{"Review deletion\u2026", true, true}, "Colima \u00b7 ~/.vms/default", TXColor::tertiary},
        {"Parallels", machine(Provider::parallels, "win", "Stopped"), "desktopcomputer", std::nullopt,
         "Parallels \u00b7 ~/.vms/win" + kAnalysisOnly, TXColor::tertiary},
        {"UTM", machine(Provider::utm, "arch", "Running"), "desktopcomputer", std::nullopt,
         "UTM \u00b7 ~/.vms/arch" + kAnalysisOnly, TXColor::accent},
        {"VMware Fusion", machine(Provider::vmware, "xp", "Stopped"), "desktopcomputer", std::nullopt,
         "VMware Fusion \u00b7 ~/.vms/xp" + kAnalysisOnly, TXColor::tertiary},
        {"Podman", machine(Provider::podman, "pm", "Stopped"), "desktopcomputer", std::nullopt,
         "Podman \u00b7 ~/.vms/pm" + kAnalysisOnly, TXColor::tertiary},
        {"Tart machine", machine(Provider::tart, "mac", "stopped"), "desktopcomputer", std::nullopt,
         "Tart \u00b7 ~/.vms/mac" + kAnalysisOnly, TXColor::tertiary},
        {"Tart cache", tartCache(true), "arrow.down.circle", Row::Action{"Move to Trash\u2026", false, true},
         "Tart \u00b7 ~/.tart/cache", TXColor::review},
        {"Tart cache without identity", tartCache(false), "arrow.down.circle", std::nullopt,
         "Tart \u00b7 ~/.tart/cache" + kAnalysisOnly, TXColor::review},
        {"the home folder itself", machine(Provider::other, "home", "Unknown", true, kHome), "desktopcomputer",
         std::nullopt, "Other virtual disks \u00b7 ~" + kAnalysisOnly, TXColor::review},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // After the machine come the size changes by machine id, the working and running flags,
        // whether sizes are shown, and the home folder used for shortening paths.
        const Row p = Row::make(c.machine, {}, false, false, true, kHome);
        EXPECT_EQ(p.icon, c.icon);
        EXPECT_EQ(p.action, c.action);
        EXPECT_EQ(p.tooltip, c.tooltip);
        EXPECT_EQ(p.stateTint, c.tint);
        // The state is shown as the manager spelled it, and an empty one stays empty.
        EXPECT_EQ(p.stateLine, c.machine.state);
        EXPECT_EQ(p.size, size(3 * GB));
        // Guards the two dereferences that follow.
        ASSERT_TRUE(p.reveal);
        EXPECT_EQ(p.reveal->help, "Show in Files");
        EXPECT_EQ(p.reveal->accessibilityLabel, "Show " + c.machine.name + " in Files");
    }

    // No location: no reveal, and the tooltip names only the provider.
    auto nowhere = machine(Provider::podman, "pm", "Stopped");
    // The helper can't build a machine without a location, so it is cleared here, together with
    // the measurement.
    nowhere.location.reset();
    nowhere.allocatedBytes.reset();
    const Row p = Row::make(nowhere, {}, false, false, true, kHome);
    EXPECT_FALSE(p.reveal);
    EXPECT_EQ(p.tooltip, "Podman" + kAnalysisOnly);
    // Two cases are kept apart: with sizes shown, an unmeasured machine says so; with sizes
    // switched off, the row has no size text at all.
    EXPECT_EQ(p.size, std::optional<std::string>("Not measured"));
    EXPECT_FALSE(Row::make(nowhere, {}, false, false, false, kHome).size);
}

TEST(VirtualMachineRowPresentation, TheButtonWaitsForTheModelAndThePage) {
    const auto stopped = machine(Provider::lima, "default", "Stopped");
    // Either flag alone disables the button, yet the action stays present, so the row keeps its
    // button while work goes on.
    for (const auto& [working, running, enabled] :
         {std::tuple{false, false, true}, std::tuple{true, false, false}, std::tuple{false, true, false}}) {
        const auto action = Row::make(stopped, {}, working, running, true, kHome).action;
        ASSERT_TRUE(action);
        EXPECT_EQ(action->enabled, enabled) << working << running;
    }
}

TEST(VirtualMachineRowPresentation, AChangeOfFiftyMebibytesOrMoreShowsInTheStateLine) {
    // The extremes guard the sign handling: negating the smallest 64-bit value would overflow, so
    // a change of -2^63 is expected to show the magnitude 2^63 - 1, which is size(kMax).
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    const auto m = machine(Provider::lima, "default", "Stopped");
    struct Case {
        std::int64_t change;
        std::string line;
    };
    // The threshold is 50 x 1,048,576 = 52,428,800 bytes and is inclusive in both directions; one
    // byte less leaves the bare state. The sign of a decrease is U+2212, not an ASCII hyphen, so a
    // plain "-" in the code would fail here.
    for (const auto& c : {Case{52'428'800, "Stopped \u00b7 +" + size(52'428'800) + " since last scan"},
                          Case{-52'428'800, "Stopped \u00b7 \u2212" + size(52'428'800) + " since last scan"},
                          Case{52'428'799, "Stopped"}, Case{-52'428'799, "Stopped"},
                          Case{kMax, "Stopped \u00b7 +" + size(kMax) + " since last scan"},
                          Case{kMin, "Stopped \u00b7 \u2212" + size(kMax) + " since last scan"}}) {
        EXPECT_EQ(Row::make(m, Changes{{m.id(), c.change}}, false, false, true, kHome).stateLine, c.line) << c.change;
    }
    // Changes are looked up by machine id. This one belongs to "Lima:other", so the row of
    // "Lima:default" ignores it, large as it is.
    EXPECT_EQ(Row::make(m, Changes{{"Lima:other", 9 * GB}}, false, false, true, kHome).stateLine, "Stopped");
}

TEST(VirtualMachineRowPresentation, AListSetsDividersBetweenRowsAndAboveTheFirstWhenAsked) {
    // Three rows give a first, a middle and a last one to check.
    const std::vector<VirtualMachineStorage> machines{machine(Provider::utm, "a", "Stopped"),
                                                      machine(Provider::utm, "b", "Stopped"),
                                                      machine(Provider::utm, "c", "Stopped")};
    for (const bool above : {false, true}) {
        const auto list = VirtualMachineListPresentation::make(machines, {}, false, false, false, above, kHome);
        ASSERT_EQ(list.entries.size(), 3u);
        // The flag decides about the first row alone; the two rows after it have a divider in both
        // passes.
        EXPECT_EQ(list.entries[0].dividerAbove, above);
        EXPECT_TRUE(list.entries[1].dividerAbove && list.entries[2].dividerAbove);
        EXPECT_EQ(list.entries[2].row.name, "c");
        // This list is made with sizes switched off, so its rows carry none although the machines
        // are measured.
        EXPECT_FALSE(list.entries[0].row.size);
    }
}

TEST(VirtualMachineRemovalReviewPresentation, TrashAndDeleteReviewsSayWhatGoesAndWhere) {
    using Review = VirtualMachineRemovalReviewPresentation;
    // The review is put together from an id and a machine directly, without
    // VirtualMachineRemoval::make, so state, identity and age play no part in these texts.
    const auto trash = Review::make({Uuid::random(), tartCache(true)}, false, kHome);
    EXPECT_TRUE(trash.trash);
    EXPECT_EQ(trash.title, "Move downloaded images to Trash?");
    EXPECT_EQ(trash.subtitle, "Tart \u00b7 " + size(3 * GB));
    EXPECT_EQ(trash.location, "~/.tart/cache");
    EXPECT_EQ(trash.explanation, "Images Tart downloaded to create VMs. Your VMs are not touched. Creating a VM from "
                                 "one of these images downloads it again.");
    EXPECT_EQ(trash.note, "Freed when you empty the Trash. Until then you can put it back.");
    // A move to the Trash can be taken back, so nothing has to be acknowledged and the confirm
    // button is enabled with the flag false.
    EXPECT_FALSE(trash.acknowledgement);
    EXPECT_EQ(trash.confirmTitle, "Move to Trash");
    EXPECT_TRUE(trash.confirmEnabled);
    EXPECT_FALSE(trash.confirmDestructive);

    auto lima = machine(Provider::lima, "default", "Stopped");
    // The acknowledgement changes nothing but the confirm button; the texts must be the same in
    // both passes.
    for (const bool acknowledged : {false, true}) {
        const auto del = Review::make({Uuid::random(), lima}, acknowledged, kHome);
        EXPECT_FALSE(del.trash);
        EXPECT_EQ(del.title, "Delete this virtual machine?");
        EXPECT_EQ(del.subtitle, "default \u00b7 Lima");
        EXPECT_EQ(del.location, kHome + "/.vms/default");  // whole, not home-relative
        EXPECT_EQ(del.note, "Measured here: " + size(3 * GB) +
                                ". Disks outside this folder may also belong to the machine; this is not a guaranteed "
                                "space saving.");
        EXPECT_EQ(del.acknowledgement, std::optional<std::string>("I understand this cannot be undone"));
        EXPECT_EQ(del.confirmTitle, "Delete permanently");
        EXPECT_TRUE(del.confirmDestructive);
        EXPECT_EQ(del.confirmEnabled, acknowledged);
    }

    // Without a location or a measurement.
    lima.location.reset();
    lima.allocatedBytes.reset();
    const auto unmeasured = Review::make({Uuid::random(), lima}, false, kHome);
    // Without a location the native ID takes its place, which machine() made equal to the name.
    EXPECT_EQ(unmeasured.location, "default");
    // An absent size is worded differently in the two reviews: "Not available" in the deletion
    // note, "Not measured" in the Trash subtitle below.
    EXPECT_TRUE(unmeasured.note.starts_with("Measured here: Not available. Disks outside"));
    auto cache = tartCache(true);
    cache.location.reset();
    cache.allocatedBytes.reset();
    const auto images = Review::make({Uuid::random(), cache}, false, kHome);
    EXPECT_EQ(images.subtitle, "Tart \u00b7 Not measured");
    // The fallback is printed whole, unlike the location, which the Trash review shortens to
    // "~/.tart/cache".
    EXPECT_EQ(images.location, kHome + "/.tart/cache");  // its native id
}

// ---- Past cleanups ----

ContainerCleanupReceipt receipt(int n) {
    ContainerCleanupReceipt r;
    r.id = Uuid::random();
    // Goes n days back from a fixed instant, so receipt(0) is the newest and a larger n is older.
    r.date = Date::since1970(1'772'000'000 - n * 86'400);
    // The summaries below print this engine as "Docker Desktop", so they depend on its place in
    // allCases.
    r.engine = ContainerEngine::allCases()[1];
    // The same n serves as the image count, which is why receipt(3) reads "3 images removed".
    r.removedImageCount = n;
    return r;
}

VirtualMachineReceipt machineReceipt(bool removed, std::optional<bool> confirmed) {
    // Filled by position, so it depends on the receipt's field order: the nullopt is the trashed
    // path and the last value is the confirmation.
    return {Uuid::random(), Date::since1970(1'772'000'000), "default", "Lima", removed, "Done.", std::nullopt,
            confirmed};
}

TEST(PastCleanupsPresentation, IsAbsentWithoutReceiptsAndShowsFiveOfEach) {
    // With no receipts of either kind there is no presentation, not an empty one.
    EXPECT_FALSE(PastCleanupsPresentation::make({}, {}, false));
    const auto onlyMachines = PastCleanupsPresentation::make({}, {machineReceipt(true, std::nullopt)}, false);
    ASSERT_TRUE(onlyMachines);
    // A kind without receipts is absent by itself, while the other still shows.
    EXPECT_FALSE(onlyMachines->containers);
    ASSERT_TRUE(onlyMachines->machines);
    EXPECT_EQ(onlyMachines->machines->rows.size(), 1u);

    std::vector<ContainerCleanupReceipt> seven;
    for (int i = 0; i < 7; ++i) seven.push_back(receipt(i));
    // Six copies of one receipt share a single id, so for machines just the number of rows is
    // compared.
    std::vector<VirtualMachineReceipt> six(6, machineReceipt(false, std::nullopt));
    const auto p = PastCleanupsPresentation::make(seven, six, false);
    ASSERT_TRUE(p && p->containers && p->machines);
    ASSERT_EQ(p->containers->rows.size(), 5u);
    // The first five are kept in the order given: rows 0 and 4 are receipts 0 and 4, and receipts
    // 5 and 6 drop out.
    EXPECT_EQ(p->containers->rows[0].id, seven[0].id.string());
    EXPECT_EQ(p->containers->rows[4].id, seven[4].id.string());
    EXPECT_EQ(p->machines->rows.size(), 5u);
    EXPECT_TRUE(p->containers->clearEnabled);
    // The last argument disables clearing while the rows stay visible.
    EXPECT_FALSE(PastCleanupsPresentation::make(seven, {}, true)->containers->clearEnabled);
}

TEST(PastCleanupsPresentation, AContainerReceiptSaysWhatWentAndHowMuchCameBack) {
    struct Case {
        const char* what;
        ContainerCleanupReceipt receipt;
        std::string summary;
        // Absent means that no measurement line is shown, which differs from a line saying that
        // the change was not available.
        std::optional<std::string> measurement;
        // True when both the size before and the size after are known, even if nothing was gained.
        bool measured;
        std::vector<std::string> details;
        std::string status;
    };
    auto bare = receipt(2);
    auto full = receipt(3);
    // Sets the parts that add something to the summary, and an issue as well. The issue alone
    // turns the status into "Cleanup needs review".
    full.removedRepositories = {"team/api", "team/web"};
    full.deletedManifestCount = 4;
    full.clearedBuildCache = true;
    full.removedVolumes = {"pgdata"};
    full.removedContainers = {"db"};
    full.returnedEmptySpace = true;
    // 9 GB before and 6 GB after must read as a reduction of 3 GB.
    full.beforeAllocated = 9 * GB;
    full.afterAllocated = 6 * GB;
    full.issues = {"The registry didn\u2019t start again."};
    // The disk grew from 5 to 6 GB; the reduction is held at zero instead of going negative.
    auto grew = receipt(0);
    grew.beforeAllocated = 5 * GB;
    grew.afterAllocated = 6 * GB;
    // A false flag and an empty volume list must read like unset ones: the summary gets no part
    // for either.
    grew.clearedBuildCache = false;
    grew.removedVolumes = std::vector<std::string>{};
    // One size alone can't give a difference, so this counts as not measured.
    auto half = receipt(0);
    half.beforeAllocated = 5 * GB;
    // A daemon on this computer's own storage: no disk to measure, no registry work.
    auto local = receipt(2);
    // This flag drops the measurement line and adds "space freed at once". Without registry work
    // the count of cleared services and the count of manifests go too.
    local.freedSpaceDirectly = true;
    local.removedVolumes = std::vector<std::string>{"cache"};
    auto localWithRegistry = local;
    // Registry work brings back the service count, the repository line and the manifest count,
    // though the space is still freed directly.
    localWithRegistry.removedRepositories = {"team/api"};
    localWithRegistry.deletedManifestCount = 1;
    auto localNothing = receipt(0);
    localNothing.freedSpaceDirectly = true;
    const std::string notAvailable = "Allocated disk change was not available for measurement.";
    // Begins with a space because the count goes in front of it. It ends with the same sentence
    // that a cleanup without registry work shows alone.
    const std::string manifests = " manifest deletions confirmed. Permanent deletion; no Trash recovery.";
    // Except where space was freed directly, the first detail is the joined repository list and
    // stays as an empty string when there is none. A daemon without registry work leaves that line
    // out, so its details can shrink to the one sentence about permanent deletion.
    const std::vector<Case> cases{
        {"nothing but images", bare, "Docker Desktop \u00b7 0 services cleared \u00b7 2 images removed", notAvailable,
         false, {"", "0" + manifests}, "Cleanup complete"},
        {"everything", full,
         "Docker Desktop \u00b7 2 services cleared \u00b7 3 images removed \u00b7 build cache cleared \u00b7 1 volumes "
         "deleted \u00b7 empty space returned",
         size(3 * GB) + " reduction in allocated storage observed. Space reclamation may continue afterward.", true,
         {"team/api, team/web", "Volumes deleted: pgdata", "Stopped containers removed: db", "4" + manifests,
          "The registry didn\u2019t start again."},
         "Cleanup needs review"},
        {"a disk that grew", grew, "Docker Desktop \u00b7 0 services cleared \u00b7 0 images removed",
         size(0) + " reduction in allocated storage observed. Space reclamation may continue afterward.", true,
         {"", "0" + manifests}, "Cleanup complete"},
        {"only the size before", half, "Docker Desktop \u00b7 0 services cleared \u00b7 0 images removed",
         notAvailable, false, {"", "0" + manifests}, "Cleanup complete"},
        {"a daemon on this computer", local,
         "Docker Desktop \u00b7 2 images removed \u00b7 1 volumes deleted \u00b7 space freed at once", std::nullopt, false,
         {"Volumes deleted: cache", "Permanent deletion; no Trash recovery."}, "Cleanup complete"},
        {"a daemon on this computer with a registry", localWithRegistry,
         "Docker Desktop \u00b7 1 services cleared \u00b7 2 images removed \u00b7 1 volumes deleted \u00b7 space freed at "
         "once",
         std::nullopt, false, {"team/api", "Volumes deleted: cache", "1" + manifests}, "Cleanup complete"},
        {"a daemon on this computer, nothing removed", localNothing, "Docker Desktop \u00b7 0 images removed",
         std::nullopt, false, {"Permanent deletion; no Trash recovery."}, "Cleanup complete"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Copies the row out, because the presentation it comes from is a temporary that ends with
        // this statement; a reference would dangle.
        const auto row = PastCleanupsPresentation::make({c.receipt}, {}, false)->containers->rows.at(0);
        EXPECT_EQ(row.summary, c.summary);
        EXPECT_EQ(row.measurement, c.measurement);
        EXPECT_EQ(row.measured, c.measured);
        std::vector<std::string> details;
        for (const auto& d : row.details) details.push_back(d.text);
        EXPECT_EQ(details, c.details);
        EXPECT_EQ(row.status.text, c.status);
        EXPECT_EQ(row.date, DateStyles::longDate(c.receipt.date));
        // Issues come after the other details, so the last detail is marked as one exactly when
        // the receipt has any.
        EXPECT_EQ(row.details.back().issue, !c.receipt.issues.empty());
    }
}

TEST(PastCleanupsPresentation, AMachineReceiptSaysWhetherTheRemovalWasConfirmed) {
    struct Case {
        bool removed;
        std::optional<bool> confirmed;
        std::string text, symbol;
        TXColor color;
    };
    // An absent confirmation counts as no doubt and reads like true. An explicit false turns a
    // removal into "Removal not confirmed", and a machine that was not removed reads "Needs
    // review".
    for (const auto& c : {Case{true, std::nullopt, "default \u00b7 Removed", "checkmark.circle", TXColor::accentDeep},
                          Case{true, true, "default \u00b7 Removed", "checkmark.circle", TXColor::accentDeep},
                          Case{true, false, "default \u00b7 Removal not confirmed", "exclamationmark.circle",
                               TXColor::review},
                          Case{false, std::nullopt, "default \u00b7 Needs review", "exclamationmark.circle",
                               TXColor::review}}) {
        // The row is copied before the temporary presentation goes away.
        const auto row = PastCleanupsPresentation::make({}, {machineReceipt(c.removed, c.confirmed)}, false)
                             ->machines->rows.at(0);
        EXPECT_EQ(row.status, (PastCleanupsPresentation::Status{c.text, c.symbol, c.color}));
        EXPECT_EQ(row.message, "Done.");
    }
}

// ---- Clearing the receipts ----

TEST(ClearReceipts, ForgetsTheStoredReceiptsButNotAnUnfinishedCleanup) {
    test::ContainerModelHarness harness;
    const std::vector<ContainerCleanupReceipt> stored{receipt(1), receipt(2)};
    // Written before make(), since the model takes up the stored receipts when it is built.
    harness.defaults->setData(ContainerCleanupReceipt::kReceiptsKey, ContainerStoredJson::encode(stored));
    harness.make();
    ASSERT_EQ(harness.model->pastCleanups().receipts()->size(), 2u);
    // The unfinished cleanup's checkpoint: it becomes a receipt at start, and
    // a new one written afterwards stays untouched by clearing.
    harness.defaults->setData(ContainerCleanupReceipt::kUnfinishedKey, ContainerStoredJson::encode(receipt(3)));

    // While work shows its status nothing is cleared.
    const auto s = test::snapshotOf(ContainerEngine::allCases()[1], *harness.clock);
    harness.show(s);
    // Keeps a read pending, so the model still has a status when clearing is first asked for;
    // releaseRead() ends that before the second call.
    harness.holdRead();
    // Without a status the refused clearing below would prove nothing.
    ASSERT_TRUE(harness.model->activity().status().value());
    harness.model->pastCleanups().clearReceipts();
    // The refused call must leave both the list in memory and the stored data as they were.
    EXPECT_EQ(harness.model->pastCleanups().receipts()->size(), 2u);
    EXPECT_TRUE(harness.defaults->data(ContainerCleanupReceipt::kReceiptsKey));
    harness.releaseRead();

    // The same call now goes through: the list is emptied and the stored key removed, while the
    // checkpoint under its own key remains.
    harness.model->pastCleanups().clearReceipts();
    EXPECT_TRUE(harness.model->pastCleanups().receipts()->empty());
    EXPECT_FALSE(harness.defaults->data(ContainerCleanupReceipt::kReceiptsKey));
    EXPECT_TRUE(harness.defaults->data(ContainerCleanupReceipt::kUnfinishedKey));
    // Read back from the file the suite keeps.
    EXPECT_FALSE(UserDefaults::openSuite(UserDefaults::kStandardSuite)->data(ContainerCleanupReceipt::kReceiptsKey));
}

}  // namespace
}  // namespace dravik
