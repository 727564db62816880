#pragma once

#include <QWidget>

#include "compression/CompressionReviewPresentation.h"
#include "compression/views/CompressViewParts.h"

class QAbstractButton;
class QScrollArea;
class QVBoxLayout;

namespace dravik {

// The sheet that confirms a compression: what would be compressed and
// saved, what compression changes, the open apps left out and the access
// apps need; "Cancel" (Escape, through the sheet host) and the confirming
// button (Return). It closes nothing itself: the page closes it once the
// model's review is gone. Its title takes the focus when it opens.
//
// Threads: main thread only.
class CompressionReviewSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = CompressionReviewSheetPresentation::kWidth;

    CompressionReviewSheet(const CompressionReviewSheetPresentation& presentation, CompressActionSink sink,
                           QWidget* parent = nullptr);
    void apply(const CompressionReviewSheetPresentation& presentation);
    const CompressionReviewSheetPresentation& presentation() const { return m_presentation; }

    QWidget* heading() const;
    QAbstractButton* cancelButton() const { return m_cancel; }
    QAbstractButton* confirmButton() const { return m_confirm; }
    QScrollArea* list() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CompressionReviewSheetPresentation m_presentation;
    bool m_applied = false;  // the first apply() always lays out
    CompressActionSink m_sink;
    compressviews::CompressHeading* m_title;
    DesignLabel* m_explanation;
    QScrollArea* m_scroll;
    QWidget* m_listBox;
    QVBoxLayout* m_rows;
    QVBoxLayout* m_notes;
    QAbstractButton* m_cancel;
    QAbstractButton* m_confirm;
};

}  // namespace dravik
