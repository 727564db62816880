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
constexpr double kSymbolSize = 17;
constexpr int kPadding = 12;
constexpr int kSymbolColumn = 24;
}  // namespace

ReviewReasonNoteView::ReviewReasonNoteView(QWidget* parent)
    : QWidget(parent),
      m_title(new DesignLabel({}, TXType::secondary.withWeight(FontWeight::semibold), TXColor::text, this)),
      m_detail(new DesignLabel({}, TXType::metadata, TXColor::secondary, this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kPadding + kSymbolColumn + 10, kPadding, kPadding, kPadding);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(m_title);
    text->addWidget(m_detail);
    row->addLayout(text, 1);
    DesignContext::repaintOnChange(this);
}

void ReviewReasonNoteView::setNote(const ReviewReasonNote& note) {
    m_note = note;
    m_title->setText(QString::fromStdString(note.title));
    m_detail->setText(QString::fromStdString(note.detail.value_or("")));
    m_detail->setVisible(note.detail.has_value());
    setAccessibleName(QString::fromStdString(note.title + (note.detail ? ", " + *note.detail : "")));
    update();
}

void ReviewReasonNoteView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const DesignContext& context = DesignContext::shared();
    QColor fill = context.color(TXColor::accentSoft);
    DesignPainting::fillRoundedRect(p, QRectF(rect()), 12, fill);
    const QRectF symbol(kPadding, kPadding, kSymbolColumn, kSymbolColumn);
    SymbolIcon::paint(p, symbol, m_note.systemImage, kSymbolSize, context.color(TXColor::accentDeep));
}

}  // namespace dravik
