/*
 * Lays out the mark, the name, an optional version and an OK button in one column. The widgets are
 * children of the dialog, which deletes them with itself; the OK button closes it through
 * accept().
 */
#include "app/views/AboutWindow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "design/TXType.h"
#include "design/views/DesignLabel.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikMark.h"

namespace dravik {

AboutWindow::AboutWindow(const QString& text, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("aboutWindow"));
    setWindowTitle(QStringLiteral("About Dravik"));
    setMinimumWidth(kMinimumWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(28, 28, 28, 20);
    column->setSpacing(10);
    auto* mark = new TessikMark(56, this);
    column->addWidget(mark, 0, Qt::AlignHCenter);
    // The text is split at its first line break: "Dravik\nVersion 2" gives "Dravik" as the title
    // and "Version 2" as the rest. Further lines stay in the rest.
    const QString name = text.section(QLatin1Char('\n'), 0, 0);
    const QString rest = text.section(QLatin1Char('\n'), 1);
    auto* title = new DesignLabel(name, TXType::sectionTitle, TXColor::text, this);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    // A text of one line leaves no empty label or extra spacing behind.
    if (!rest.isEmpty()) {
        auto* version = new DesignLabel(rest, TXType::secondary, TXColor::secondary, this);
        version->setAlignment(Qt::AlignHCenter);
        column->addWidget(version);
    }
    column->addSpacing(8);
    auto* ok = new TessikButton(QStringLiteral("OK"), TessikButtonKind::primary, this);
    ok->setObjectName(QStringLiteral("aboutOK"));
    ok->setControlSize(ControlSize::large);
    ok->setFocus();
    connect(ok, &QAbstractButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    // The stretch before the button pushes it to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(ok);
    column->addLayout(buttons);
}

}  // namespace dravik
