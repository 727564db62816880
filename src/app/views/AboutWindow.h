#pragma once

// The About window: the mark, the name and the version, and OK. A window
// of its own rather than a message box, which sizes itself to its text and
// leaves the window manager too little room for the title "About Dravik".
//
// Threads: main thread only.

#include <QDialog>

namespace dravik {

class AboutWindow : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 340;

    // `text`: the name, then the version on a line of its own.
    AboutWindow(const QString& text, QWidget* parent = nullptr);
};

}  // namespace dravik
