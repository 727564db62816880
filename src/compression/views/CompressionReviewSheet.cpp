/*
 * Lays out a sheet that asks for confirmation and refills it when its presentation changes. The
 * constructor builds the lasting frame of heading, boxed scrolling list, notes and buttons, then
 * calls apply(). apply() writes into the lasting widgets but replaces the list rows and notes with
 * new ones, and stores the presentation for the next comparison. The buttons and note links are
 * given the stored sink, and the Return key goes through a click on the confirming button.
 */
#include "compression/views/CompressionReviewSheet.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "design/views/AtmosphericCanvas.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignPainting.h"
#include "design/views/TessikLinkButton.h"

namespace dravik {
namespace {

using namespace compressviews;

const FontSpec kSheetRowName = TXType::secondary;
const FontSpec kSheetRowSaved = TXType::secondary.withWeight(FontWeight::medium).withMonospacedDigits();

// The rounded box behind the folder list.
class ReviewListBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = DesignContext::shared().color(TXColor::surfaceMuted);
        // Scales the theme colour's own opacity instead of replacing it: 0.5 becomes 0.3. The
        // colour is fetched at each paint, so a repaint picks up a changed theme.
        fill.setAlphaF(fill.alphaF() * 0.6f);
        DesignPainting::fillRoundedRect(p, QRectF(rect()), 10, fill);
    }
};

QWidget* reviewRow(const CompressionReviewRow& r) {
    auto* box = new QWidget;
    auto* layout = row(box, 10, {0, 5, 0, 5});
    auto* name = new MiddleElidedLabel(kSheetRowName, TXColor::text, box);
    name->setText(toQt(r.name));
    auto* saved = new DesignLabel(toQt(r.saved), kSheetRowSaved, TXColor::text, box);
    saved->setLines(DesignLabel::Lines::single);
    saved->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(name, 1);
    layout->addSpacing(8);
    layout->addWidget(saved);
    return box;
}

}  // namespace

// The sink is a member because apply() makes new link buttons after construction. Use m_sink in
// this body, as the parameter has been moved from.
CompressionReviewSheet::CompressionReviewSheet(const CompressionReviewSheetPresentation& presentation,
                                               CompressActionSink sink, QWidget* parent)
    : QWidget(parent), m_sink(std::move(sink)) {
    setObjectName(QStringLiteral("compressionReviewSheet"));
    // With this set Qt does not clear the background first, so paintEvent() must cover the whole
    // rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = column(this, 18, {28, 28, 28, 28});

    auto* heading = new QWidget(this);
    auto* headingLayout = column(heading, 6);
    m_title = new CompressHeading({}, TXType::sheetTitle, heading);
    m_title->setObjectName(QStringLiteral("compressionReviewTitle"));
    m_title->setFocusPolicy(Qt::StrongFocus);
    m_explanation = new DesignLabel({}, TXType::body, TXColor::secondary, heading);
    headingLayout->addWidget(m_title);
    headingLayout->addWidget(m_explanation);
    layout->addWidget(heading);

    m_listBox = new ReviewListBox(this);
    auto* boxLayout = column(m_listBox, 0);
    m_scroll = new QScrollArea(m_listBox);
    m_scroll->setObjectName(QStringLiteral("compressionReviewList"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    m_rows = column(rows, 0, {12, 6, 12, 6});
    // The layout has to be in place before this call, or Qt would not show the rows. The scroll
    // area takes ownership of the widget.
    m_scroll->setWidget(rows);
    boxLayout->addWidget(m_scroll);
    layout->addWidget(m_listBox);

    auto* notes = new QWidget(this);
    m_notes = column(notes, 8);
    layout->addWidget(notes);

    auto* buttons = new QWidget(this);
    auto* buttonsLayout = row(buttons, 12);
    buttonsLayout->addStretch(1);
    m_cancel = compressviews::compressButton(CompressButtonStyle::largeSecondary, {}, m_sink, buttons);
    m_cancel->setObjectName(QStringLiteral("compressionReviewCancel"));
    m_confirm = compressviews::compressButton(CompressButtonStyle::largePrimary, {}, m_sink, buttons);
    m_confirm->setObjectName(QStringLiteral("compressionReviewConfirm"));
    buttonsLayout->addWidget(m_cancel);
    buttonsLayout->addWidget(m_confirm);
    layout->addWidget(buttons);

    apply(presentation);
}

void CompressionReviewSheet::apply(const CompressionReviewSheetPresentation& p) {
    // Without the flag, a first presentation equal to a default-made one would return here and
    // leave the sheet unfilled.
    if (m_applied && p == m_presentation) return;
    m_applied = true;
    m_title->setHeading(toQt(p.title));
    m_explanation->setText(toQt(p.explanation));

    clearLayout(m_rows);
    for (const auto& r : p.rows) m_rows->addWidget(reviewRow(r));
    // Short lists take their own height; from seven rows the list scrolls
    // within 200 points.
    m_rows->parentWidget()->adjustSize();
    const int content = m_rows->parentWidget()->sizeHint().height();
    // With a maximum of 200, content of 260 gives 200 and content of 180 stays 180. Without
    // listScrolls the bar is off, so the list takes its full height.
    const int height = p.listScrolls ? std::min(content, CompressionReviewSheetPresentation::kMaximumListHeight) : content;
    m_scroll->setVerticalScrollBarPolicy(p.listScrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    m_scroll->setFixedHeight(height);

    clearLayout(m_notes);
    for (const auto& note : p.notes) {
        auto* body = new QWidget;
        auto* bodyLayout = row(body, 6);
        auto* text = new DesignLabel(toQt(note.text), TXType::secondary, note.color, body);
        // A note on its own takes the full width. With a link the text gets no stretch, and the
        // stretch added after the link keeps the two together.
        bodyLayout->addWidget(text, note.link ? 0 : 1);
        if (note.link) {
            auto* link = compressviews::compressButton(CompressButtonStyle::link, *note.link, m_sink, body);
            // Relies on compressButton() returning a TessikLinkButton for the link style. The cast
            // checks nothing at run time, so the two must change together.
            static_cast<TessikLinkButton*>(link)->setFontSpec(TXType::secondary);
            link->setObjectName(QStringLiteral("compressionReviewAccess"));
            bodyLayout->addWidget(link, 0, Qt::AlignTop);
            bodyLayout->addStretch(1);
        }
        m_notes->addWidget(bulletRow(body, TXType::secondary, note.color));
    }
    applyCompressButton(m_cancel, p.cancel);
    applyCompressButton(m_confirm, p.confirm);
    m_presentation = p;
}

QWidget* CompressionReviewSheet::heading() const { return m_title; }

// Qt offers a key to the focused child first and passes it up if the child ignores it, which is
// how keys reach the sheet. Return and Enter stop here even while the button is disabled; other
// keys go on to the base class.
void CompressionReviewSheet::keyPressEvent(QKeyEvent* event) {
    // Return confirms wherever the focus is inside the sheet.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_confirm->click();  // nothing while it is disabled
        return;
    }
    QWidget::keyPressEvent(event);
}

void CompressionReviewSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    AtmosphericCanvas::paint(painter, rect());
}

}  // namespace dravik
