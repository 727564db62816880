#pragma once

#include <QListView>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

#include "core/CleanupRecord.h"
#include "screens/cleanup/HistoryDetailPresentation.h"

class QAbstractScrollArea;

namespace dravik {

class LazyRowModel;
class ReceiptItemRowDelegate;
class TessikLinkButton;

// A receipt's items still in the Trash, one painted row each, as tall as
// its rows (the page scrolls it). Rows are presented only when painted,
// and a "Restore" link button exists only for the rows in sight, so a
// receipt of thousands of items costs the rows on screen. Each row is one
// accessible cell. Main thread only.
class ReceiptItemList : public QListView {
    Q_OBJECT
public:
    ReceiptItemList(std::shared_ptr<const CleanupRecord> record, HistoryDetailFlags flags, std::string home,
                    QWidget* parent = nullptr);
    ~ReceiptItemList() override;

    int itemCount() const;
    ReceiptItemRow row(int index) const;
    // The scroll area that shows this list; the row buttons follow its scrolling.
    void followScrolling(QAbstractScrollArea* area);
    // The row buttons on show, in row order, with the row each belongs to.
    std::vector<std::pair<int, TessikLinkButton*>> rowButtons() const;
    int presentedRowCount() const { return m_presented; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int kRowHeight = 52;

signals:
    void restoreRequested(const Uuid& itemID);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class ReceiptItemRowDelegate;
    void placeButtons();
    int buttonWidth() const;

    std::shared_ptr<const CleanupRecord> m_record;
    HistoryDetailFlags m_flags;
    std::string m_home;
    QPointer<QAbstractScrollArea> m_outer;
    std::vector<TessikLinkButton*> m_pool;
    std::vector<int> m_poolRows;
    mutable int m_presented = 0;
    LazyRowModel* m_model;
    ReceiptItemRowDelegate* m_delegate;
};

}  // namespace dravik
