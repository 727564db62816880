/*
 * Turns a palette token or a system colour, together with an appearance, into one concrete colour.
 * Both overloads of resolve take the same path: a switch yields the light and dark values as a
 * pair, then the appearance picks one. The palette's switch borrows from the system one for some
 * surfaces, lines and text, so editing a system value also shifts the tokens built on it. No state
 * is kept, so a result depends on the two arguments alone.
 */
#include "design/TXColor.h"

namespace dravik {
namespace {

struct Pair {
    Rgba light;
    Rgba dark;
};

// Components run from 0 to 1, and a colour is opaque unless a fourth value gives its alpha.
constexpr Rgba rgb(double r, double g, double b, double a = 1) { return {r, g, b, a}; }

// Fixed stand-ins for the desktop's semantic colours. Grey levels are taken
// as equal sRGB components.
//
// | colour            | light                  | dark                   |
// |-------------------|------------------------|------------------------|
// | windowBackground  | grey 0.925             | grey 0.196             |
// | controlBackground | white                  | grey 0.118             |
// | textBackground    | white                  | grey 0.118             |
// | separator         | black at 0.10          | white at 0.10          |
// | label             | black at 0.85          | white at 0.85          |
// | secondaryLabel    | black at 0.50          | white at 0.55          |
// | tertiaryLabel     | black at 0.26          | white at 0.25          |
// | red               | 1.0, 0.231, 0.188      | 1.0, 0.271, 0.227      |
Pair systemPair(SystemColor color) {
    // There is no default case, so the compiler can warn when a new enumerator has no row here.
    switch (color) {
        case SystemColor::windowBackground: return {Rgba::grey(0.925), Rgba::grey(0.196)};
        case SystemColor::controlBackground: return {Rgba::white(), Rgba::grey(0.118)};
        case SystemColor::textBackground: return {Rgba::white(), Rgba::grey(0.118)};
        case SystemColor::separator: return {Rgba::black(0.10), Rgba::white(0.10)};
        case SystemColor::label: return {Rgba::black(0.85), Rgba::white(0.85)};
        case SystemColor::secondaryLabel: return {Rgba::black(0.50), Rgba::white(0.55)};
        case SystemColor::tertiaryLabel: return {Rgba::black(0.26), Rgba::white(0.25)};
        case SystemColor::red: return {rgb(1.0, 0.231, 0.188), rgb(1.0, 0.271, 0.227)};
        case SystemColor::quaternaryLabel: return {Rgba::black(0.10), Rgba::white(0.10)};
        case SystemColor::blue: return {rgb(0.0, 0.478, 1.0), rgb(0.039, 0.518, 1.0)};
        case SystemColor::indigo: return {rgb(0.345, 0.337, 0.839), rgb(0.369, 0.361, 0.902)};
        case SystemColor::pink: return {rgb(1.0, 0.176, 0.333), rgb(1.0, 0.216, 0.373)};
        case SystemColor::orange: return {rgb(1.0, 0.584, 0.0), rgb(1.0, 0.624, 0.039)};
        case SystemColor::purple: return {rgb(0.686, 0.322, 0.871), rgb(0.749, 0.353, 0.949)};
        case SystemColor::teal: return {rgb(0.188, 0.69, 0.78), rgb(0.251, 0.784, 0.878)};
        case SystemColor::cyan: return {rgb(0.196, 0.678, 0.902), rgb(0.392, 0.824, 1.0)};
    }
    // Reached only by a value outside the enumerators; black on light and white on dark keep it
    // visible.
    return {Rgba::black(), Rgba::white()};
}

Pair pair(TXColor token) {
    switch (token) {
        case TXColor::accent: return {rgb(0.086, 0.682, 0.102), rgb(0.125, 0.714, 0.145)};
        case TXColor::accentDeep: return {rgb(0.047, 0.561, 0.067), rgb(0.125, 0.714, 0.145)};
        // The same green in both appearances, unlike accent, whose dark value is lighter.
        case TXColor::accentFill: return {rgb(0.086, 0.682, 0.102), rgb(0.086, 0.682, 0.102)};
        case TXColor::onAccent: return {Rgba::white(), Rgba::white()};
        case TXColor::accentSoft: return {Rgba::grey(0, 0.065), Rgba::grey(1, 0.1)};
        // The accent greens again at low alpha, so a change to accent has to be repeated here by
        // hand.
        case TXColor::safeSoft: return {rgb(0.086, 0.682, 0.102, 0.13), rgb(0.125, 0.714, 0.145, 0.16)};
        case TXColor::review: return {rgb(0.722, 0.145, 0.145), rgb(0.941, 0.439, 0.439)};
        case TXColor::reviewSoft: return {rgb(0.988, 0.925, 0.925), rgb(0.227, 0.11, 0.11)};
        // Half borrowed: light follows windowBackground at grey 0.925, while dark is its own grey
        // 0.15 and not the system's 0.196.
        case TXColor::canvas: return {systemPair(SystemColor::windowBackground).light, Rgba::grey(0.15)};
        case TXColor::surface: return systemPair(SystemColor::controlBackground);
        case TXColor::surfaceRaised: return systemPair(SystemColor::textBackground);
        case TXColor::sheetBackground: return {Rgba::grey(0.985), Rgba::grey(0.105)};
        case TXColor::surfaceMuted: return {Rgba::grey(0.945), Rgba::grey(0.18)};
        case TXColor::line: return systemPair(SystemColor::separator);
        case TXColor::text: return systemPair(SystemColor::label);
        case TXColor::secondary: return systemPair(SystemColor::secondaryLabel);
        case TXColor::tertiary: return systemPair(SystemColor::tertiaryLabel);
    }
    return {Rgba::black(), Rgba::white()};
}

}  // namespace

// Any appearance other than dark takes the light value. For TXColor::line in dark, the pair comes
// from separator and the result is white at 0.10.
Rgba resolve(TXColor token, Appearance appearance) {
    const Pair p = pair(token);
    return appearance == Appearance::dark ? p.dark : p.light;
}

Rgba resolve(SystemColor color, Appearance appearance) {
    const Pair p = systemPair(color);
    return appearance == Appearance::dark ? p.dark : p.light;
}

}  // namespace dravik
