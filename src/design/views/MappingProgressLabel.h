#pragma once

#include <QTimer>
#include <QWidget>

#include <optional>

#include "core/DiskMapScanProgress.h"
#include "design/MappingProgressLabelPresentation.h"
#include "design/TXType.h"
#include "design/views/DesignAccessibility.h"

namespace dravik {

// The progress of a running storage-map scan: a spinner or a ring of the
// fraction, then the activity or percent text, one line. One accessibility
// element: label the title, value the percent or the activity.
class MappingProgressLabel : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    MappingProgressLabel(const std::optional<DiskMapScanProgress>& progress, const QString& title,
                         const FontSpec& font, QWidget* parent = nullptr);

    void setProgress(const std::optional<DiskMapScanProgress>& progress);
    const MappingProgressLabelPresentation& presentation() const { return m_presentation; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::ProgressBar; }
    QString accessibleElementValue() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void present();
    void paintSpinner(QPainter& painter, const QRectF& box) const;
    void paintRing(QPainter& painter, const QRectF& box) const;

    std::optional<DiskMapScanProgress> m_progress;
    QString m_title;
    FontSpec m_font;
    MappingProgressLabelPresentation m_presentation;
    QTimer m_spin;
    int m_spinStep = 0;
};

}  // namespace dravik
