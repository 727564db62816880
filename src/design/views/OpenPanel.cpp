/*
 * Shows a directory chooser and reports its outcome through a callback, after choose has already
 * returned. One panel object serves the whole process; each call builds its own dialog, which
 * frees itself on closing.
 */
#include "design/views/OpenPanel.h"

#include <QDir>
#include <QFileDialog>
#include <QPointer>

namespace dravik {
namespace {

class FileDialogOpenPanel final : public OpenPanel {
public:
    void choose(QWidget* over, const Request& request, std::function<void(std::optional<QString>)> chosen) override {
        auto* dialog = new QFileDialog(over ? over->window() : nullptr, request.title, QDir::homePath());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // Set ahead of the other properties, since Qt expects this choice before they change.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setLabelText(QFileDialog::Accept, request.acceptLabel);
        if (request.kind == Kind::folder) {
            dialog->setOption(QFileDialog::ShowDirsOnly);
        } else {
            dialog->setNameFilters({QStringLiteral("Applications (*.app *.APP)")});
        }
        dialog->setWindowModality(Qt::WindowModal);
        // The dialog is also the connection's context, so the moved-in callback lives as long as
        // the dialog. Cancelling and accepting with no selection both report nullopt.
        QObject::connect(dialog, &QFileDialog::finished, dialog,
                         [dialog, chosen = std::move(chosen)](int result) {
                             const QStringList files = dialog->selectedFiles();
                             if (result == QDialog::Accepted && !files.isEmpty())
                                 chosen(files.front());
                             else
                                 chosen(std::nullopt);
                         });
        dialog->open();
    }
};

}  // namespace

std::shared_ptr<OpenPanel> OpenPanel::system() {
    // The panel has no fields, so callers can share it.
    static const auto shared = std::make_shared<FileDialogOpenPanel>();
    return shared;
}

}  // namespace dravik
