#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

#include "containers/FolderPicking.h"

class QFileDialog;

namespace dravik {

// Asks for folders with Qt's own file dialog (the same on every desktop):
// folders only, several at once, over the window and without blocking it;
// the message as its title and the button's text on its accept button.
// One dialog at a time: a second request while one shows is answered as
// cancelled.
//
// Threads: main thread only.
class QtFolderPicker final : public FolderPicking {
public:
    // `window`: the window the dialog shows over (none: on its own).
    explicit QtFolderPicker(std::function<QWidget*()> window);
    ~QtFolderPicker() override;

    void pickFolders(const std::string& message, const std::string& button, Done done) override;
    // The dialog that shows now, for tests.
    QFileDialog* dialog() const;

private:
    std::function<QWidget*()> m_window;
    QPointer<QFileDialog> m_dialog;
};

}  // namespace dravik
