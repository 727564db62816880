#pragma once

#include <QWidget>

#include "design/ReviewReasonNote.h"
#include "design/views/DesignAccessibility.h"

namespace dravik {

class DesignLabel;

// Why a review was opened: a symbol beside a title and an optional detail
// line, on a raised card with a soft shadow. One accessibility element read
// as the title, then the detail; its object name is the note's identifier.
// The shadow is painted inside the widget, so the card sits inset by the
// shadow's room.
class ReviewReasonNoteView : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit ReviewReasonNoteView(QWidget* parent = nullptr);
    void setNote(const ReviewReasonNote& note);
    const ReviewReasonNote& note() const { return m_note; }
    // Where the card is drawn, inside the shadow's room.
    QRectF cardRect() const;

    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReviewReasonNote m_note;
    DesignLabel* m_title;
    DesignLabel* m_detail;
};

}  // namespace dravik
