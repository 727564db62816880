#pragma once

#include <QWidget>

#include "design/ReviewReasonNote.h"
#include "design/views/DesignAccessibility.h"

namespace dravik {

class DesignLabel;

// Why a review was opened: a symbol beside a title and an optional detail
// line, on a soft card. One accessibility element.
class ReviewReasonNoteView : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit ReviewReasonNoteView(QWidget* parent = nullptr);
    void setNote(const ReviewReasonNote& note);
    const ReviewReasonNote& note() const { return m_note; }

    QAccessible::Role accessibleElementRole() const override { return QAccessible::StaticText; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ReviewReasonNote m_note;
    DesignLabel* m_title;
    DesignLabel* m_detail;
};

}  // namespace dravik
