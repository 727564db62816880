/*
 * Shows a single link button whose text and visibility are read afresh from present() in apply().
 * Observed changes and show events both end there, so the widget keeps no copy of the state.
 * present must be set; the other callbacks may be empty.
 */
#include "app/views/login/OpenAtLoginLink.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include "design/views/TessikLinkButton.h"

namespace dravik {

OpenAtLoginLink::OpenAtLoginLink(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), m_callbacks(std::move(callbacks)) {
    setObjectName("openAtLoginLink");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    m_button = new TessikLinkButton({}, this);
    layout->addWidget(m_button, 0, Qt::AlignLeft);
    connect(m_button, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.openSettings) m_callbacks.openSettings();
    });
    if (m_callbacks.observe) m_observation = m_callbacks.observe([this] { apply(); });
    apply();
}

void OpenAtLoginLink::apply() {
    const OpenAtLoginLinkPresentation p = m_callbacks.present();
    m_button->setTitle(QString::fromStdString(p.title));
    // Hidden, it takes no room in the card.
    m_button->setVisible(p.isVisible);
    // A layout skips a hidden button but still counts its own margins, so the top 4 has to go as
    // well.
    layout()->setContentsMargins(0, p.isVisible ? 4 : 0, 0, 0);
}

void OpenAtLoginLink::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, such as when a window is restored, and
    // do not trigger a refresh.
    if (!event->spontaneous() && m_callbacks.refreshStatus) m_callbacks.refreshStatus();
    apply();
}

}  // namespace dravik
