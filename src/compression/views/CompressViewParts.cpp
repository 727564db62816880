/*
 * Builds the page's buttons and changes them in place, along with its headings and bullet rows. A
 * button made here carries a child object holding the CompressButton value it shows and the sink
 * for its action. Clicks read the action from that value, and applyCompressButton() compares
 * against it and replaces it, so an update needs no new signal connection.
 */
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
    // The button is the parent, so the binding and its sink live exactly as long as the button
    // unless deleted earlier.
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

// The binding class has no Q_OBJECT, so its type alone does not tell it from other child objects;
// the object name does. Gives null for a button that compressButton() did not make.
CompressButtonBinding* bindingOf(const QAbstractButton* widget) {
    return widget->findChild<CompressButtonBinding*>(QStringLiteral("compressButtonBinding"),
                                                     Qt::FindDirectChildrenOnly);
}

}  // namespace

CompressHeading::CompressHeading(const QString& text, const FontSpec& font, QWidget* parent)
    : DesignLabel(text, font, TXColor::text, parent) {
    setAccessibleName(text);
}

void CompressHeading::setHeading(const QString& text) {
    // The accessible name was set together with the text, so an equal text means both are current.
    if (text == this->text()) return;
    setText(text);
    setAccessibleName(text);
}

// The box is returned without a parent, so the caller must place it. `content` becomes a child of
// the box and takes the width the bullet leaves.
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
            // The style splits into a kind and a size: largeSecondary gives the secondary kind at
            // large size, while plain primary keeps the default size. smallIcon is built just like
            // smallSecondary.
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
    // Must come before applyCompressButton(), which stores the action in the binding; otherwise
    // the first click would send a default action.
    new CompressButtonBinding(widget, std::move(sink));
    applyCompressButton(widget, button);
    return widget;
}

void applyCompressButton(QAbstractButton* widget, const CompressButton& button) {
    auto* binding = bindingOf(widget);
    // A new binding holds a default CompressButton, so applying a default one changes nothing and
    // the widget stays as constructed.
    if (binding && binding->m_button == button) return;
    const QString title = toQt(button.title);
    if (auto* tessik = qobject_cast<TessikButton*>(widget)) {
        tessik->setTitle(title);
        tessik->setSymbol(toQt(button.symbol));
    } else if (auto* link = qobject_cast<TessikLinkButton*>(widget)) {
        link->setTitle(title);
    }
    widget->setEnabled(button.enabled);
    // Empty help clears the tooltip, so one from an earlier state does not linger. The accessible
    // name falls back to the title in the same way.
    widget->setToolTip(button.help.empty() ? QString() : plainToolTip(toQt(button.help)));
    widget->setAccessibleName(button.accessibleName.empty() ? title : toQt(button.accessibleName));
    if (binding) binding->m_button = button;
}

// Reads the stored value rather than the widget, so it works alike for both button classes. The
// result is empty when there is no binding.
QString compressButtonTitle(const QAbstractButton* widget) {
    if (const auto* binding = bindingOf(widget)) return toQt(binding->m_button.title);
    return {};
}

}  // namespace dravik::compressviews
