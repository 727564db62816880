/*
 * Turns a button's kind, role, size and state into the values a painter needs. Two size tables
 * supply metrics and font weight, the state is reduced to at most one of pressed or hovered, and
 * the kind then picks the colours from the appearance. Text links take a shorter path that yields
 * only a colour token and an opacity.
 */
#include "design/ButtonLook.h"

namespace dravik {
namespace {

struct SizeMetrics {
    double fontSize;
    double padding;
    double minimumHeight;
    double radius;
};

SizeMetrics metrics(ControlSize size) {
    switch (size) {
        case ControlSize::mini:
        case ControlSize::small: return {12, 10, 26, 8};
        case ControlSize::regular: return {13, 12, 30, 8};
        case ControlSize::large:
        case ControlSize::extraLarge: return {14, 16, 36, 10};
    }
    // Reached only by a value outside the enumerators, which then gets the regular metrics.
    return {13, 12, 30, 8};
}

// The kind matters only at regular size, where primary alone is semibold; smaller sizes are medium
// and larger ones semibold for every kind.
FontWeight weight(ControlSize size, TessikButtonKind kind) {
    switch (size) {
        case ControlSize::mini:
        case ControlSize::small: return FontWeight::medium;
        case ControlSize::regular:
            return kind == TessikButtonKind::primary ? FontWeight::semibold : FontWeight::medium;
        case ControlSize::large:
        case ControlSize::extraLarge: return FontWeight::semibold;
    }
    return FontWeight::medium;
}

}  // namespace

ButtonLook buttonLook(TessikButtonKind kind, ButtonRole role, ControlSize size, ButtonState state,
                      Appearance appearance, bool increasedContrast) {
    const bool dark = appearance == Appearance::dark;
    // Gating both flags on enabled lets the code below ignore the disabled case: such a button
    // keeps its idle fill and scale.
    const bool pressed = state.enabled && state.pressed;
    const bool hovered = state.enabled && state.hovered && !pressed;
    const SizeMetrics m = metrics(size);
    const Rgba label = resolve(SystemColor::label, appearance);
    const Rgba red = resolve(SystemColor::red, appearance);
    const Rgba filledBorder = Rgba::black(dark ? 0.25 : 0.10);

    ButtonLook look;
    look.font = FontSpec{m.fontSize, weight(size, kind)};
    look.horizontalPadding = m.padding;
    look.minimumHeight = m.minimumHeight;
    look.cornerRadius = m.radius;
    look.borderWidth = increasedContrast ? 1.0 : 0.6;
    look.opacity = state.enabled ? 1 : 0.45;
    look.scale = pressed ? 0.98 : 1;

    const double filledOpacity = pressed ? 0.82 : hovered ? 0.92 : 1;
    switch (kind) {
        case TessikButtonKind::primary:
            look.textColor = resolve(TXColor::onAccent, appearance);
            look.fill = resolve(TXColor::accentFill, appearance).opacity(filledOpacity);
            look.border = filledBorder;
            break;
        case TessikButtonKind::secondary: {
            look.textColor = role == ButtonRole::destructive ? red : resolve(TXColor::text, appearance);
            const double idle = dark ? 0.10 : 0.055;
            // The steps are added to the idle opacity, so a hovered dark button gets 0.10 + 0.035
            // = 0.135 and a pressed one 0.16.
            look.fill = label.opacity(pressed ? idle + 0.06 : hovered ? idle + 0.035 : idle);
            look.border = label.opacity(increasedContrast ? 0.35 : dark ? 0.10 : 0.12);
            break;
        }
        case TessikButtonKind::destructive:
            look.textColor = Rgba::white();
            look.fill = red.opacity(filledOpacity);
            look.border = filledBorder;
            break;
    }
    // Secondary buttons and disabled ones leave the shadow empty.
    if (kind != TessikButtonKind::secondary && state.enabled) {
        look.shadow = Shadow{Rgba::black(dark ? 0.25 : 0.10), 3, 0, 1};
    }
    return look;
}

LinkLook linkLook(bool enabled, bool pressed) {
    return {enabled ? TXColor::accentDeep : TXColor::tertiary, enabled && pressed ? 0.6 : 1};
}

LinkLook plainLook(bool enabled, bool pressed) {
    return {enabled ? TXColor::text : TXColor::tertiary, enabled && pressed ? 0.6 : 1};
}

}  // namespace dravik
