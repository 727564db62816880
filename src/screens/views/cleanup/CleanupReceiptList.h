#pragma once

#include <QListView>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Date.h"
#include "platform/Uuid.h"
#include "screens/cleanup/CleanupReceiptsPresentation.h"

namespace dravik {

class LazyRowModel;
class CleanupReceiptRowDelegate;

// The receipts of the volume, newest first, one painted row each. Rows are
// presented only when painted, so ten thousand receipts cost the rows in
// sight. Each row is one accessible cell named by its label; a click or
// Return on a row asks for that receipt. Main thread only.
class CleanupReceiptList : public QListView {
    Q_OBJECT
public:
    explicit CleanupReceiptList(QWidget* parent = nullptr);
    ~CleanupReceiptList() override;

    // `receipts` is kept; `selected` is the receipt on show.
    void setReceipts(std::shared_ptr<const std::vector<ReceiptSummary>> receipts, std::optional<Uuid> selected,
                     Date now, std::string locale);
    int receiptCount() const;
    ReceiptRowPresentation row(int index) const;
    // How many rows the last paint presented (for tests of the on-demand rule).
    int presentedRowCount() const { return m_presented; }

    static constexpr int kRowHeight = 56;
    static constexpr int kSpacing = 2;

signals:
    void receiptChosen(const Uuid& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class CleanupReceiptRowDelegate;

    std::shared_ptr<const std::vector<ReceiptSummary>> m_receipts;
    std::optional<Uuid> m_selected;
    Date m_now;
    std::string m_locale;
    mutable int m_presented = 0;
    LazyRowModel* m_model;
    CleanupReceiptRowDelegate* m_delegate;
};

}  // namespace dravik
