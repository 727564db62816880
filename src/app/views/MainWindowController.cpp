/*
 * Keeps at most one main window and reports its life through optional callbacks. show() chooses
 * the page first, then builds the window if there is none, and finally brings it forward.
 */
#include "app/views/MainWindowController.h"

namespace dravik {

MainWindowController::MainWindowController(Callbacks callbacks) : m_callbacks(std::move(callbacks)) {}

MainWindowController::~MainWindowController() {
    // The window belongs to nobody else: it goes with its controller, quietly.
    if (m_window) {
        // The lambdas connected in show() capture this controller; cutting them first keeps
        // `closed` from running during destruction.
        QObject::disconnect(m_window, nullptr, nullptr, nullptr);
        delete m_window;
    }
}

void MainWindowController::show(std::optional<AppSection> section) {
    if (section && m_callbacks.selectSection) m_callbacks.selectSection(*section);
    if (!m_window) {
        m_window = new MainWindow();
        if (m_callbacks.makeContent) m_window->setCentralWidget(m_callbacks.makeContent(*m_window));
        QObject::connect(m_window, &MainWindow::shown, [this] {
            if (m_callbacks.appeared) m_callbacks.appeared();
        });
        QObject::connect(m_window, &QObject::destroyed, [this] {
            if (m_callbacks.closed) m_callbacks.closed();
        });
    }
    // show() does nothing for a minimized window, which already counts as visible.
    if (m_window->isMinimized()) m_window->showNormal();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MainWindowController::close() {
    if (m_window) m_window->close();
}

}  // namespace dravik
