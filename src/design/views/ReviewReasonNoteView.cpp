#include "design/views/ReviewReasonNoteView.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "design/views/CachedScrollBar.h"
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

// The note's texts at their whole height up to a cap, scrolling beyond it.
// A scroll area by itself asks for no height of its own: this one asks for
// its texts' height at the width it is given, held at the cap.
class NoteTexts : public QScrollArea {
public:
    NoteTexts(QWidget* column, const DesignLabel* title, const DesignLabel* detail, double lineSpacing,
              QWidget* parent)
        : QScrollArea(parent), m_column(column), m_title(title), m_detail(detail), m_lineSpacing(lineSpacing) {
        setFrameShape(QFrame::NoFrame);
        setWidgetResizable(true);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBar(new CachedScrollBar(Qt::Vertical, this));
        // The note reads as one element with the whole text, so the area
        // takes no focus of its own; the wheel and the bar scroll it.
        setFocusPolicy(Qt::NoFocus);
        viewport()->setAutoFillBackground(false);
        setWidget(column);
        column->setAutoFillBackground(false);  // setWidget turned it on: the card shows through
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // One line of title and the detail's lines, whatever the title's length.
        const int cap = QFontMetrics(m_title->font()).lineSpacing() + static_cast<int>(m_lineSpacing) +
                        ReviewReasonNoteView::kMaxDetailLines * QFontMetrics(m_detail->font()).lineSpacing();
        return std::min(m_column->heightForWidth(width), cap);
    }
    QSize sizeHint() const override {
        const int w = width() > 0 ? width() : m_column->sizeHint().width();
        return {m_column->sizeHint().width(), heightForWidth(w)};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

private:
    QWidget* m_column;
    const DesignLabel* m_title;
    const DesignLabel* m_detail;
    double m_lineSpacing;
};

}  // namespace

ReviewReasonNoteView::ReviewReasonNoteView(QWidget* parent) : QWidget(parent) {
    const ReviewReasonNoteLook look = reviewReasonNoteLook(Appearance::light);
    const QMarginsF room = shadowRoom();
    auto* column = new QWidget;
    m_title = new DesignLabel({}, TXType::body.withWeight(FontWeight::semibold), TXColor::text, column);
    m_detail = new DesignLabel({}, TXType::secondary, TXColor::secondary, column);
    auto* text = new QVBoxLayout(column);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(static_cast<int>(look.lineSpacing));
    text->addWidget(m_title);
    text->addWidget(m_detail);
    text->addStretch(1);
    m_texts = new NoteTexts(column, m_title, m_detail, look.lineSpacing, this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(static_cast<int>(room.left() + look.horizontalInset + SymbolIcon::boxSide(look.symbolSize) +
                                             look.spacing),
                            static_cast<int>(room.top() + look.verticalInset),
                            static_cast<int>(room.right() + look.horizontalInset),
                            static_cast<int>(room.bottom() + look.verticalInset));
    row->addWidget(m_texts, 1);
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
    m_texts->verticalScrollBar()->setValue(0);
    m_texts->updateGeometry();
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
