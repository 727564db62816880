#pragma once

#include <QWidget>

#include "compression/CompressionReviewPresentation.h"
#include "design/views/DesignAccessibility.h"

namespace dravik {

// "Today" against "Compressed": two labelled bars with their values, read
// by assistive technologies as one element. Main thread only.
class CompressionComparison : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit CompressionComparison(QWidget* parent = nullptr);
    void apply(const CompressionComparisonPresentation& presentation);
    const CompressionComparisonPresentation& presentation() const { return m_presentation; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Chart; }
    QString accessibleElementValue() const override;

    // The bar's track of row `index` in this widget.
    QRectF trackRect(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CompressionComparisonPresentation m_presentation;
};

}  // namespace dravik
