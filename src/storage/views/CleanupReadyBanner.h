#pragma once

#include <QWidget>

#include <functional>

#include "storage/OverviewPagePresentation.h"

namespace dravik {

class TessikButton;

// The line above the storage card that offers what a fresh scan could
// clear safely: the cleanup glyph on its tile, two runs of text on one line
// cut at the end, and "Open Cleanup". 46 points high.
class CleanupReadyBanner : public QWidget {
    Q_OBJECT
public:
    CleanupReadyBanner(const OverviewBanner& banner, std::function<void()> openCleanup, QWidget* parent = nullptr);
    void setBanner(const OverviewBanner& banner);
    const OverviewBanner& banner() const { return m_banner; }
    TessikButton* button() const { return m_button; }
    // The message as shown at the current width (cut with an ellipsis when needed).
    QString shownMessage() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF messageBox() const;

    OverviewBanner m_banner;
    TessikButton* m_button = nullptr;
};

}  // namespace dravik
