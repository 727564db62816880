#pragma once

#include <QAbstractButton>

#include "storage/OverviewOwnerCardPresentation.h"

namespace dravik {

// The header line of an owner card; a button in direct and expandable
// mode, inert in plain mode. Painted from the card's presentation.
class OwnerCardHeader : public QAbstractButton {
    Q_OBJECT
public:
    OwnerCardHeader(const OverviewOwnerCardPresentation& presentation, OverviewStorageKind kind, QWidget* parent);
    void setPresentation(const OverviewOwnerCardPresentation& presentation);
    const OverviewOwnerCardPresentation& presentation() const { return m_presentation; }
    bool isInteractive() const { return m_presentation.mode != OwnerCardMode::plain; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    OverviewOwnerCardPresentation m_presentation;
    OverviewStorageKind m_kind;
};

// One listed location of an owner; a button unless it is the remainder.
class OwnerLocationRow : public QAbstractButton {
    Q_OBJECT
public:
    OwnerLocationRow(OwnerLocationRowPresentation presentation, OverviewStorageKind kind, QWidget* parent);
    const OwnerLocationRowPresentation& presentation() const { return m_presentation; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    OwnerLocationRowPresentation m_presentation;
    OverviewStorageKind m_kind;
};

// Answers for the headers and location rows of every assistive
// technology; installed once.
void installOwnerCardAccessibility();

}  // namespace dravik
