/*
 * Holds the building blocks of the change list: icon tile, heading, symbol-with-text label, and
 * the two kinds of row. A change row keeps its own copy of the presentation and passes it to the
 * perform callback together with an action, whether the click came from the content, the chip or a
 * menu item. A domain row has the same look but no actions. In both rows the title gives up width
 * first, while the byte figure keeps its full size.
 */
#include "storage/views/StoryChangeRows.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/LinuxWords.h"
#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignToolTip.h"
#include "design/views/SymbolGlyph.h"
#include "design/views/SymbolIcon.h"
#include "storage/views/StoragePainting.h"
#include "storage/views/StoryChip.h"

namespace dravik {
namespace {

using StoragePainting::text;

constexpr double kTile = 36;
constexpr double kTileRadius = 10;
constexpr int kRowPadding = 8;
const FontSpec kTitleFont = TXType::rowTitle.withWeight(FontWeight::semibold);

// A menu item's symbol in the text colour.
QIcon menuIcon(const QString& symbol) {
    // 32 device pixels at ratio 2 make 16 by 16 logical units, which is why the painter below
    // works in a 16 by 16 rectangle and still covers the whole pixmap. The colour is fixed in the
    // pixels when the icon is made.
    QPixmap pixmap(32, 32);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    SymbolIcon::paint(painter, QRectF(0, 0, 16, 16), symbol.toStdString(), 13,
                      DesignContext::shared().color(TXColor::text));
    return QIcon(pixmap);
}

void addTexts(QBoxLayout* line, QWidget* owner, const QString& title, const QString& detail, TXColor titleColor) {
    auto* texts = new QWidget(owner);
    auto* column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* titleLabel = new DesignLabel(title, kTitleFont, titleColor, texts);
    titleLabel->setLines(DesignLabel::Lines::single);
    column->addWidget(titleLabel);
    // An empty detail gets no label at all, so the title stands alone in the column without the
    // spacing of 2 beneath it.
    if (!detail.isEmpty()) {
        auto* detailLabel = new DesignLabel(detail, TXType::metadata, TXColor::secondary, texts);
        detailLabel->setLines(DesignLabel::Lines::single);
        detailLabel->setObjectName(QStringLiteral("detail"));
        column->addWidget(detailLabel);
    }
    // Ignored together with stretch 1 lets the texts take whatever width is left, and keeps a long
    // title from pushing the row wider.
    texts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(texts, 1);
}

}  // namespace

StoryIconTile::StoryIconTile(const QString& symbol, StoryTint tint, double symbolSize, QWidget* parent,
                             std::optional<TXColor> fill)
    : QWidget(parent), m_symbol(symbol), m_tint(tint), m_symbolSize(symbolSize), m_fill(fill) {
    setFixedSize(static_cast<int>(kTile), static_cast<int>(kTile));
    // Lets a press on the tile reach the widget behind it; in a change row that is the content
    // button, so the icon is part of the click area.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    DesignContext::repaintOnChange(this);
}

// Colours are resolved on each paint and not stored, so the repaint requested in the constructor
// is enough to follow a change of the design context.
void StoryIconTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DesignContext& context = DesignContext::shared();
    const QColor ink = DesignContext::toQColor(resolve(m_tint, context.appearance()));
    QColor fill = m_fill ? context.color(*m_fill) : ink;
    // Without a fill of its own the tile uses its ink at a tenth of the ink's alpha: opaque ink
    // (1.0) gives 0.1, ink at 0.5 gives 0.05. A fill that was passed in is used unchanged.
    if (!m_fill) fill.setAlphaF(ink.alphaF() * 0.1);
    DesignPainting::fillRoundedRect(painter, QRectF(rect()), kTileRadius, fill);
    SymbolIcon::paint(painter, QRectF(rect()), m_symbol.toStdString(), m_symbolSize, ink);
}

StoryHeading::StoryHeading(const QString& text, const FontSpec& font, QWidget* parent)
    : DesignLabel(text, font, TXColor::text, parent) {
    setAccessibleName(text);
}

// Content that cannot reveal anything is kept out of the keyboard's focus order, as there would be
// nothing to trigger.
StoryRowContent::StoryRowContent(bool reveals, QWidget* parent) : QAbstractButton(parent), m_reveals(reveals) {
    if (!reveals) setFocusPolicy(Qt::NoFocus);
}

// The button's size comes from the layout its owner installs. Until then the answer is an invalid
// QSize, which Qt reads as no recommendation.
QSize StoryRowContent::sizeHint() const { return layout() ? layout()->sizeHint() : QSize(); }

QSize StoryRowContent::minimumSizeHint() const { return layout() ? layout()->minimumSize() : QSize(); }

StoryLabelView::StoryLabelView(const StoryLabel& label, const FontSpec& font, QWidget* parent) : QWidget(parent) {
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    // The symbol is sized to the font. With no symbol the glyph is left out entirely, so the text
    // starts at the left edge and not after a gap of 6.
    if (!label.symbol.empty()) line->addWidget(new SymbolGlyph(text(label.symbol), font.size, label.color, this));
    m_text = new DesignLabel(text(label.text), font, label.color, this);
    line->addWidget(m_text, 1);
    setAccessibleName(text(label.text));
}

