/*
 * Turns palette colours into the fills, borders, wash and shadow of window backgrounds, for a
 * given appearance. Each look has a translucent form and, under reduceTransparency, an opaque one
 * built from the plain palette fill. materialFill knows nothing of that setting, so code that must
 * honour it goes through accessibleMaterialFill or checks the flag first, as frostedBarLook does.
 */
#include "design/BackgroundLooks.h"

#include "design/TXColor.h"

namespace dravik {

Rgba materialFill(Material material, Appearance appearance) {
    double opacity = 0.8;
    switch (material) {
        case Material::ultraThin: opacity = 0.5; break;
        case Material::thin: opacity = 0.65; break;
        case Material::regular: opacity = 0.8; break;
        case Material::thick: opacity = 0.9; break;
        case Material::ultraThick: opacity = 0.96; break;
    }
    return resolve(TXColor::surface, appearance).opacity(opacity);
}

AtmosphericCanvasLook atmosphericCanvasLook(Appearance appearance, bool reduceTransparency) {
    // The opaque canvas stands in for the blur behind the window; the veil
    // of canvas laid over a blur would change nothing over it, so only the
    // green wash remains on top.
    AtmosphericCanvasLook look;
    look.base = resolve(TXColor::canvas, appearance);
    if (reduceTransparency) return look;
    const Rgba accent = resolve(TXColor::accent, appearance);
    // The accent is strongest at the first stop and gone by the middle; the last stop keeps the
    // second half clear.
    look.wash = {
        {0.0, accent.opacity(appearance == Appearance::dark ? 0.10 : 0.06)},
        {0.5, accent.opacity(0)},
        {1.0, accent.opacity(0)},
    };
    return look;
}

GlassPanelLook glassPanelLook(Appearance appearance, bool reduceTransparency, std::optional<double> tint) {
    const bool dark = appearance == Appearance::dark;
    const Rgba raised = resolve(TXColor::surfaceRaised, appearance);
    const Rgba line = resolve(TXColor::line, appearance);
    GlassPanelLook look;
    if (reduceTransparency) {
        look.fill = raised;
        look.border = line.opacity(0.45);
        return look;
    }
    // Only an absent tint takes the default, so a tint of 0 is used as given. The border ignores
    // tint, and the opaque branch above never reads it.
    look.fill = raised.opacity(tint.value_or(dark ? 0.33 : 0.44));
    look.border = dark ? Rgba::white(0.09) : line.opacity(0.35);
    return look;
}

FrostedBarLook frostedBarLook(Appearance appearance, bool reduceTransparency) {
    if (reduceTransparency) return {resolve(TXColor::canvas, appearance), std::nullopt};
    return {materialFill(Material::regular, appearance), Shadow{Rgba::black(0.16), 14, 0, 5}};
}

Rgba accessibleMaterialFill(Material material, Appearance appearance, bool reduceTransparency) {
    return reduceTransparency ? resolve(TXColor::surface, appearance) : materialFill(material, appearance);
}

}  // namespace dravik
