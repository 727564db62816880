/*
 * Builds the layer that covers the window during a cleanup activity and the card centred on it.
 * Each presentation passes through the overlay to the card, which rewrites its texts, bar and
 * button title from it; the presence of a fraction chooses between the spinner and the progress
 * block. Presenting does not show the layer: it starts hidden, and its owner shows and hides it. A
 * button press goes back through the function given at construction.
 */
#include "app/views/CleanupActivityOverlay.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/RootPresentation.h"
#include "app/views/SheetHeading.h"
#include "design/views/AccessibleMaterialBackground.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/QtText.h"
#include "design/views/TXCard.h"
#include "design/views/TessikButton.h"

namespace dravik {

CleanupActivityCard::CleanupActivityCard(std::function<void()> pressed, QWidget* parent) : QWidget(parent) {
    setObjectName("cleanupActivityCard");
    auto* content = new QWidget;
    content->setFixedWidth(kWidth);
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(14);

    m_spinner = new ActivitySpinner(content);
    stack->addWidget(m_spinner, 0, Qt::AlignHCenter);

    m_title = new SheetHeading({}, TXType::sectionTitle, TXColor::text, content);
    m_title->setObjectName("activityTitle");
    m_title->setAlignment(Qt::AlignHCenter);
    stack->addWidget(m_title);

    // The bar and the row of counts share this one parent, so present() can hide them all with a
    // single call.
    m_progress = new QWidget(content);
    auto* block = new QVBoxLayout(m_progress);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(6);
    m_bar = new ActivityProgressBar(m_progress);
    block->addWidget(m_bar);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    // Digits of equal width keep the row from shifting while the numbers count up.
    const FontSpec figures = TXType::metadata.withMonospacedDigits();
    m_counts = new DesignLabel({}, figures, TXColor::secondary, m_progress);
    m_counts->setObjectName("activityCounts");

    m_skipped = new DesignLabel({}, figures, TXColor::review, m_progress);
    m_skipped->setObjectName("activitySkipped");

    m_dot = new DesignLabel("·", figures, TXColor::secondary, m_progress);
    m_moved = new DesignLabel({}, figures, TXColor::secondary, m_progress);
    m_moved->setObjectName("activityMoved");

    row->addWidget(m_counts);
    row->addStretch(1);
    row->addWidget(m_skipped);
    row->addWidget(m_dot);
    row->addWidget(m_moved);
    block->addLayout(row);
    stack->addWidget(m_progress);

    m_note = new DesignLabel({}, TXType::secondary, TXColor::secondary, content);
    m_note->setObjectName("activityNote");
    m_note->setAlignment(Qt::AlignHCenter);
    stack->addWidget(m_note);

    stack->addSpacing(4);
    m_button = tessikSecondaryAction({}, content);
    m_button->setObjectName("activityButton");
    // `pressed` is called without a check, so it must hold a function.
    connect(m_button, &QAbstractButton::clicked, this, [pressed = std::move(pressed)] { pressed(); });
    stack->addWidget(m_button, 0, Qt::AlignHCenter);

    m_card = new TXCard(content, kPadding, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_card);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

void CleanupActivityCard::present(const CleanupActivityPresentation& p) {
    // What counts is whether there is a value, not whether it is zero: a shown fraction of 0.0
    // hides the spinner and shows the bar at 0, while no fraction shows the spinner and hides the
    // whole progress block.
    const std::optional<double> fraction = shownFraction(p.fraction);
    m_spinner->setVisible(!fraction);
    m_title->setText(toQt(p.title));
    m_title->setAccessibleName(toQt(p.title));
    m_progress->setVisible(fraction.has_value());
    m_bar->setProgress(fraction.value_or(0), toQt(p.counts.value_or("")));
    m_counts->setText(toQt(p.counts.value_or("")));
    m_skipped->setVisible(p.skipped.has_value());
    // The dot separates the skipped count from the moved one, so it comes and goes with the
    // skipped count.
    m_dot->setVisible(p.skipped.has_value());
    m_skipped->setText(toQt(p.skipped.value_or("")));
    m_moved->setText(toQt(p.moved.value_or("")));
    m_note->setVisible(p.note.has_value());
    m_note->setText(toQt(p.note.value_or("")));
    m_button->setTitle(toQt(p.button));
    // The size policy is fixed, so the card is resized here, after the texts and visibilities that
    // decide its size hint are set.
    adjustSize();
    // Assistive technologies move to the title whenever it changes (and
    // when the overlay shows).
    if (m_shownTitle != m_title->text()) {
        // m_shownTitle starts empty, so the first title takes the focus. A later call with the
        // same title, say when only the counts change, leaves the focus where it is, for instance
        // on the button.
        m_shownTitle = m_title->text();
        m_title->setFocus(Qt::OtherFocusReason);
    }
}

// Nothing behind the window is blurred here, so the card's glass lies on
// the opaque surface and the page under the layer does not show through it.
void CleanupActivityCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(shape, DesignContext::shared().color(TXColor::surface));
}

CleanupActivityOverlay::CleanupActivityOverlay(std::function<void()> pressed, QWidget* parent) : QWidget(parent) {
    setObjectName("cleanupActivityOverlay");
    m_card = new CleanupActivityCard(std::move(pressed), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_card, 0, Qt::AlignCenter);
    DesignContext::repaintOnChange(this);
    // Without an explicit hide, a child widget would appear together with its parent.
    hide();
}

void CleanupActivityOverlay::present(const CleanupActivityPresentation& presentation) {
    m_card->present(presentation);
}

void CleanupActivityOverlay::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    raise();
    // present() moves the focus only when the title changes, so a layer shown again with the same
    // title has to take it here.
    m_card->title()->setFocus(Qt::OtherFocusReason);
}

void CleanupActivityOverlay::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    AccessibleMaterialBackground::paint(painter, rect(), Material::ultraThin);
}

// The layer keeps clicks from the pages under it.
void CleanupActivityOverlay::mousePressEvent(QMouseEvent* event) { event->accept(); }

}  // namespace dravik
