/*
 * Lays out a centred column of symbol tile, title, message and optional button, all built once in
 * the constructor. presentEmptyState first turns the raw arguments into what is shown, and the
 * widgets are made from its result alone. The button's click runs the caller's action.
 */
#include "design/views/EmptyState.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "design/EmptyStatePresentation.h"
#include "design/views/DesignLabel.h"
#include "design/views/SymbolTile.h"
#include "design/views/TessikButton.h"

namespace dravik {
namespace {
// A missing title stays missing rather than becoming an empty string.
std::optional<std::string> toStd(const std::optional<QString>& s) {
    return s ? std::optional<std::string>(s->toStdString()) : std::nullopt;
}
}  // namespace

EmptyState::EmptyState(const QString& systemImage, const QString& title, const QString& message,
                       const std::optional<QString>& actionTitle, std::function<void()> action, QWidget* parent)
    : QWidget(parent) {
    // Only whether an action exists is passed on. The click handler below calls the action without
    // testing it, so it relies on a button title being given only when there is one.
    const EmptyStatePresentation p = presentEmptyState(systemImage.toStdString(), title.toStdString(),
                                                       message.toStdString(), toStd(actionTitle), bool(action));
    setMinimumHeight(330);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(12);
    column->setContentsMargins(0, 0, 0, 0);
    // This stretch and the equal one at the end share the spare height, which centres the block
    // vertically.
    column->addStretch(1);

    SymbolTile::Style tile;
    tile.side = 72;
    tile.cornerRadius = 20;
    tile.symbolSize = 36;
    tile.tint = TXColor::accent;
    tile.fill = TXColor::accentSoft;
    column->addWidget(new SymbolTile(QString::fromStdString(p.symbol), tile, this), 0, Qt::AlignHCenter);

    auto* titleLabel = new DesignLabel(QString::fromStdString(p.title), TXType::sectionTitle, TXColor::text, this);
    titleLabel->setAlignment(Qt::AlignHCenter);
    titleLabel->setMaximumTextWidth(470);
    // Centred by stretches like the message below: an aligned label cut a
    // long title to its first line.
    auto* titleRow = new QHBoxLayout();
    titleRow->addStretch(1);
    // With factors of 1, 100 and 1 the label is offered about 98% of the row, so the side
    // stretches do not squeeze a long title.
    titleRow->addWidget(titleLabel, 100);
    titleRow->addStretch(1);
    column->addLayout(titleRow);

    auto* messageLabel = new DesignLabel(QString::fromStdString(p.message), TXType::body, TXColor::secondary, this);
    messageLabel->setAlignment(Qt::AlignHCenter);
    messageLabel->setMaximumTextWidth(470);
    // Centred by stretches rather than an alignment flag: an aligned
    // wrapping label gets its one-line height from the layout.
    auto* messageRow = new QHBoxLayout();
    messageRow->addStretch(1);
    messageRow->addWidget(messageLabel, 100);
    messageRow->addStretch(1);
    column->addLayout(messageRow);

    if (p.buttonTitle) {
        m_button = new TessikButton(QString::fromStdString(*p.buttonTitle), TessikButtonKind::primary, this);
        m_button->setControlSize(ControlSize::large);
        // The lambda holds its own copy of the action, because the constructor's parameter is gone
        // by the time of a click.
        connect(m_button, &QAbstractButton::clicked, this, [action] { action(); });
        // Adds to the column's spacing of 12, so the button stands 16 below the message.
        column->addSpacing(4);
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}

}  // namespace dravik
