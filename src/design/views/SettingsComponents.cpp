/*
 * Builds the parts of a settings surface: a painted symbol disc, a card with a header above a
 * content column, and a row of texts with an optional control. Layouts place the children, while
 * the disc and the card's panel are painted by hand. The setters pass values on to the child
 * widgets and skip those already shown, so a caller can push its model again at little cost. The
 * detail label is the one child that comes and goes.
 */
#include "design/views/SettingsComponents.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "design/TXType.h"
#include "design/views/DesignAccessibility.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/GlassPanelBackground.h"
#include "design/views/SymbolIcon.h"

namespace dravik {
namespace {

constexpr FontSpec cardTitleFont{18, FontWeight::semibold};
constexpr FontSpec rowTitleFont{16, FontWeight::medium};

}  // namespace

SettingsSymbolCircle::SettingsSymbolCircle(const QString& symbol, int side, double symbolSize, QWidget* parent)
    : QWidget(parent), m_symbol(symbol), m_symbolSize(symbolSize) {
    setFixedSize(side, side);
    DesignContext::repaintOnChange(this);
}

void SettingsSymbolCircle::setSymbol(const QString& symbol) {
    if (symbol == m_symbol) return;
    m_symbol = symbol;
    update();
}

void SettingsSymbolCircle::paintEvent(QPaintEvent*) {
    const DesignContext& context = DesignContext::shared();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = context.color(TXColor::accentSoft);
    // Scales the colour's own alpha instead of replacing it: 0.5 becomes 0.39.
    fill.setAlphaF(fill.alphaF() * 0.78f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(QRectF(rect()));
    SymbolIcon::paint(p, QRectF(rect()), m_symbol.toStdString(), m_symbolSize, context.color(TXColor::accentDeep));
}

SettingsCard::SettingsCard(const QString& title, const QString& systemImage, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    // The bottom margin covers the panel's padding and the free space under it: 18 + 14 = 32,
    // which leaves the content 18 points above the panel's lower edge.
    outer->setContentsMargins(padding, padding, padding, padding + spaceBelow);
    outer->setSpacing(headerSpacing);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    m_icon = new SettingsSymbolCircle(systemImage, iconSide, 18, this);
    header->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_heading = new DesignLabel(title, cardTitleFont, TXColor::text, this);
    m_heading->setLines(DesignLabel::Lines::single);
    header->addWidget(m_heading, 1, Qt::AlignVCenter);
    outer->addLayout(header);

    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    m_content->setSpacing(0);
    outer->addLayout(m_content);
    // Without rows the header alone sets the height; no stretch below it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    DesignContext::repaintOnChange(this);
}

void SettingsCard::addContent(QWidget* widget) { m_content->addWidget(widget); }

void SettingsCard::setTitle(const QString& title) {
    if (m_heading->text() != title) m_heading->setText(title);
}

void SettingsCard::setSystemImage(const QString& systemImage) { m_icon->setSymbol(systemImage); }

QString SettingsCard::systemImage() const { return m_icon->symbol(); }

// Leaves out the same spaceBelow that the layout adds to its bottom margin, so both must use one
// value. In a card 200 high the panel takes the upper 186.
QRect SettingsCard::panelRect() const { return rect().adjusted(0, 0, 0, -spaceBelow); }

void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    m_panel.paint(p, panelRect(), 14);
}

SettingsRow::SettingsRow(const QString& title, const QString& detail, QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_trailing(trailing) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, verticalInset, 0, verticalInset);
    row->setSpacing(spacing);

    m_text = new QVBoxLayout;
    m_text->setContentsMargins(0, 0, 0, 0);
    m_text->setSpacing(lineSpacing);
    m_title = new DesignLabel(title, rowTitleFont, TXColor::text, this);
    m_text->addWidget(m_title);
    // m_detail is still null here, so an empty detail adds nothing and any other text creates the
    // label.
    setDetail(detail);
    row->addLayout(m_text, 1);
    // The layout makes this row the control's parent. With null, the texts have the whole width.
    if (trailing != nullptr) row->addWidget(trailing, 0, Qt::AlignVCenter | Qt::AlignRight);
}

void SettingsRow::setTitle(const QString& title) {
    if (m_title->text() != title) m_title->setText(title);
}

// Creates, updates or deletes the label so that m_detail is null exactly while the detail is
// empty. A pointer obtained from detailLabel() is therefore no longer valid once the detail has
// been cleared.
void SettingsRow::setDetail(const QString& detail) {
    if (detail.isEmpty()) {
        if (!m_detail) return;
        m_text->removeWidget(m_detail);
        delete m_detail;
        m_detail = nullptr;
        // Makes the row drop its cached sizes, so it is measured again without the removed line.
        layout()->invalidate();
        return;
    }
    if (!m_detail) {
        m_detail = new DesignLabel(detail, TXType::secondary, TXColor::secondary, this);
        m_text->addWidget(m_detail);
        m_detail->show();  // a row already on screen shows it now, not a turn later
    } else if (m_detail->text() != detail) {
        m_detail->setText(detail);
    }
}

}  // namespace dravik
