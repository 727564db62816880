#pragma once

// Threads: main thread only.

#include <QWidget>

#include "design/views/DesignAccessibility.h"

namespace dravik {

// A linear bar of a share from 0 to 1 in the accent colour; it reads as its
// accessible name ("Cleanup progress" unless set) with the counts as its value.
class ActivityProgressBar : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit ActivityProgressBar(QWidget* parent = nullptr);
    void setProgress(double fraction, const QString& valueText);
    double fraction() const { return m_fraction; }
    QSize sizeHint() const override { return {380, 6}; }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::ProgressBar; }
    QString accessibleElementValue() const override { return m_value; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_fraction = 0;
    QString m_value;
};

}  // namespace dravik
