#include "containers/PastContainerCleanups.h"

#include <optional>
#include <string>
#include <utility>

#include "containers/ContainerStoredJson.h"
#include "platform/UserDefaults.h"

namespace dravik {

PastContainerCleanups::PastContainerCleanups(std::shared_ptr<UserDefaults> defaults, const ContainerActivity& activity)
    : m_defaults(std::move(defaults)), m_activity(activity) {}

void PastContainerCleanups::restore() {
    if (!m_defaults) return;
    if (auto data = m_defaults->data(ContainerCleanupReceipt::kReceiptsKey))
        if (auto stored = ContainerStoredJson::decode<std::vector<ContainerCleanupReceipt>>(*data))
            m_receipts.set(std::move(*stored));
    const auto unfinishedData = m_defaults->data(ContainerCleanupReceipt::kUnfinishedKey);
    if (!unfinishedData) return;
    auto unfinished = ContainerStoredJson::decode<ContainerCleanupReceipt>(*unfinishedData);
    if (!unfinished) return;  // left in place for a later version to read
    // A quit between storing the list and removing this key leaves the
    // receipt stored twice: it is already in the list, so only the key goes.
    for (const auto& receipt : m_receipts.value()) {
        if (receipt.id == unfinished->id) {
            m_defaults->remove(ContainerCleanupReceipt::kUnfinishedKey);
            return;
        }
    }
    unfinished->issues.push_back(kQuitBeforeFinishing);
    save(*unfinished);
}

void PastContainerCleanups::save(const ContainerCleanupReceipt& receipt) {
    m_receipts.modify([&](std::vector<ContainerCleanupReceipt>& receipts) {
        receipts.insert(receipts.begin(), receipt);
        if (receipts.size() > ContainerCleanupReceipt::kMaximumKept)
            receipts.resize(ContainerCleanupReceipt::kMaximumKept);
    });
    if (m_defaults) {
        std::optional<std::string> encoded;
        try {
            encoded = ContainerStoredJson::encode(m_receipts.value());
        } catch (const std::exception&) {
            // A text that JSON cannot carry: the list stays in memory only.
        }
        if (encoded) m_defaults->setData(ContainerCleanupReceipt::kReceiptsKey, std::move(*encoded));
        m_defaults->remove(ContainerCleanupReceipt::kUnfinishedKey);
    }
}

void PastContainerCleanups::clearReceipts() {
    if (m_activity.status().value()) return;
    m_receipts.set({});
    if (m_defaults) m_defaults->remove(ContainerCleanupReceipt::kReceiptsKey);
}

void PastContainerCleanups::storeCheckpoint(const ContainerCleanupReceipt& receipt) {
    if (!m_defaults) return;
    std::optional<std::string> encoded;
    try {
        encoded = ContainerStoredJson::encode(receipt);
    } catch (const std::exception&) {
        return;  // a text JSON cannot carry: no checkpoint, as with no defaults
    }
    m_defaults->setData(ContainerCleanupReceipt::kUnfinishedKey, std::move(*encoded));
}

}  // namespace dravik
