#include "compression/views/CompressViewParts.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"

namespace dravik::compressviews {
namespace {

// Keeps a button's action: the click runs what the button shows now.
class CompressButtonBinding : public QObject {
public:
    CompressButtonBinding(QAbstractButton* button, CompressActionSink sink)
        : QObject(button), m_sink(std::move(sink)) {
        setObjectName(QStringLiteral("compressButtonBinding"));
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (m_sink) m_sink(m_button.action);
        });
    }
    CompressButton m_button;

private:
    CompressActionSink m_sink;
};

CompressButtonBinding* bindingOf(const QAbstractButton* widget) {
    return widget->findChild<CompressButtonBinding*>(QStringLiteral("compressButtonBinding"),
                                                     Qt::FindDirectChildrenOnly);
}

}  // namespace

QVBoxLayout* column(QWidget* owner, int spacing, const QMargins& margins) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* row(QWidget* owner, int spacing, const QMargins& margins) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

void clear(QBoxLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) delete widget;
        if (QLayout* inner = item->layout()) {
            if (auto* box = qobject_cast<QBoxLayout*>(inner)) clear(box);
        }
        delete item;
    }
}

MiddleElidedLabel::MiddleElidedLabel(const FontSpec& font, TXColor color, QWidget* parent)
    : QWidget(parent), m_font(font), m_color(color) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    DesignContext::repaintOnChange(this);
}

void MiddleElidedLabel::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize MiddleElidedLabel::sizeHint() const {
    const QFontMetricsF metrics(DesignFonts::font(m_font));
    return {static_cast<int>(std::ceil(DesignText::width(m_text, m_font))), static_cast<int>(std::ceil(metrics.height()))};
}

QString MiddleElidedLabel::shownText() const { return DesignText::elidedMiddle(m_text, m_font, width()); }

QSize MiddleElidedLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void MiddleElidedLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(DesignContext::shared().color(m_color));
    const QFontMetricsF metrics(DesignFonts::font(m_font));
    const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
    DesignText::draw(p, QPointF(0, baseline), shownText(), m_font);
}

CompressHeading::CompressHeading(const QString& text, const FontSpec& font, QWidget* parent)
    : DesignLabel(text, font, TXColor::text, parent) {
    setAccessibleName(text);
}

void CompressHeading::setHeading(const QString& text) {
    if (text == this->text()) return;
    setText(text);
    setAccessibleName(text);
}

QWidget* bulletRow(QWidget* content, const FontSpec& font, TXColor color) {
    auto* box = new QWidget;
    auto* layout = row(box, 8);
    auto* bullet = new CompressBullet(font, color, box);
    bullet->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    layout->addWidget(bullet, 0, Qt::AlignTop);
    layout->addWidget(content, 1);
    return box;
}

QAbstractButton* compressButton(CompressButtonStyle style, const CompressButton& button, CompressActionSink sink,
                                QWidget* parent) {
    QAbstractButton* widget = nullptr;
    switch (style) {
        case CompressButtonStyle::link: {
            auto* link = new TessikLinkButton({}, parent);
            widget = link;
            break;
        }
        default: {
            const bool primary = style == CompressButtonStyle::primary || style == CompressButtonStyle::largePrimary;
            auto* tessik = new TessikButton({}, primary ? TessikButtonKind::primary : TessikButtonKind::secondary, parent);
            if (style == CompressButtonStyle::largePrimary || style == CompressButtonStyle::largeSecondary)
                tessik->setControlSize(ControlSize::large);
            if (style == CompressButtonStyle::smallSecondary || style == CompressButtonStyle::smallIcon)
                tessik->setControlSize(ControlSize::small);
            widget = tessik;
            break;
        }
    }
    widget->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    new CompressButtonBinding(widget, std::move(sink));
    applyCompressButton(widget, button);
    return widget;
}

void applyCompressButton(QAbstractButton* widget, const CompressButton& button) {
    auto* binding = bindingOf(widget);
    if (binding && binding->m_button == button) return;
    const QString title = toQt(button.title);
    if (auto* tessik = qobject_cast<TessikButton*>(widget)) {
        tessik->setTitle(title);
        tessik->setSymbol(toQt(button.symbol));
    } else if (auto* link = qobject_cast<TessikLinkButton*>(widget)) {
        link->setTitle(title);
    }
    widget->setEnabled(button.enabled);
    widget->setToolTip(button.help.empty() ? QString() : plainToolTip(toQt(button.help)));
    widget->setAccessibleName(button.accessibleName.empty() ? title : toQt(button.accessibleName));
    if (binding) binding->m_button = button;
}

QString compressButtonTitle(const QAbstractButton* widget) {
    if (const auto* binding = bindingOf(widget)) return toQt(binding->m_button.title);
    return {};
}

}  // namespace dravik::compressviews
