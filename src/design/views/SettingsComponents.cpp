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

// The header's symbol on a filled circle; decoration only.
class SettingsCardIcon : public QWidget, public AccessibleElement {
public:
    SettingsCardIcon(const QString& symbol, QWidget* parent) : QWidget(parent), m_symbol(symbol.toStdString()) {
        setFixedSize(SettingsCard::iconSide, SettingsCard::iconSide);
        DesignContext::repaintOnChange(this);
    }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Graphic; }
    bool isAccessibilityDecoration() const override { return true; }

protected:
    void paintEvent(QPaintEvent*) override {
        const DesignContext& context = DesignContext::shared();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = context.color(TXColor::accentSoft);
        fill.setAlphaF(fill.alphaF() * 0.78f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(QRectF(rect()));
        SymbolIcon::paint(p, QRectF(rect()), m_symbol, 18, context.color(TXColor::accentDeep));
    }

private:
    std::string m_symbol;
};

}  // namespace

SettingsCard::SettingsCard(const QString& title, const QString& systemImage, QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(padding, padding, padding, padding + spaceBelow);
    outer->setSpacing(headerSpacing);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(10);
    header->addWidget(new SettingsCardIcon(systemImage, this), 0, Qt::AlignVCenter);
    auto* heading = new DesignLabel(title, cardTitleFont, TXColor::text, this);
    heading->setLines(DesignLabel::Lines::single);
    header->addWidget(heading, 1, Qt::AlignVCenter);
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

QRect SettingsCard::panelRect() const { return rect().adjusted(0, 0, 0, -spaceBelow); }

void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    GlassPanelBackground::paint(p, panelRect(), 14);
}

SettingsRow::SettingsRow(const QString& title, const QString& detail, QWidget* trailing, QWidget* parent)
    : QWidget(parent), m_trailing(trailing) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, verticalInset, 0, verticalInset);
    row->setSpacing(spacing);

    auto* text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(lineSpacing);
    m_title = new DesignLabel(title, rowTitleFont, TXColor::text, this);
    text->addWidget(m_title);
    if (!detail.isEmpty()) {
        m_detail = new DesignLabel(detail, TXType::secondary, TXColor::secondary, this);
        text->addWidget(m_detail);
    }
    row->addLayout(text, 1);
    if (trailing != nullptr) row->addWidget(trailing, 0, Qt::AlignVCenter | Qt::AlignRight);
}

}  // namespace dravik
