#include "design/views/ReviewReasonNoteView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignPainting.h"
#include "design/views/SymbolIcon.h"

namespace dravik {
namespace {

QMarginsF shadowRoom() {
    // The same room in both appearances, so switching never moves the text.
    return DesignPainting::shadowMargins(reviewReasonNoteLook(Appearance::dark).shadow);
}

}  // namespace

ReviewReasonNoteView::ReviewReasonNoteView(QWidget* parent)
    : QWidget(parent),
      m_title(new DesignLabel({}, TXType::body.withWeight(FontWeight::semibold), TXColor::text, this)),
      m_detail(new DesignLabel({}, TXType::secondary, TXColor::secondary, this)) {
    const ReviewReasonNoteLook look = reviewReasonNoteLook(Appearance::light);
    const QMarginsF room = shadowRoom();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(static_cast<int>(room.left() + look.horizontalInset + SymbolIcon::boxSide(look.symbolSize) +
                                             look.spacing),
                            static_cast<int>(room.top() + look.verticalInset),
                            static_cast<int>(room.right() + look.horizontalInset),
                            static_cast<int>(room.bottom() + look.verticalInset));
    auto* text = new QVBoxLayout;
    text->setSpacing(static_cast<int>(look.lineSpacing));
    text->addWidget(m_title);
    text->addWidget(m_detail);
    row->addLayout(text, 1);
    m_detail->setVisible(false);
    DesignContext::repaintOnChange(this);
}

void ReviewReasonNoteView::setNote(const ReviewReasonNote& note) {
    m_note = note;
    m_title->setText(QString::fromStdString(note.title));
    m_detail->setText(QString::fromStdString(note.detail.value_or("")));
    m_detail->setVisible(note.detail.has_value());
    if (!note.accessibilityIdentifier.empty()) setObjectName(QString::fromStdString(note.accessibilityIdentifier));
    setAccessibleName(QString::fromStdString(accessibilityLabel(note)));
    updateGeometry();
    update();
}

QRectF ReviewReasonNoteView::cardRect() const { return QRectF(rect()).marginsRemoved(shadowRoom()); }

void ReviewReasonNoteView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const ReviewReasonNoteLook look = reviewReasonNoteLook(DesignContext::shared().appearance());
    const QRectF card = cardRect();
    DesignPainting::paintShadow(p, card, look.cornerRadius, look.shadow, false);
    DesignPainting::fillRoundedRect(p, card, look.cornerRadius, DesignContext::toQColor(look.fill),
                                    DesignContext::toQColor(look.border), look.borderWidth);
    const double side = SymbolIcon::boxSide(look.symbolSize);
    const QRectF symbol(card.left() + look.horizontalInset, card.top() + look.verticalInset + look.symbolDrop, side,
                        side);
    SymbolIcon::paint(p, symbol, m_note.systemImage, look.symbolSize,
                      DesignContext::shared().color(SystemColor::label));
}

}  // namespace dravik
