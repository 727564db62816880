/*
 * Holds the appearance and accessibility options that colours are resolved against. The setters
 * and the sources' change handlers all lead to refresh(), which recomputes both values and, if
 * either differs, updates the application palette and then emits `changed`. Widgets registered
 * through repaintOnChange respond by repainting, and look their colours up again as they do.
 * install() applies the palette directly, since refresh() does nothing when the values are
 * unchanged.
 */
#include "design/views/DesignContext.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "design/views/DesignAccessibility.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignStyle.h"

namespace dravik {

// Whoever first asks for the context also gets the accessibility factory installed.
DesignContext::DesignContext() { installDesignAccessibility(); }

DesignContext& DesignContext::shared() {
    // Never deleted: widgets may still ask for colours while the process ends.
    static DesignContext* context = new DesignContext();
    return *context;
}

void DesignContext::install() {
    // The fonts must be registered before the application font below is chosen from them.
    DesignFonts::load();
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setStyle(new DesignStyle);  // the application takes it
        app->setFont(DesignFonts::font(TXType::body));
    }
    // Needed even with default settings: no change has happened yet that would make refresh()
    // apply the palette.
    shared().applyPalette();
}

void DesignContext::setAppearancePreference(AppearancePreference preference) {
    m_preference = preference;
    refresh();
}

void DesignContext::setAppearanceSource(std::shared_ptr<AppearanceSource> source) {
    // The old source is shared and may live on elsewhere, so its handler is cleared to stop it
    // from refreshing this context.
    if (m_appearanceSource) m_appearanceSource->setChangeHandler({});
    m_appearanceSource = std::move(source);
    if (m_appearanceSource) m_appearanceSource->setChangeHandler([this] { refresh(); });
    // The new source may already differ from the old one, so its state is read now and not at its
    // first change.
    refresh();
}

void DesignContext::setAccessibilitySettings(std::shared_ptr<AccessibilitySettings> settings) {
    if (m_accessibilitySettings) m_accessibilitySettings->setChangeHandler({});
    m_accessibilitySettings = std::move(settings);
    if (m_accessibilitySettings) m_accessibilitySettings->setChangeHandler([this] { refresh(); });
    refresh();
}

AppearanceDescription DesignContext::desktopAppearance() const {
    // Without a source, a default description stands in for the desktop's.
    return m_appearanceSource ? m_appearanceSource->systemAppearance() : AppearanceDescription{};
}

void DesignContext::refresh() {
    const AppearanceDescription system = desktopAppearance();
    const Appearance appearance = effectiveAppearance(m_preference, system);
    const AccessibilityOptions options = m_accessibilitySettings ? m_accessibilitySettings->current() : AccessibilityOptions{};
    // Source notifications that alter neither value end here, sparing a repaint of every
    // registered widget.
    if (appearance == m_appearance && options == m_accessibility) return;
    m_appearance = appearance;
    m_accessibility = options;
    // The palette goes first, so that listeners to `changed` already find the new one on the
    // application.
    applyPalette();
    emit changed();
}

QColor DesignContext::toQColor(const Rgba& c) {
    // QColor rejects alpha or ordinary colour channels outside 0 to 1, so each is brought into
    // range: 1.02 becomes 1.
    const auto channel = [](double v) { return std::clamp(v, 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(channel(c.r)), static_cast<float>(channel(c.g)),
                            static_cast<float>(channel(c.b)), static_cast<float>(channel(c.a)));
}

void DesignContext::repaintOnChange(QWidget* widget) {
    // The widget is the connection's context object, so Qt drops the connection when the widget is
    // destroyed and the captured pointer is not used afterwards.
    connect(&shared(), &DesignContext::changed, widget, [widget] {
        widget->updateGeometry();
        widget->update();
    });
}

QColor DesignContext::color(TXColor token) const { return toQColor(resolve(token, m_appearance)); }
QColor DesignContext::color(SystemColor systemColor) const { return toQColor(resolve(systemColor, m_appearance)); }

// The palette of the platform controls we still use (menus, scroll bars,
// message boxes), built from the same tokens.
void DesignContext::applyPalette() const {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    // Settings may arrive before the application exists; the values are kept, and install()
    // applies the palette later.
    if (!app) return;
    QPalette p;
    const auto opaque = [this](TXColor token) {
        // Palette roles want opaque colours: lay the token over the canvas.
        const Rgba base = resolve(TXColor::canvas, m_appearance);
        const Rgba over = resolve(token, m_appearance);
        const double a = over.a;
        // Ordinary alpha blending with a result alpha of 1: black at alpha 0.6 over a white canvas
        // gives 0 × 0.6 + 1 × 0.4 = 0.4 in each channel.
        return toQColor({over.r * a + base.r * (1 - a), over.g * a + base.g * (1 - a), over.b * a + base.b * (1 - a), 1});
    };
    p.setColor(QPalette::Window, color(TXColor::canvas));
    p.setColor(QPalette::WindowText, opaque(TXColor::text));
    p.setColor(QPalette::Base, color(TXColor::surfaceRaised));
    p.setColor(QPalette::AlternateBase, color(TXColor::surfaceMuted));
    p.setColor(QPalette::Text, opaque(TXColor::text));
    p.setColor(QPalette::Button, color(TXColor::surface));
    p.setColor(QPalette::ButtonText, opaque(TXColor::text));
    p.setColor(QPalette::BrightText, color(TXColor::onAccent));
    p.setColor(QPalette::Highlight, color(TXColor::accentFill));
    p.setColor(QPalette::HighlightedText, color(TXColor::onAccent));
    p.setColor(QPalette::ToolTipBase, color(TXColor::surfaceRaised));
    p.setColor(QPalette::ToolTipText, opaque(TXColor::text));
    p.setColor(QPalette::PlaceholderText, opaque(TXColor::tertiary));
    p.setColor(QPalette::Link, color(TXColor::accentDeep));
    p.setColor(QPalette::LinkVisited, color(TXColor::accentDeep));
    p.setColor(QPalette::Light, color(TXColor::surfaceRaised));
    p.setColor(QPalette::Midlight, color(TXColor::surfaceMuted));
    p.setColor(QPalette::Mid, opaque(TXColor::tertiary));
    p.setColor(QPalette::Dark, opaque(TXColor::secondary));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0, 90));
    // Must follow the calls above: setColor without a group writes all groups and would overwrite
    // these disabled colours.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, opaque(TXColor::tertiary));
    }
    app->setPalette(p);
}

}  // namespace dravik
