#pragma once

#include <QWidget>

#include "design/views/DesignAccessibility.h"

namespace dravik {

// A page title: 34-point semibold text on one line that shrinks down to 70 %
// of its size to fit and is cut with an ellipsis only below that. Read by
// assistive technologies as a heading.
class PageTitle : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit PageTitle(const QString& title, QWidget* parent = nullptr);
    QString title() const { return m_title; }

    // The scale the title is drawn at in the current width, and whether it
    // is still cut there.
    double fittedScale() const;
    bool isTruncated() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_title;
};

}  // namespace dravik
