/*
 * Lays out the title, detail, optional link and switch, and fills them from a presentation. User
 * actions go out through callbacks, and the result comes back by way of observe or a show event,
 * both of which end in apply(). present must be set; the other callbacks may be empty.
 */
#include "app/views/login/OpenAtLoginRow.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include "design/views/DesignLabel.h"
#include "design/views/TessikLinkButton.h"

namespace dravik {

OpenAtLoginRow::OpenAtLoginRow(Callbacks callbacks, const FontSpec& titleFont, const FontSpec& detailFont,
                               QWidget* parent)
    : QWidget(parent), m_callbacks(std::move(callbacks)) {
    setObjectName("openAtLoginRow");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto* column = new QVBoxLayout();
    column->setSpacing(2);
    m_title = new DesignLabel({}, titleFont, TXColor::text, this);
    m_detail = new DesignLabel({}, detailFont, TXColor::secondary, this);
    m_detail->setObjectName("openAtLoginDetail");
    column->addWidget(m_title);
    column->addWidget(m_detail);
    // The gap above the link is a widget rather than layout spacing so that apply() can hide it
    // together with the link.
    m_openLoginItemsSpace = new QWidget(this);
    m_openLoginItemsSpace->setFixedHeight(4);
    column->addWidget(m_openLoginItemsSpace);
    m_openLoginItems = new TessikLinkButton({}, this);
    m_openLoginItems->setObjectName("openLoginItems");
    column->addWidget(m_openLoginItems, 0, Qt::AlignLeft);
    row->addLayout(column, 1);

    row->addSpacing(12);
    m_switch = new QCheckBox(this);
    m_switch->setObjectName("openAtLoginSwitch");
    row->addWidget(m_switch, 0, Qt::AlignVCenter);

    // clicked fires for the user's action but not for setChecked(), so apply() can set the switch
    // without calling setEnabled again. toggled would feed each update back.
    connect(m_switch, &QCheckBox::clicked, this, [this](bool on) {
        if (m_callbacks.setEnabled) m_callbacks.setEnabled(on);
    });
    connect(m_openLoginItems, &QAbstractButton::clicked, this, [this] {
        if (m_callbacks.openLoginItems) m_callbacks.openLoginItems();
    });
    // Comes after all child widgets are made, because apply() touches every one of them.
    if (m_callbacks.observe) m_observation = m_callbacks.observe([this] { apply(); });
    apply();
}

void OpenAtLoginRow::apply() {
    const OpenAtLoginRowPresentation p = m_callbacks.present();
    m_title->setText(QString::fromStdString(p.title));
    m_detail->setText(QString::fromStdString(p.detail));
    m_detail->setColor(p.detailColor);
    m_openLoginItems->setTitle(QString::fromStdString(p.openLoginItemsTitle));
    m_openLoginItems->setVisible(p.showsOpenLoginItems);
    m_openLoginItemsSpace->setVisible(p.showsOpenLoginItems);
    // A click has already flipped the box by itself. This sets it to the presented state, which
    // can differ when the request did not take effect.
    m_switch->setChecked(p.isOn);
    // The switch shows no text; its label is for assistive technologies.
    m_switch->setAccessibleName(QString::fromStdString(p.switchAccessibilityLabel));
}

void OpenAtLoginRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A change made on the desktop meanwhile shows at once.
    if (!event->spontaneous() && m_callbacks.refreshStatus) m_callbacks.refreshStatus();
    // Runs whether or not the refresh happened or reported a change, so the row is current on each
    // show.
    apply();
}

}  // namespace dravik
