#pragma once

#include <QAbstractButton>

#include "screens/clean/PastCleanupsLinkPresentation.h"

namespace dravik {

// A one-line glass panel that leads to the receipts: "Past cleanups", how
// many and how many are still in the Trash, a chevron. Hovering tints it.
class PastCleanupsLink : public QAbstractButton {
    Q_OBJECT
public:
    explicit PastCleanupsLink(QWidget* parent = nullptr);
    void setPresentation(const PastCleanupsLinkPresentation& p);
    const PastCleanupsLinkPresentation& presentation() const { return m_presentation; }
    bool isHovered() const { return m_hovered; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    PastCleanupsLinkPresentation m_presentation;
    bool m_hovered = false;
};

}  // namespace dravik
