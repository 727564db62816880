/*
 * Runs analyses and removals through the service and publishes their results as observable values.
 * An analysis is one service call; a removal is two, the removal itself and then a rescan, with
 * m_working set from the first to the end of the second. Public methods check that flag before
 * they start work, and the continuations clear it on the main thread. Receipts and the size
 * baseline go through the user defaults, so both outlive the model.
 */
#include "containers/VirtualMachineStorageModel.h"

#include <cerrno>
#include <stdexcept>
#include <utility>
#include <variant>

#include "containers/ContainerStorageError.h"
#include "containers/LocalContainerCommandRunner.h"
#include "containers/VirtualMachineStorageService.h"
#include "core/Saturating.h"
#include "core/json/JsonCoding.h"
#include "core/json/JsonStream.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/MainExecutor.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

namespace dravik {
namespace {

// The service the application uses: the person's home, the local runner.
class StandardService final : public VirtualMachineStorageServicing {
public:
    VirtualMachineScan scan(const std::vector<std::string>& extraFolders) const override {
        return m_service.scan(extraFolders);
    }
    VirtualMachineReceipt remove(const VirtualMachineRemoval& removal) override { return m_service.remove(removal); }

private:
    LocalContainerCommandRunner m_runner;
    // Built from m_runner, so it must stay declared after it: members are initialized in
    // declaration order.
    VirtualMachineStorageService m_service{m_runner, Paths::home(), Clock::system()};
};

// Only a path that is certainly gone counts: one that cannot be looked at
// may still be there.
bool isGone(const std::string& path) {
    int error = 0;
    if (statNoFollow(path, &error)) return false;
    // A permission error, for one, leaves the answer at false. As links are not followed, a
    // dangling link also counts as present.
    return error == ENOENT || error == ENOTDIR;
}

}  // namespace

std::shared_ptr<VirtualMachineStorageModel> VirtualMachineStorageModel::create(Dependencies dependencies) {
    if (!dependencies.executor) throw std::invalid_argument("the virtual-machine model needs a main executor");
    if (!dependencies.service) dependencies.service = std::make_shared<StandardService>();
    // The empty owner makes this a non-null pointer that owns nothing, so the system clock is
    // never deleted through it.
    if (!dependencies.clock) dependencies.clock = std::shared_ptr<Clock>(std::shared_ptr<Clock>(), &Clock::system());
    // The constructor is private, which rules out make_shared. The shared_ptr must exist before
    // any service call, because onService() uses shared_from_this().
    std::shared_ptr<VirtualMachineStorageModel> model(new VirtualMachineStorageModel(std::move(dependencies)));
    model->restoreReceipts();
    return model;
}

VirtualMachineStorageModel::VirtualMachineStorageModel(Dependencies d)
    : m_service(std::move(d.service)),
      m_defaults(std::move(d.defaults)),
      m_executor(std::move(d.executor)),
      m_folderPicker(std::move(d.folderPicker)),
      m_clock(std::move(d.clock)) {}

void VirtualMachineStorageModel::restoreReceipts() {
    if (!m_defaults) return;
    const auto data = m_defaults->data(kReceiptsKey);
    if (!data) return;
    // Data that does not decode stays as it is until the next removal.
    if (auto stored = json::decodeStandard<std::vector<VirtualMachineReceipt>>(*data)) m_receipts.set(std::move(*stored));
}

// The worker's closure captures the service and the call, not the model, so everything a call
// needs must be copied into it beforehand.
template <class Result, class Call, class Then>
void VirtualMachineStorageModel::onService(Call call, Then then) {
    // The continuation keeps the model, and only ever lets it go on the main thread.
    m_steps.run([service = m_service, call = std::move(call)]() -> Result { return call(*service); },
                [self = shared_from_this(), then = std::move(then)](Result result) mutable { then(*self, std::move(result)); });
}

// Call it after the values are set, so that an observer of the counter reads the new state.
void VirtualMachineStorageModel::publish() { m_updates.set(m_updates.value() + 1); }

void VirtualMachineStorageModel::setPlan(std::nullopt_t) {
    m_plan.set(std::nullopt);
    publish();
}

void VirtualMachineStorageModel::clearError() {
    m_error.set(std::nullopt);
    publish();
}

void VirtualMachineStorageModel::analyze() {
    if (m_working.value()) return;
    m_working.set(true);
    m_error.set(std::nullopt);
    // A review made from the old scan must not survive into the new one.
    m_plan.set(std::nullopt);
    publish();
    // A copy for the worker, since m_folders belongs to the main thread and may grow while the
    // scan runs.
    std::vector<std::string> folders(m_folders.begin(), m_folders.end());
    onService<VirtualMachineScan>(
        [folders = std::move(folders)](VirtualMachineStorageServicing& service) { return service.scan(folders); },
        [](VirtualMachineStorageModel& model, VirtualMachineScan result) { model.finishAnalysis(std::move(result)); });
}

std::map<std::string, std::int64_t> VirtualMachineStorageModel::readBaseline() const {
    std::map<std::string, std::int64_t> baseline;
    if (!m_defaults) return baseline;
    const auto stored = m_defaults->dictionary(kBaselineKey);
    if (!stored) return baseline;
    for (const auto& [id, value] : stored->entries) {
        const auto* bytes = std::get_if<std::int64_t>(&value);
        // One entry that is not an integer discards the entries read before it too, so no partial
        // baseline is compared.
        if (!bytes) return {};  // a baseline of another shape counts as none
        baseline.emplace(id, *bytes);
    }
    return baseline;
}

void VirtualMachineStorageModel::finishAnalysis(VirtualMachineScan result) {
    // Read before it is overwritten below. With 100 bytes stored and 130 measured, the change is
    // +30 and 130 becomes the next baseline. A machine seen for the first time gets no change.
    auto baseline = readBaseline();
    std::map<std::string, std::int64_t> changes;
    for (const auto& machine : result.machines) {
        if (!machine.allocatedBytes) continue;
        const auto earlier = baseline.find(machine.id());
        // A stored size is outside input: the difference saturates.
        if (earlier != baseline.end())
            changes.emplace(machine.id(), saturatingSubtract(*machine.allocatedBytes, earlier->second));
    }
    m_changes.set(std::move(changes));
    // Machines that are absent or unmeasured in this scan keep their earlier value, so they can be
    // compared again when they return.
    for (const auto& machine : result.machines)
        if (machine.allocatedBytes) baseline[machine.id()] = *machine.allocatedBytes;
    if (m_defaults) {
        DefaultsDictionary stored;
        for (const auto& [id, bytes] : baseline) stored.entries.emplace(id, bytes);
        m_defaults->set(kBaselineKey, stored);
    }
    m_scan.set(std::move(result));
    m_working.set(false);
    publish();
}

void VirtualMachineStorageModel::review(const VirtualMachineStorage& machine) {
    if (m_working.value()) return;
    try {
        // The age limit is measured from this moment, hence the clock; a refusal becomes the
        // published error.
        m_plan.set(VirtualMachineRemoval::make(machine, m_clock->now()));
    } catch (const ContainerStorageError& refused) {
        m_error.set(refused.message());
    }
    publish();
}

void VirtualMachineStorageModel::remove(const VirtualMachineRemoval& removal) {
    if (m_working.value()) return;
    // The id ties the request to the open review. A repeated or outdated request finds no plan, or
    // another id, and is dropped.
    if (!m_plan.value() || m_plan.value()->id != removal.id) return;
    // The plan's copy is the reviewed one; the caller's is only its key.
    const VirtualMachineRemoval reviewed = *m_plan.value();
    m_working.set(true);
    // Created before the plan is cleared and published, so an observer that reacts to either
    // already finds the task to wait for.
    m_removalTask = std::make_shared<TaskCompletion>(m_executor);
    m_plan.set(std::nullopt);
    publish();
    std::function<void()> end;
    // Announced before the service starts to change the disk. The returned function travels
    // through both continuations and runs in endRemoval().
    if (onDiskChangeStarting) end = onDiskChangeStarting(reviewed.machine.coveredPaths());
    onService<VirtualMachineReceipt>(
        [reviewed](VirtualMachineStorageServicing& service) { return service.remove(reviewed); },
        [machine = reviewed.machine, end = std::move(end)](VirtualMachineStorageModel& model,
                                                           VirtualMachineReceipt receipt) mutable {
            model.finishRemoval(machine, receipt, std::move(end));
        });
}

void VirtualMachineStorageModel::finishRemoval(const VirtualMachineStorage& machine,
                                               const VirtualMachineReceipt& receipt, std::function<void()> end) {
    // The disk is asked which paths are gone; a covered path that is still there is not reported
    // as moved.
    std::vector<DiskMapMove> kept;
    for (auto& move : moves(machine, receipt.trashedPath))
        if (isGone(move.from)) kept.push_back(std::move(move));
    if (receipt.removed) {
        if (!kept.empty() && onDiskChange) onDiskChange(kept);
        // The Trash notice needs both ends of the move and an original that has really left its
        // place.
        if (receipt.trashedPath && machine.location && isGone(*machine.location) && onTrashed)
            onTrashed({TrashedItem{machine.name, *machine.location, *receipt.trashedPath}});
    }
    // Newest first: with 30 receipts stored, the new one goes in front and the oldest drops off.
    // Failed attempts are recorded as well.
    m_receipts.modify([&](std::vector<VirtualMachineReceipt>& list) {
        list.insert(list.begin(), receipt);
        if (list.size() > kReceiptLimit) list.resize(kReceiptLimit);
    });
    storeReceipts();
    publish();
    // m_working stays true through this rescan, so no analysis or second removal can start before
    // the list shows the outcome.
    std::vector<std::string> folders(m_folders.begin(), m_folders.end());
    onService<VirtualMachineScan>(
        [folders = std::move(folders)](VirtualMachineStorageServicing& service) { return service.scan(folders); },
        [end = std::move(end)](VirtualMachineStorageModel& model, VirtualMachineScan result) mutable {
            model.endRemoval(std::move(result), std::move(end));
        });
}

void VirtualMachineStorageModel::endRemoval(VirtualMachineScan result, std::function<void()> end) {
    // The rescan leaves the baseline and the changes alone.
    m_scan.set(std::move(result));
    m_working.set(false);
    publish();
    if (end) end();
    // The member is emptied first, so a callback that asks for removalTask() gets null. The local
    // pointer keeps the task alive while finish() runs, and `end` has already run by then.
    if (auto task = std::exchange(m_removalTask, nullptr)) task->finish();
}

void VirtualMachineStorageModel::storeReceipts() {
    if (!m_defaults) return;
    try {
        m_defaults->setData(kReceiptsKey, json::encodeStandard(m_receipts.value()));
    } catch (const json::EncodeError&) {
        // Not stored; the list on screen keeps the new receipt.
    }
}

void VirtualMachineStorageModel::addFolder() {
    // Only the opening of the picker is held back by running work; the answer may arrive later, in
    // another state.
    if (m_working.value() || !m_folderPicker) return;
    m_folderPicker->pickFolders(kFolderMessage, kFolderButton,
                                m_steps.answer([this](std::optional<std::vector<std::string>> chosen) {
                                    // No value means a cancel. An empty list is still an answer
                                    // and leads to an analysis.
                                    if (!chosen) return;
                                    // A choice that comes back while work runs is kept
                                    // for the next analysis; analyze() waits for the work.
                                    m_folders.insert(chosen->begin(), chosen->end());
                                    analyze();
                                }));
}

std::vector<DiskMapMove> VirtualMachineStorageModel::moves(const VirtualMachineStorage& machine,
                                                           const std::optional<std::string>& trashedTo) {
    const auto paths = machine.coveredPaths();
    // One total cannot be divided among several paths, and repeating it would count it more than
    // once. For 4096 bytes, one path carries 4096 and two paths carry 0 each; an unmeasured
    // machine also gives 0.
    const std::int64_t bytes = paths.size() == 1 ? machine.allocatedBytes.value_or(0) : 0;
    std::vector<DiskMapMove> result;
    result.reserve(paths.size());
    for (const auto& path : paths) result.push_back(DiskMapMove{path, trashedTo, bytes});
    return result;
}

}  // namespace dravik