// The handlers below capture this and read m_row at the time of the click; with this as the
// connection context they end with the row. Each has its own copy of perform, which is called
// untested and so must be set for a row that offers an action.
StoryChangeRow::StoryChangeRow(StoryChangeRowPresentation row, Perform perform, QWidget* parent)
    : QWidget(parent), m_row(std::move(row)) {
    // Read from the member from here on: the parameter has been moved from and its strings may be
    // empty.
    const StoryChangeRowPresentation& r = m_row;
    setObjectName(QStringLiteral("storyChangeRow"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, kRowPadding, 0, kRowPadding);
    line->setSpacing(10);

    auto* content = new StoryRowContent(r.canReveal, this);
    auto* contentLine = new QHBoxLayout(content);
    contentLine->setContentsMargins(0, 0, 12, 0);
    contentLine->setSpacing(12);
    contentLine->addWidget(new StoryIconTile(text(r.symbol), r.tint, 17, content));
    addTexts(contentLine, content, text(r.title), text(r.detail), r.isDimmed ? TXColor::secondary : TXColor::text);
    content->setAccessibleName(text(r.accessibilityLabel));
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    if (r.canReveal) {
        content->setCursor(Qt::PointingHandCursor);
        content->setToolTip(plainToolTip(QString::fromUtf8(LinuxWords::showInFileManager.data(), LinuxWords::showInFileManager.size())));
        connect(content, &QAbstractButton::clicked, this,
                [this, perform] { perform(StoryRowAction::reveal, m_row); });
    } else {
        // Lets mouse events pass through to the row behind, so content without a reveal action
        // does not react as a button.
        content->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    m_content = content;
    line->addWidget(content, 1);

    if (r.chip) {
        m_chip = new StoryChip(text(r.chip->title), text(r.chip->symbol), text(r.chip->help), this);
        const StoryRowAction action = r.chip->action;
        connect(m_chip, &QAbstractButton::clicked, this, [this, perform, action] { perform(action, m_row); });
        line->addWidget(m_chip, 0, Qt::AlignVCenter);
    }
    if (!r.menu.empty()) {
        m_menuButton = new QToolButton(this);
        m_menuButton->setObjectName(QStringLiteral("moreActions"));
        m_menuButton->setAutoRaise(true);
        m_menuButton->setPopupMode(QToolButton::InstantPopup);
        m_menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        m_menuButton->setToolTip(plainToolTip(QStringLiteral("More")));
        m_menuButton->setAccessibleName(QStringLiteral("More actions"));
        m_menuButton->setCursor(Qt::PointingHandCursor);
        m_menuButton->setFixedSize(26, 26);
        // The tool button has no icon of its own; this glyph is laid over its whole 26 by 26 area.
        // It must ignore the mouse, or it would take the press that opens the menu.
        auto* glyph = new SymbolGlyph(QStringLiteral("ellipsis.circle"), 15, TXColor::secondary, m_menuButton);
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        glyph->setGeometry(0, 0, 26, 26);
        // The button is the parent because QToolButton::setMenu does not take ownership; this way
        // the menu is deleted with it.
        m_menu = new QMenu(m_menuButton);
        for (const StoryMenuItem& item : r.menu) {
            if (item.dividerBefore) m_menu->addSeparator();
            QAction* act = m_menu->addAction(menuIcon(text(item.symbol)), text(item.title));
            const StoryRowAction action = item.action;
            connect(act, &QAction::triggered, this, [this, perform, action] { perform(action, m_row); });
        }
        m_menuButton->setMenu(m_menu);
        line->addWidget(m_menuButton, 0, Qt::AlignVCenter);
    }
    // Digits of equal width keep the figures from shifting against each other from row to row. The
    // fixed policy further down shows the figure whole and leaves the content to shrink.
    FontSpec bytesFont = kTitleFont.withMonospacedDigits();
    m_bytes = new DesignLabel(text(r.signedText), bytesFont, r.tint, this);
    m_bytes->setLines(DesignLabel::Lines::single);
    m_bytes->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    // Dimming shows in two places: the title took the secondary colour above, and the figure is
    // struck through here while keeping its tint.
    if (r.isDimmed) {
        QFont struck = m_bytes->font();
        struck.setStrikeOut(true);
        m_bytes->setFont(struck);
    }
    line->addWidget(m_bytes, 0, Qt::AlignVCenter);
}

// Needs no copy of the presentation, since nothing here can be clicked and the values are used
// during construction. The accessible name is set on the row itself, as there is no content button
// to carry it.
StoryDomainRow::StoryDomainRow(const StoryDomainRowPresentation& row, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("storyDomainRow"));
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, kRowPadding, 0, kRowPadding);
    line->setSpacing(12);
    line->addWidget(new StoryIconTile(text(row.symbol), row.tint, 17, this));
    auto* title = new DesignLabel(text(row.title), kTitleFont, TXColor::text, this);
    title->setLines(DesignLabel::Lines::single);
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(title, 1);
    auto* bytes = new DesignLabel(text(row.signedText), kTitleFont.withMonospacedDigits(), row.bytesColor, this);
    bytes->setObjectName(QStringLiteral("bytes"));
    bytes->setLines(DesignLabel::Lines::single);
    bytes->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    line->addWidget(bytes, 0, Qt::AlignVCenter);
    setAccessibleName(text(row.accessibilityLabel));
}

}  // namespace dravik
