/*
 * Sets up the main window with a backdrop as its first content and turns two window events into
 * signals: shown() when the application shows it, activated() when it becomes the active window.
 */
#include "app/views/MainWindow.h"

#include <QEvent>
#include <QScreen>
#include <QShowEvent>

#include <algorithm>

#include "design/views/AtmosphericCanvas.h"

namespace dravik {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName(kIdentifier);
    setWindowTitle(kTitle);
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    // The pages come into this area; until then it shows the window's backdrop.
    auto* backdrop = new AtmosphericCanvas(AppSection::overview, this);
    backdrop->setObjectName("mainBackdrop");
    setCentralWidget(backdrop);
    const QScreen* screen = this->screen();
    resize(defaultSize(screen ? screen->availableSize() : QSize(kDefaultWidth, kDefaultHeight)));
}

// The minimum is applied last, so it wins over a small screen: 1366×728 available gives 1366×728,
// but 800×600 gives 980×650.
QSize MainWindow::defaultSize(const QSize& available) {
    return {std::max(kMinimumWidth, std::min(kDefaultWidth, available.width())),
            std::max(kMinimumHeight, std::min(kDefaultHeight, available.height()))};
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimized
    // window, and are not reported.
    if (!event->spontaneous()) emit shown();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) emit activated();
}

}  // namespace dravik
