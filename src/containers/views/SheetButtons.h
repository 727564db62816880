#pragma once

#include <QString>

class QBoxLayout;
class QWidget;

namespace dravik {

class TessikButton;

// The button row of the page's review sheets: "Cancel" and a confirming
// button at the large size, pushed to the trailing edge.
struct SheetButtons {
    TessikButton* cancel = nullptr;
    TessikButton* confirm = nullptr;

    // Appends the row to `into`; the buttons are children of `parent`.
    static SheetButtons add(QBoxLayout* into, QWidget* parent, const QString& cancelTitle);
    // The confirming button's title, kind (destructive or primary) and state.
    void setConfirm(const QString& title, bool destructive, bool enabled) const;
};

}  // namespace dravik
