/*
 * Builds the confirmation sheet for one removal plan and keeps its confirm button in step with the
 * acknowledgement box. The constructor creates the texts once from a presentation value. Each
 * toggle of the box rebuilds that value through present(), which updates only the confirm button,
 * so the labels stay as first made. Clicks leave through two callbacks that are empty until the
 * owner sets them.
 */
#include "containers/views/VirtualMachineRemovalReview.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "containers/views/SheetButtons.h"
#include "design/views/AtmosphericCanvas.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/QtText.h"
#include "design/views/TessikButton.h"

namespace dravik {

namespace {
using Presentation = VirtualMachineRemovalReviewPresentation;
}  // namespace

VirtualMachineRemovalReview::VirtualMachineRemovalReview(VirtualMachineRemoval plan, std::string home, QWidget* parent)
    : QWidget(parent), m_plan(std::move(plan)), m_home(std::move(home)) {
    setObjectName(QStringLiteral("virtualMachineRemovalReview"));
    setFixedWidth(static_cast<int>(Presentation::kWidth));
    m_presentation = Presentation::make(m_plan, m_acknowledged, m_home);
    // A reference to the member, not a copy: it reads the new value once present() has replaced
    // it, so the labels are built before that call.
    const Presentation& p = m_presentation;
    const int inset = static_cast<int>(Presentation::kInset);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(inset, inset, inset, inset);
    column->setSpacing(20);

    auto* title = new DesignLabel(toQt(p.title), TXType::title2.withWeight(FontWeight::semibold), TXColor::text, this);
    title->setObjectName(QStringLiteral("virtualMachineReviewTitle"));
    m_heading = title;
    column->addWidget(title);
    column->addWidget(new DesignLabel(toQt(p.subtitle), TXType::sectionTitle, TXColor::text, this));
    auto* location = new DesignLabel(toQt(p.location), TXType::metadata, TXColor::text, this);
    location->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(location);
    column->addWidget(new DesignLabel(toQt(p.explanation), TXType::secondary, TXColor::text, this));
    column->addWidget(new DesignLabel(toQt(p.note), TXType::metadata, TXColor::secondary, this));
    // Without an acknowledgement text no box is made, and acknowledgement() returns null.
    if (p.acknowledgement) {
        m_acknowledgement = new QCheckBox(toQt(*p.acknowledgement), this);
        m_acknowledgement->setObjectName(QStringLiteral("virtualMachineReviewAcknowledgement"));
        column->addWidget(m_acknowledgement);
        connect(m_acknowledgement, &QCheckBox::toggled, this, [this](bool on) {
            m_acknowledged = on;
            present();
        });
    }
    const SheetButtons buttons = SheetButtons::add(column, this, toQt(Presentation::kCancel));
    m_cancel = buttons.cancel;
    m_confirmButton = buttons.confirm;
    m_confirmButton->setObjectName(QStringLiteral("virtualMachineReviewConfirm"));

    connect(m_cancel, &QAbstractButton::clicked, this, [this] {
        if (m_dismiss) m_dismiss();
    });
    connect(m_confirmButton, &QAbstractButton::clicked, this, [this] {
        // The state is checked again at the click, so a click counts only while the last
        // presentation allows it. An unset callback makes the click do nothing.
        if (m_presentation.confirmEnabled && m_confirm) m_confirm();
    });
    DesignContext::repaintOnChange(this);
    // Gives the confirm button its first title and state, so it must come after both button
    // pointers are stored.
    present();
}

void VirtualMachineRemovalReview::present() {
    m_presentation = Presentation::make(m_plan, m_acknowledged, m_home);
    // A temporary wrapper around the two stored buttons; no new buttons are added here.
    SheetButtons{m_cancel, m_confirmButton}.setConfirm(toQt(m_presentation.confirmTitle),
                                                       m_presentation.confirmDestructive,
                                                       m_presentation.confirmEnabled);
}

QSize VirtualMachineRemovalReview::sizeHint() const {
    const int width = static_cast<int>(Presentation::kWidth);
    // Wrapped text needs more height the narrower it is, so the height is asked for at the fixed
    // width. The plain hint serves when nothing in the layout depends on width.
    return {width, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->sizeHint().height()};
}

void VirtualMachineRemovalReview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    AtmosphericCanvas::paint(painter, rect());
}

}  // namespace dravik
