/*
 * Declares the class that binds the receipts page's port to a TessikModel. Its one piece of state
 * is the shared model pointer, so the pointers and references it hands out are borrowed and last
 * only as long as the port's contract allows.
 */
#pragma once

#include <memory>

#include "screens/cleanup/CleanupReceiptsPort.h"

namespace dravik {

// A forward declaration is enough for a shared_ptr member and keeps the model's header away from
// everything that includes this one.
class TessikModel;

// The receipts page's port over the central model, which it keeps alive.
class CleanupReceiptsModelAdapter final : public CleanupReceiptsPort {
public:
    explicit CleanupReceiptsModelAdapter(std::shared_ptr<TessikModel> model);

    // The vector belongs to the caller, but the records it points at do not.
    std::vector<const CleanupRecord*> selectedVolumeHistory() const override;
    const CleanupRecord* selectedHistoryRecord() const override;
    const std::optional<Uuid>& selectedHistoryID() const override;
    std::uint64_t historyVersion() const override;
    const StorageVolume& selectedVolume() const override;
    bool isVolumeConnected(const CleanupRecord& record) const override;
    bool isScanning() const override;
    CleanupActivity cleanupActivity() const override;
    void setSelectedHistoryID(std::optional<Uuid> id) override;
    void setSection(AppSection section) override;
    void openTrash(const CleanupRecord& record) override;
    // An empty `only` means the whole receipt; an id narrows the restore to that one item.
    void restore(const CleanupRecord& record, std::optional<Uuid> only) override;
    Observation observe(std::function<void()> changed) const override;

private:
    std::shared_ptr<TessikModel> m_model;
};

}  // namespace dravik
