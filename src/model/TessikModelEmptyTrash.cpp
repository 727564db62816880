// Emptying the Trash: a baseline of every receipt row taken and saved as the
// pending check before, the receipts reconciled with what went after, and
// the pending check removed only once the receipts file holds the result.
//
// Threads: the run is the Trash slot's task. On its thread it takes the
// baseline, empties the Trash and resolves what went; each step on the model
// is posted to the main thread and waited for; the pending check and the
// receipts go through the store-write queue. The model never stops the run:
// releasing the model releases the slot, and a run whose model is gone after
// the emptying leaves the pending check for the next start. The map's change
// windows it opened are closed on the main thread as its very last step,
// however it ends.

#include <algorithm>
#include <future>
#include <tuple>
#include <utility>

#include "cleanup/ErrorDescription.h"
#include "model/TessikModel.h"

namespace dravik {

namespace {

using Reconciliation = TrashReceiptReconciliation;

// Runs `step` on the main thread and waits for its value; nothing when the
// main thread dropped the job (the application is going away).
template <class F>
auto onMainWaiting(MainExecutor& main, F step) -> std::optional<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto promise = std::make_shared<std::promise<R>>();
    std::future<R> value = promise->get_future();
    main.post([promise, step = std::move(step)]() mutable { promise->set_value(step()); });
    try {
        return value.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

// Closes the map's change windows of a run on the main thread when the run
// ends, on every path.
class ChangeWindows {
public:
    ChangeWindows(std::shared_ptr<MainExecutor> main, std::shared_ptr<DiskMapSession> session)
        : m_main(std::move(main)), m_session(std::move(session)) {}
    ChangeWindows(const ChangeWindows&) = delete;
    ChangeWindows& operator=(const ChangeWindows&) = delete;
    ~ChangeWindows() {
        if (m_ids.empty()) return;
        m_main->post([session = m_session, ids = std::move(m_ids)] {
            for (const Uuid& id : ids) session->endChange(id);
        });
    }
    void adopt(std::vector<Uuid> ids) { m_ids = std::move(ids); }

private:
    std::shared_ptr<MainExecutor> m_main;
    std::shared_ptr<DiskMapSession> m_session;
    std::vector<Uuid> m_ids;
};

}  // namespace

std::vector<CleanupRecord> TessikModel::applyingTrashCheck(const Reconciliation::Resolution& resolution,
                                                           const std::vector<CleanupRecord>& records, Date date) {
    std::vector<CleanupRecord> reconciled = Reconciliation::apply(resolution, records, date);
    const std::size_t paired = std::min(records.size(), reconciled.size());
    for (std::size_t i = 0; i < paired; ++i) {
        std::set<Uuid> kept;
        for (const RecoveryItem& row : reconciled[i].recoveryItems) kept.insert(row.id);
        std::set<Uuid> gone;
        for (const RecoveryItem& row : records[i].recoveryItems)
            if (!kept.contains(row.id)) gone.insert(row.id);
        reconciled[i].dropRecoveryRows(gone);
    }
    return reconciled;
}

void TessikModel::noteTrashChange(Date at) {
    editPreferences([at](AppPreferences& p) { p.lastTrashChangeAt = at; });
    m_lastCleanupRefreshSnapshotID.reset();
}

void TessikModel::emptyTrash() {
    if (m_cleanupActivity.value() != CleanupActivity::idle || m_isScanning.value() || m_maintainIsWorking.value() ||
        m_activePlan.value())
        return;
    m_cleanupActivity.set(CleanupActivity::emptyingTrash);
    m_cleanupProgress.set(std::nullopt);
    m_trashEmptyingResult.set(std::nullopt);
    m_notice.set(std::nullopt);

    Reconciliation::Probe probe = Reconciliation::Probe::live();
    probe.volumeIdentity = m_volumeIdentity;
    m_trashTask = m_tasks.start([weak = weak_from_this(), main = m_mainExecutor, store = m_historyStore,
                                 writes = m_storeWrites, trash = m_trashService, session = m_diskMapSession,
                                 records = m_history.value(), volumes = m_volumeProvider(), home = m_startupHomeURL,
                                 probe = std::move(probe)](std::stop_token) {
        if (weak.expired()) return;
        const Reconciliation::Snapshot baseline = Reconciliation::capture(records, volumes, home, probe);

        // Nothing has changed yet when the model is gone by now: nothing is emptied.
        const std::optional<Date> startedAt = onMainWaiting(*main, [weak]() -> std::optional<Date> {
                                                  auto model = weak.lock();
                                                  if (!model) return std::nullopt;
                                                  const Date at = model->now();
                                                  model->noteTrashChange(at);
                                                  return at;
                                              }).value_or(std::nullopt);
        if (!startedAt) return;
        writes
            ->submit([&store, check = PendingTrashCheck{*startedAt, baseline}] {
                try {
                    store->savePendingTrashCheck(check);
                } catch (const std::exception&) {
                    // Without it only a crash in the next moments goes unreconciled; the emptying goes on.
                }
            })
            .get();

        ChangeWindows windows(main, session);
        windows.adopt(onMainWaiting(*main, [session, volumes] {
                          std::vector<Uuid> ids;
                          for (const StorageVolume& v : volumes) ids.push_back(session->beginChange(v.id));
                          return ids;
                      }).value_or(std::vector<Uuid>{}));

        const TrashEmptyingResult result = trash->emptyTrash(std::stop_token{});

        // What the Trash holds now, judged against the receipts as they are now.
        using Now = std::tuple<std::vector<CleanupRecord>, std::vector<StorageVolume>, Date>;
        const std::optional<Now> now = onMainWaiting(*main, [weak]() -> std::optional<Now> {
                                           auto model = weak.lock();
                                           if (!model) return std::nullopt;
                                           return Now{model->m_history.value(), model->m_volumeProvider(),
                                                      model->now()};
                                       }).value_or(std::nullopt);
        if (!now) return;  // the pending check stays for the next start
        const auto& [current, currentVolumes, checkedAt] = *now;
        Reconciliation::Resolution resolution = Reconciliation::resolve(baseline, current, currentVolumes, home, probe);

        const std::optional<std::vector<CleanupRecord>> reconciled =
            onMainWaiting(*main, [weak, resolution = std::move(resolution),
                                  checkedAt]() -> std::optional<std::vector<CleanupRecord>> {
                auto model = weak.lock();
                if (!model) return std::nullopt;
                return model->reconcileAfterEmptying(resolution, checkedAt);
            }).value_or(std::nullopt);
        if (!reconciled) return;

        std::optional<std::string> saveFailure =
            writes
                ->submit([&store, &reconciled]() -> std::optional<std::string> {
                    try {
                        store->save(*reconciled);
                        store->clearPendingTrashCheck();
                        return std::nullopt;
                    } catch (const std::exception& error) {
                        return localizedDescription(error);
                    }
                })
                .get();
        main->post([weak, result, saveFailure = std::move(saveFailure)] {
            if (auto model = weak.lock()) model->finishEmptyingTrash(result, saveFailure);
        });
    });
}

std::vector<CleanupRecord> TessikModel::reconcileAfterEmptying(const Reconciliation::Resolution& resolution,
                                                               Date checkedAt) {
    setHistory(applyingTrashCheck(resolution, m_history.value(), checkedAt));
    if (m_latestCleanup.value()) {
        const auto& list = m_history.value();
        auto found = std::find_if(list.begin(), list.end(),
                                  [&](const CleanupRecord& r) { return r.id == m_latestCleanup.value()->id; });
        m_latestCleanup.set(found == list.end() ? std::nullopt : std::optional(*found));
    }
    noteTrashChange(checkedAt);
    return m_history.value();
}

void TessikModel::finishEmptyingTrash(const TrashEmptyingResult& result, const std::optional<std::string>& saveFailure) {
    if (saveFailure)
        m_errorMessage.set("Trash was checked, but Dravik could not save the updated recovery records. " + *saveFailure);
    m_diskMapSession->invalidate(m_selectedVolume->id);
    refreshVolumes();
    m_trashEmptyingResult.set(result);
    m_cleanupActivity.set(CleanupActivity::idle);
    m_trashTask.release();  // its body only closes the map's windows now
    switch (result.kind) {
    case TrashEmptyingResult::Kind::emptied:
        m_notice.set("Trash is empty. Available space has been refreshed.");
        break;
    case TrashEmptyingResult::Kind::remainingItems:
        m_notice.set("Some items are still in Trash. Check the Trash in Files for items that could not be removed.");
        break;
    case TrashEmptyingResult::Kind::cancelled:
        m_notice.set("Empty Trash was cancelled. Recovery records were checked for any changes.");
        break;
    case TrashEmptyingResult::Kind::failed:
        m_errorMessage.set(result.message);
        break;
    }
}

}  // namespace dravik
