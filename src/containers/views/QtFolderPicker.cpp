/*
 * Shows a folder dialog without blocking and passes the outcome to a callback. pickFolders() sets
 * the dialog up, keeps it in m_dialog and opens it; its finished signal later delivers the chosen
 * paths, or no value when cancelled. The guarded m_dialog doubles as the mark that a request is
 * running.
 */
#include "containers/views/QtFolderPicker.h"

#include <QAbstractItemView>
#include <QFileDialog>
#include <QTreeView>

#include <memory>

namespace dravik {

QtFolderPicker::QtFolderPicker(std::function<QWidget*()> window) : m_window(std::move(window)) {}

QtFolderPicker::~QtFolderPicker() {
    // The guarded pointer is null if the dialog has already been deleted, for instance along with
    // its parent window.
    if (m_dialog) m_dialog->deleteLater();
}

QFileDialog* QtFolderPicker::dialog() const { return m_dialog; }

void QtFolderPicker::pickFolders(const std::string& message, const std::string& button, Done done) {
    if (m_dialog) {
        done(std::nullopt);
        return;
    }
    QWidget* window = m_window ? m_window() : nullptr;
    auto* dialog = new QFileDialog(window, QString::fromStdString(message));
    // Deletion on close also empties m_dialog, which is what lets the next request through.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(button));
    // Window modality needs a parent window to block; without one the dialog blocks the whole
    // application.
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    // Qt's own dialog picks one folder unless its lists allow more.
    for (auto* view : dialog->findChildren<QAbstractItemView*>(QStringLiteral("listView")))
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (auto* view : dialog->findChildren<QTreeView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // `done` is answered once, whichever way the dialog ends.
    auto answer = std::make_shared<Done>(std::move(done));
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
        if (!*answer) return;
        // Taken out before it is called, so a repeated finished signal finds it empty and returns.
        const Done finish = std::exchange(*answer, nullptr);
        if (result != QDialog::Accepted) {
            finish(std::nullopt);
            return;
        }
        std::vector<std::string> folders;
        for (const QString& path : dialog->selectedFiles()) folders.push_back(path.toStdString());
        // An accepted dialog with no selection is answered like a cancelled one, so a caller that
        // gets a list gets at least one folder.
        finish(folders.empty() ? std::nullopt : std::optional<std::vector<std::string>>(std::move(folders)));
    });
    m_dialog = dialog;
    dialog->open();
}

}  // namespace dravik
