#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "core/CleanupRecord.h"
#include "screens/cleanup/HistoryDetailPresentation.h"

class QAbstractScrollArea;
class QVBoxLayout;

namespace dravik {

class DesignLabel;
class InlineNotice;
class ReceiptItemList;
class TessikButton;

// One receipt on a card: what moved and when, its kinds, the reconnect
// notice, the status panel with Open Trash and Restore, the items still in
// the Trash and what went wrong. It only lays out its presentation and
// turns presses into signals. Main thread only.
class HistoryDetail : public QWidget {
    Q_OBJECT
public:
    // `record` is kept for the item rows; `home` is the standardized home folder.
    HistoryDetail(std::shared_ptr<const CleanupRecord> record, const HistoryDetailPresentation& presentation,
                  HistoryDetailFlags flags, const std::string& home, QWidget* parent = nullptr);

    const HistoryDetailPresentation& presentation() const { return m_presentation; }
    TessikButton* openTrashButton() const { return m_openTrash; }
    TessikButton* restoreButton() const { return m_restore; }
    ReceiptItemList* itemList() const { return m_items; }
    InlineNotice* reconnectNotice() const { return m_notice; }
    QWidget* chipGrid() const { return m_chips; }
    // The row buttons follow this scroll area.
    void followScrolling(QAbstractScrollArea* area);

signals:
    void openTrashRequested();
    void restoreAllRequested();
    void restoreItemRequested(const Uuid& itemID);

private:
    QWidget* header();
    QWidget* statusPanel();
    QWidget* itemsInTrash(std::shared_ptr<const CleanupRecord> record, HistoryDetailFlags flags, const std::string& home);
    QWidget* failureList(const HistoryDetailPresentation::FailureList& list);

    HistoryDetailPresentation m_presentation;
    TessikButton* m_openTrash = nullptr;
    TessikButton* m_restore = nullptr;
    ReceiptItemList* m_items = nullptr;
    InlineNotice* m_notice = nullptr;
    QWidget* m_chips = nullptr;
};

}  // namespace dravik
