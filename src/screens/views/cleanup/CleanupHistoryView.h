#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "design/views/NextTurnCall.h"
#include "platform/Uuid.h"
#include "screens/cleanup/CleanupReceiptsPresentation.h"
#include "screens/cleanup/HistoryDetailPresentation.h"

class QBoxLayout;
class QComboBox;
class QScrollArea;

namespace dravik {

class CleanupReceiptList;
class CleanupReceiptsPort;
class Clock;
class EmptyState;
class HistoryDetail;
class ReceiptPickerModel;
class TessikModel;

// The Cleanup Receipts page: the selected volume's receipts and the detail
// of one, from which the person opens the Trash or puts items back. From
// 820 points of width the list sits beside the detail; below that a picker
// sits above it, and the layout follows the width live with the same
// receipt. The chosen receipt lives in the model. The page keeps copies of
// what it draws, so nothing it paints points into the model. Main thread only.
class CleanupHistoryView : public QWidget {
    Q_OBJECT
public:
    // `trailing` is the header's trailing control (the History page's
    // surface picker), owned from here on; may be nullptr. `locale` is the
    // ICU locale of the dates (empty: the person's own).
    CleanupHistoryView(std::shared_ptr<CleanupReceiptsPort> model, std::shared_ptr<Clock> clock, QWidget* trailing,
                       std::string locale = {}, QWidget* parent = nullptr);
    CleanupHistoryView(std::shared_ptr<TessikModel> model, std::shared_ptr<Clock> clock, QWidget* trailing,
                       QWidget* parent = nullptr);
    ~CleanupHistoryView() override;

    bool isWide() const { return m_wide; }
    bool isEmpty() const { return m_empty; }
    CleanupReceiptList* receiptList() const { return m_list; }
    QWidget* receiptListCard() const { return m_listCard; }
    QComboBox* picker() const { return m_picker; }
    QScrollArea* detailScrollArea() const { return m_detailScroll; }
    HistoryDetail* detail() const { return m_detail; }
    EmptyState* emptyState() const { return m_emptyState; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void applyWidth(int width);
    void showEmptyState(const std::string& volumeName);
    void perform(const CleanupReceiptsAction& action);

    std::shared_ptr<CleanupReceiptsPort> m_model;
    std::shared_ptr<Clock> m_clock;
    std::string m_locale;
    std::string m_home;
    // Before the observations, which request it.
    NextTurnCall m_refresh{this, [this] { refresh(); }};
    Observation m_observation;

    // What the page drew last, to redo only what changed.
    std::optional<std::uint64_t> m_version;
    std::string m_volumeID;
    bool m_volumeIsStartup = false;
    std::shared_ptr<const std::vector<ReceiptSummary>> m_summaries;
    std::shared_ptr<const CleanupRecord> m_shown;
    HistoryDetailFlags m_flags;
    std::optional<std::string> m_emptyVolumeName;
    bool m_wide = true;
    bool m_empty = true;

    QWidget* m_emptyCard = nullptr;
    EmptyState* m_emptyState = nullptr;
    QWidget* m_body = nullptr;
    QBoxLayout* m_bodyLayout = nullptr;
    QWidget* m_listCard = nullptr;
    CleanupReceiptList* m_list = nullptr;
    QWidget* m_pickerRow = nullptr;
    QComboBox* m_picker = nullptr;
    ReceiptPickerModel* m_pickerModel = nullptr;
    QScrollArea* m_detailScroll = nullptr;
    HistoryDetail* m_detail = nullptr;
};

}  // namespace dravik
