/*
 * Builds the selection bar and the page inset that keeps it current. The inset owns the adapter
 * through which the bar reaches the model. When the relay signals a change, refresh() reads the
 * bar's inputs from that port, turns them into a presentation and hands it to the bar, which keeps
 * no selection of its own. Clicks and shortcuts go the other way, through perform() on the same
 * port.
 */
#include "screens/views/clean/CleanupListBar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "design/views/BottomBars.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignToolTip.h"
#include "design/views/FrostedBarBackground.h"
#include "design/views/GlassPanelBackground.h"
#include "design/views/PageColumnLayout.h"
#include "design/views/QtText.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "model/views/ModelChangeRelay.h"
#include "screens/clean/CleanModelAdapter.h"

namespace dravik {

// The port is held by reference, so it has to stay alive for as long as the bar can be clicked.
// Labels and button titles are blank until the first setPresentation().
CleanupListBar::CleanupListBar(CleanPort& model, QWidget* parent) : QWidget(parent), m_model(model) {
    setObjectName(QStringLiteral("cleanupListBar"));
    BottomBars::mark(this);
    setAccessibleName(QStringLiteral("Cleanup"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 14, 14, 14);
    row->setSpacing(14);
    auto* text = new QVBoxLayout();
    text->setSpacing(2);
    // Digits of equal width keep the title from shifting sideways as its figures change.
    m_title = new DesignLabel(QString(), TXType::rowTitle.withWeight(FontWeight::semibold).withMonospacedDigits(),
                              TXColor::text, this);
    m_title->setLines(DesignLabel::Lines::single);
    m_detail = new DesignLabel(QString(), TXType::secondary, TXColor::secondary, this);
    m_detail->setLines(DesignLabel::Lines::single);
    text->addWidget(m_title);
    text->addWidget(m_detail);
    // The stretch gives the text all spare width, which holds both buttons at the right end.
    row->addLayout(text, 1);

    m_removeAll = new TessikLinkButton(QString(), this);
    m_review = new TessikButton(QString(), TessikButtonKind::primary, this);
    m_review->setControlSize(ControlSize::large);
    row->addWidget(m_removeAll);
    row->addWidget(m_review);
    // The actions go through the port at the moment of the click: the model
    // reads its own selection then.
    connect(m_removeAll, &QAbstractButton::clicked, this, [this] { perform(CleanAction::removeAll, m_model, {}); });
    connect(m_review, &QAbstractButton::clicked, this, [this] { perform(CleanAction::reviewCleanup, m_model, {}); });
    // Qt reports the main Return key and the keypad's Enter as different keys, so each needs its
    // own shortcut.
    m_shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    m_keypadShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    for (QShortcut* s : {m_shortcut, m_keypadShortcut}) {
        s->setContext(Qt::WindowShortcut);
        // Going through click() keeps one path for mouse and keyboard. isVisible() is also false
        // while an ancestor is hidden.
        connect(s, &QShortcut::activated, m_review, [this] {
            if (m_review->isVisible() && m_review->isEnabled()) m_review->click();
        });
    }
    DesignContext::repaintOnChange(this);
}

void CleanupListBar::setPresentation(const CleanupListBarPresentation& p) {
    m_title->setText(toQt(p.title));
    m_detail->setText(toQt(p.detail));
    m_removeAll->setTitle(toQt(p.removeAllTitle));
    m_removeAll->setHelp(toQt(p.removeAllTooltip));
    m_review->setTitle(toQt(p.reviewTitle));
    m_review->setSymbol(toQt(p.reviewSymbol));
    m_review->setToolTip(plainToolTip(toQt(p.reviewTooltip)));
    m_review->setEnabled(p.reviewEnabled);
    m_removeAll->setVisible(p.showsButtons);
    m_review->setVisible(p.showsButtons);
    // The shortcuts follow the button's state, so that the keys cannot start a review the button
    // does not offer.
    m_shortcut->setEnabled(p.showsButtons && p.reviewEnabled);
    m_keypadShortcut->setEnabled(p.showsButtons && p.reviewEnabled);
    setAccessibleName(toQt(p.accessibilityLabel));
}

QString CleanupListBar::title() const { return m_title->text(); }
QString CleanupListBar::detail() const { return m_detail->text(); }

void CleanupListBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    GlassPanelBackground::paint(p, rect(), 18);
}

// The relay is built on *m_port, so m_port must stay declared before m_relay; on destruction the
// relay then goes first.
CleanupListBarInset::CleanupListBarInset(std::shared_ptr<TessikModel> model, std::shared_ptr<Clock> clock, bool always,
                                         QWidget* parent)
    : QWidget(parent),
      m_port(std::make_unique<CleanModelAdapter>(std::move(model), std::move(clock))),
      m_relay(std::make_unique<ModelChangeRelay>(*m_port)),
      m_always(always) {
    setObjectName(QStringLiteral("cleanupListBarInset"));
    auto* column = new PageColumnLayout(PageColumnLayout::Margins::column, this);
    auto* padded = new QWidget(this);
    auto* around = new QVBoxLayout(padded);
    around->setContentsMargins(0, 10, 0, 10);
    // The frosted background keeps room for its shadow as contents margins.
    auto* frost = new FrostedBarBackground(18, padded);
    auto* inFrost = new QVBoxLayout(frost);
    // Zeroed because a layout's default margins would add to those the frost already keeps for its
    // shadow.
    inFrost->setContentsMargins(0, 0, 0, 0);
    m_bar = new CleanupListBar(*m_port, frost);
    inFrost->addWidget(m_bar);
    around->addWidget(frost);
    column->addWidget(padded);
    connect(m_relay.get(), &ModelChangeRelay::changed, this, &CleanupListBarInset::refresh);
    // Reads the first state at once; otherwise the bar would stay blank until the model next
    // changes.
    refresh();
}

// Defined here because the header only forward-declares the types its unique_ptrs delete.
CleanupListBarInset::~CleanupListBarInset() = default;

// Hides the whole inset and not just the bar, so that the padding around it goes too. The new
// texts are set before it is shown.
void CleanupListBarInset::refresh() {
    const CleanupListBarPresentation p = presentCleanupListBar(m_port->barInputs(m_always));
    m_bar->setPresentation(p);
    setVisible(p.visible);
}

// The parent owns the returned inset; without one, the caller does.
CleanupListBarInset* cleanupListBar(bool always, std::shared_ptr<TessikModel> model, std::shared_ptr<Clock> clock,
                                    QWidget* parent) {
    return new CleanupListBarInset(std::move(model), std::move(clock), always, parent);
}

}  // namespace dravik
