/*
 * Turns the model's conversion job and phase into a card: a header with buttons and a column of
 * step rows. render() computes a full presentation from the model and the clock, compares it with
 * the one last drawn, and rebuilds the parts that differ. It runs from the constructor, from the
 * model's change callback and from a single-shot timer that keeps the running time moving. Each
 * pass that finds a job and a phase ends in schedule(), which arms that timer again or stops it.
 * Button clicks go through press() to the model.
 */
#include "screens/views/partitioning/ConversionCard.h"

#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "design/TXType.h"
#include "design/views/ActivitySpinner.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignToolTip.h"
#include "design/views/QtText.h"
#include "design/views/SymbolGlyph.h"
#include "design/views/TXCard.h"
#include "design/views/TessikButton.h"
#include "partitioning/conversion/ConversionCancellation.h"
#include "platform/Clock.h"
#include "screens/views/partitioning/PartitioningViewSupport.h"
#include "screens/views/partitioning/SegmentDetailPieces.h"

namespace dravik::views {

namespace {

using Card = ConversionCardPresentation;

// The frame has one fixed size for the three icons, though the glyphs are 15 and the spinner is 16
// by 16. Titles therefore start at the same place in each row, and a step that moves from waiting
// to done doesn't shift its text.
QWidget* cardIcon(Card::Icon icon, QWidget* parent) {
    auto* frame = new QWidget(parent);
    frame->setFixedSize(18, 20);
    auto* centre = new QVBoxLayout(frame);
    centre->setContentsMargins(0, 0, 0, 0);
    QWidget* inner = nullptr;
    switch (icon) {
        case Card::Icon::done: inner = new SymbolGlyph(QStringLiteral("checkmark.circle.fill"), 15, TXColor::accent, frame); break;
        case Card::Icon::inProgress: {
            auto* spinner = new ActivitySpinner(frame);
            spinner->setFixedSize(16, 16);
            inner = spinner;
            break;
        }
        case Card::Icon::waiting: inner = new SymbolGlyph(QStringLiteral("circle"), 15, TXColor::tertiary, frame); break;
    }
    centre->addWidget(inner, 0, Qt::AlignCenter);
    return frame;
}

// Builds a row once from its values and keeps no link to them, so a changed row has to be replaced
// as a whole. The optional parts add no widget when they are empty.
QWidget* cardRow(const Card::Row& row, QWidget* parent) {
    auto* widget = new QWidget(parent);
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    line->addWidget(cardIcon(row.icon, widget), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    texts->addWidget(new DesignLabel(toQt(row.title),
                                     TXType::body.withWeight(row.isCurrent ? FontWeight::semibold : FontWeight::regular),
                                     row.titleColor, widget));
    if (row.detail)
        texts->addWidget(new DesignLabel(toQt(*row.detail), TXType::metadata.withMonospacedDigits(),
                                         TXColor::secondary, widget));
    if (row.remountNote)
        texts->addWidget(new DesignLabel(toQt(*row.remountNote), TXType::metadata, TXColor::tertiary, widget));
    line->addLayout(texts, 1);
    line->addSpacing(12);
    if (row.fraction) {
        auto* bar = new FillBar(presentFillBar(*row.fraction), PartitionColor::of(TXColor::accent), widget);
        bar->setFixedWidth(160);
        line->addWidget(bar, 0, Qt::AlignTop);
        line->setAlignment(bar, Qt::AlignTop);
        bar->setContentsMargins(0, 7, 0, 0);
    }
    if (row.elapsed) {
        auto* elapsed = new DesignLabel(toQt(*row.elapsed), TXType::metadata.withMonospacedDigits(),
                                        TXColor::secondary, widget);
        elapsed->setObjectName(QStringLiteral("elapsed"));
        // Room is kept for short times and the text is right-aligned, so together with the
        // equal-width digits a change such as 9 to 10 doesn't push the bar sideways.
        elapsed->setMinimumWidth(44);
        elapsed->setAlignment(Qt::AlignRight | Qt::AlignTop);
        line->addWidget(elapsed, 0, Qt::AlignTop);
    }
    return widget;
}

}  // namespace

ConversionCard::ConversionCard(std::shared_ptr<PartitioningModel> model, std::shared_ptr<Clock> clock, QWidget* parent)
    : QWidget(parent), m_model(std::move(model)), m_clock(std::move(clock)) {
    setObjectName(QStringLiteral("conversionCard"));
    m_content = new QWidget;
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The layout built here is a QHBoxLayout that installs itself on m_header. render() casts it
    // back to that type without a check, so the two must be changed together.
    m_header = new QWidget(m_content);
    new QHBoxLayout(m_header);
    m_header->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_header);
    m_rows = new QWidget(m_content);
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(9);
    column->addWidget(m_rows);
    column->addStretch(1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TXCard(m_content, 20, this));
    m_tick = new QTimer(this);
    m_tick->setSingleShot(true);
    connect(m_tick, &QTimer::timeout, this, [this] { render(); });
    // The callback holds a guarded pointer, so a change delivered after the card is gone does
    // nothing.
    QPointer<ConversionCard> self(this);
    m_observation = m_model->observeChanges([self] {
        if (self) self->render();
    });
    render();
}

// Returns null when the card currently has no button for the action. The pointer is good until the
// header is next rebuilt, so look it up again rather than storing it.
TessikButton* ConversionCard::button(Card::Action action) const {
    for (const auto& [each, button] : m_buttons)
        if (each == action) return button;
    return nullptr;
}

bool ConversionCard::ticks() const { return m_tick->isActive(); }

// Without a job or a phase the card keeps what it last drew and just stops the timer; it doesn't
// empty itself. m_shown is compared throughout and replaced at the end, so it must describe the
// widgets on show up to that point.
void ConversionCard::render() {
    const auto& job = m_model->job().value();
    const auto& phase = m_model->conversionPhase().value();
    if (!job || !phase) {
        m_tick->stop();
        return;
    }
    ConversionCardInputs in{*job,
                            *phase,
                            m_model->power().value().onBattery,
                            m_model->stepStartedAt().value(),
                            m_clock->now(),
                            m_model->isBusy(),
                            m_model->conversionDisk().has_value()};
    Card p = presentConversionCard(in);
    if (m_rendered && p == m_shown) {
        // The timer is single-shot, so it needs arming again even when nothing changed. That also
        // covers a timeout that comes slightly early: the text is still the same, and the short
        // remainder is waited for here.
        schedule();
        return;
    }
    // A tick of the running time changes a row but none of these fields, so the buttons survive it
    // and keep their focus and hover state.
    const bool headerChanged = !m_rendered || p.title != m_shown.title || p.subtitle != m_shown.subtitle ||
                               p.subtitleColor != m_shown.subtitleColor || p.buttons != m_shown.buttons;
    if (headerChanged) {
        partitionClearLayout(m_header->layout());
        // These pointers belong to the header just cleared, so button() must not find them any
        // more.
        m_buttons.clear();
        auto* header = static_cast<QHBoxLayout*>(m_header->layout());
        auto* texts = new QVBoxLayout();
        texts->setSpacing(3);
        texts->addWidget(new DesignLabel(toQt(p.title), TXType::sectionTitle, TXColor::text, m_header));
        if (p.subtitle) {
            auto* subtitle = new DesignLabel(toQt(*p.subtitle), TXType::secondary, p.subtitleColor, m_header);
            subtitle->setObjectName(QStringLiteral("conversionSubtitle"));
            subtitle->setWordWrap(true);
            texts->addWidget(subtitle);
        }
        texts->addStretch(1);
        header->addLayout(texts, 1);
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(8);
        for (const Card::Button& b : p.buttons) {
            auto* button = new TessikButton(toQt(b.title),
                                            b.isPrimary ? TessikButtonKind::primary : TessikButtonKind::secondary, m_header);
            button->setEnabled(b.isEnabled);
            button->setToolTip(plainToolTip(toQt(b.help)));
            // Copied out because b refers into p, which is gone by the time the button is clicked.
            const Card::Action action = b.action;
            connect(button, &QAbstractButton::clicked, this, [this, action] { press(action); });
            buttons->addWidget(button);
            m_buttons.emplace_back(b.action, button);
        }
        header->addLayout(buttons);
        header->setAlignment(buttons, Qt::AlignTop);
    }
    // Rows are matched by position, so a different count makes them all again. With an equal
    // count, m_rowWidgets[i] is the widget drawn from m_shown.rows[i], which the loop below relies
    // on.
    if (!m_rendered || p.rows.size() != m_shown.rows.size()) {
        partitionClearLayout(m_rows->layout());
        m_rowWidgets.clear();
        for (const Card::Row& row : p.rows) {
            m_rowWidgets.push_back(cardRow(row, m_rows));
            m_rows->layout()->addWidget(m_rowWidgets.back());
        }
    } else {
        // A progress report changes one row: only that one is made again.
        for (std::size_t i = 0; i < p.rows.size(); ++i) {
            if (p.rows[i] == m_shown.rows[i]) continue;
            QWidget* next = cardRow(p.rows[i], m_rows);
            // replaceWidget() hands the old layout item to the caller, who must delete it. The old
            // widget itself isn't deleted by that and is retired separately.
            delete m_rows->layout()->replaceWidget(m_rowWidgets[i], next);
            partitionRetire(m_rowWidgets[i]);
            m_rowWidgets[i] = next;
        }
    }
    m_rows->setVisible(!p.rows.empty());
    m_rendered = true;
    m_shown = std::move(p);
    schedule();
}

// Reads the rows from m_shown, so it must run after render() has stored the new presentation.
void ConversionCard::schedule() {
    const auto started = m_model->stepStartedAt().value();
    const bool showsElapsed =
        std::any_of(m_shown.rows.begin(), m_shown.rows.end(), [](const Card::Row& row) { return row.elapsed.has_value(); });
    if (!showsElapsed || !started) {
        m_tick->stop();
        return;
    }
    // The next whole second since the step began.
    const double since = std::max(0.0, m_clock->now() - *started);
    const double next = std::floor(since) + 1 - since;
    m_tick->start(std::max(1, static_cast<int>(std::lround(next * 1000))));
}

// Changes nothing on the card directly; what is drawn follows from the model through render().
// Stopping also does nothing when the model has no cancellation to offer.
void ConversionCard::press(Card::Action action) {
    switch (action) {
        case Card::Action::stop:
            // The phase may have moved on since the card was drawn.
            if (conversionStopApplies(m_model->conversionPhase().value()))
                if (auto cancellation = m_model->runCancellation()) cancellation->cancel();
            break;
        case Card::Action::putBack: m_model->undoConversion(); break;
        case Card::Action::carryOn: m_model->resumeConversion(); break;
        case Card::Action::done: m_model->dismissConversion(); break;
    }
}

}  // namespace dravik::views
