#pragma once

#include <QWidget>

class QAbstractScrollArea;

#include "design/ReviewReasonNote.h"
#include "design/views/DesignAccessibility.h"

namespace dravik {

class DesignLabel;

// Why a review was opened: a symbol beside a title and an optional detail
// line, on a raised card with a soft shadow. One accessibility element read
// as the title, then the detail; its object name is the note's identifier.
// The shadow is painted inside the widget, so the card sits inset by the
// shadow's room.
//
// Both texts wrap. Once together they are taller than a line of title and
// kMaxDetailLines lines of detail, they scroll inside the card: a long or
// many-lined detail (an agent's reason) stays whole and readable without
// pushing what follows the note out of its sheet.
class ReviewReasonNoteView : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    static constexpr int kMaxDetailLines = 6;

    explicit ReviewReasonNoteView(QWidget* parent = nullptr);
    void setNote(const ReviewReasonNote& note);
    const ReviewReasonNote& note() const { return m_note; }
    // Where the card is drawn, inside the shadow's room.
    QRectF cardRect() const;
    // The room the texts show in: their whole height, or the cap with a scroll bar.
    QAbstractScrollArea* textArea() const { return m_texts; }

    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReviewReasonNote m_note;
    QAbstractScrollArea* m_texts;
    DesignLabel* m_title;
    DesignLabel* m_detail;
};

}  // namespace dravik
