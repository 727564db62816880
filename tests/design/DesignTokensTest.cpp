/*
 * Pins colours, appearance choice and backdrop looks to exact values, so a changed token fails
 * here before it shows on screen. Raw desktop facts (a portal number, a stored preference, a tray
 * colour) are first turned into light or dark. That appearance then picks each token's colour, and
 * the background looks are built from those tokens plus the reduce-transparency flag. Expectations
 * are either written-out numbers or other tokens, and the second kind holds a relation even when
 * the colour itself is retuned.
 */
#include <gtest/gtest.h>

#include "design/Appearance.h"
#include "design/BackgroundLooks.h"
#include "design/TXColor.h"

namespace dravik {
namespace {

// Written out instead of resolved from a token, so a changed table entry fails the tests rather
// than moving the expectation with it.
constexpr Rgba green{0.086, 0.682, 0.102, 1};

// The deep accent differs from the plain one in light only; in dark both roles resolve to one
// colour.
TEST(TXColorTest, GreensFollowTheirRoles) {
    EXPECT_EQ(resolve(TXColor::accentDeep, Appearance::dark), resolve(TXColor::accent, Appearance::dark));
    EXPECT_NE(resolve(TXColor::accentDeep, Appearance::light), resolve(TXColor::accent, Appearance::light));
    EXPECT_EQ(resolve(TXColor::accentDeep, Appearance::light), (Rgba{0.047, 0.561, 0.067, 1}));
    // One green in light for accent, the fill and the safe badge's wash.
    EXPECT_EQ(resolve(TXColor::accent, Appearance::light), green);
    EXPECT_EQ(resolve(TXColor::safeSoft, Appearance::light), green.opacity(0.13));
    // The fill and the text on it ignore the appearance, so a filled button keeps its contrast in
    // both.
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        EXPECT_EQ(resolve(TXColor::accentFill, a), green);
        EXPECT_EQ(resolve(TXColor::onAccent, a), Rgba::white());
    }
}

// Comparing with SystemColor keeps these tokens tied to the desktop table: text follows it in both
// appearances, canvas in light only.
TEST(TXColorTest, SemanticEntriesTakeTheDesktopTable) {
    EXPECT_EQ(resolve(TXColor::text, Appearance::light), resolve(SystemColor::label, Appearance::light));
    EXPECT_EQ(resolve(TXColor::text, Appearance::dark), resolve(SystemColor::label, Appearance::dark));
    EXPECT_EQ(resolve(TXColor::canvas, Appearance::light), resolve(SystemColor::windowBackground, Appearance::light));
    // The canvas is the one semantic entry with its own dark value.
    EXPECT_EQ(resolve(TXColor::canvas, Appearance::dark), Rgba::grey(0.15));
    EXPECT_EQ(resolve(TXColor::review, Appearance::dark), (Rgba{0.941, 0.439, 0.439, 1}));
    EXPECT_EQ(resolve(TXColor::accentSoft, Appearance::dark), Rgba::white(0.1));
}

// The second field must not change the outcome: each best match appears with it off and on, and
// the expected appearance stays the same.
TEST(AppearanceTest, BestMatchRule) {
    struct Case {
        AppearanceDescription description;
        Appearance expected;
    };
    const Case cases[] = {
        {{Appearance::light, false}, Appearance::light},
        {{Appearance::dark, false}, Appearance::dark},
        {{Appearance::dark, true}, Appearance::dark},    // high-contrast dark keeps the dark values
        {{Appearance::light, true}, Appearance::light},
        {{std::nullopt, false}, Appearance::light},       // no match at all draws light
        {{std::nullopt, true}, Appearance::light},
    };
    for (const Case& c : cases) EXPECT_EQ(resolvedAppearance(c.description), c.expected);
}

TEST(AppearanceTest, PortalColorSchemeAndStoredPreference) {
    // The portal defines 1 as dark and 2 as light. Its "no preference" 0 and a number it does not
    // define, here 7, both leave the match empty, so the choice of a default stays with the
    // caller.
    EXPECT_EQ(appearanceFromColorScheme(1).bestMatch, Appearance::dark);
    EXPECT_EQ(appearanceFromColorScheme(2).bestMatch, Appearance::light);
    EXPECT_EQ(appearanceFromColorScheme(0).bestMatch, std::nullopt);
    EXPECT_EQ(appearanceFromColorScheme(7).bestMatch, std::nullopt);

    const AppearanceDescription systemDark = appearanceFromColorScheme(1);
    // An explicit preference wins over the desktop; only system looks at the description, and with
    // an empty one it ends at light.
    EXPECT_EQ(effectiveAppearance(AppearancePreference::system, systemDark), Appearance::dark);
    EXPECT_EQ(effectiveAppearance(AppearancePreference::light, systemDark), Appearance::light);
    EXPECT_EQ(effectiveAppearance(AppearancePreference::dark, {}), Appearance::dark);
    EXPECT_EQ(effectiveAppearance(AppearancePreference::system, {}), Appearance::light);
}

// The tray's own foreground decides first: light icons imply a dark panel. The first two rows pair
// it with a desktop of the opposite scheme to prove that order. With nothing known the panel
// counts as dark, whereas a window would be light.
TEST(AppearanceTest, TheTrayIconFollowsThePanelNotTheWindow) {
    struct Case {
        const char* name;
        std::optional<Rgba> trayForeground;
        AppearanceDescription desktop;
        Appearance panel;
    };
    const Case cases[] = {
        {"the tray asks for white icons", Rgba::white(), appearanceFromColorScheme(2), Appearance::dark},
        {"the tray asks for near-black icons", Rgba::grey(0.1), appearanceFromColorScheme(1), Appearance::light},
        {"no tray colours: a light desktop", std::nullopt, appearanceFromColorScheme(2), Appearance::light},
        {"no tray colours: a dark desktop", std::nullopt, appearanceFromColorScheme(1), Appearance::dark},
        {"nothing told: most panels are dark", std::nullopt, appearanceFromColorScheme(0), Appearance::dark},
    };
    for (const Case& c : cases) EXPECT_EQ(trayPanelAppearance(c.trayForeground, c.desktop), c.panel) << c.name;
}

TEST(BackgroundLooksTest, ReduceTransparencyMakesEverythingOpaque) {
    for (Appearance a : {Appearance::light, Appearance::dark}) {
        const AtmosphericCanvasLook canvas = atmosphericCanvasLook(a, true);
        EXPECT_EQ(canvas.base, resolve(TXColor::canvas, a));
        EXPECT_TRUE(canvas.wash.empty());

        // The 0.8 tint is passed to show that it loses: with transparency reduced the fill is the
        // plain raised surface.
        const GlassPanelLook panel = glassPanelLook(a, true, 0.8);
        EXPECT_EQ(panel.fill, resolve(TXColor::surfaceRaised, a));
        // The outline is stronger than the translucent light panel's, 0.45 of the line colour
        // against 0.35.
        EXPECT_EQ(panel.border, resolve(TXColor::line, a).opacity(0.45));

        const FrostedBarLook bar = frostedBarLook(a, true);
        EXPECT_EQ(bar.fill, resolve(TXColor::canvas, a));
        EXPECT_FALSE(bar.shadow);
        EXPECT_EQ(accessibleMaterialFill(Material::thin, a, true), resolve(TXColor::surface, a));
    }
}

TEST(BackgroundLooksTest, TranslucentForms) {
    const AtmosphericCanvasLook light = atmosphericCanvasLook(Appearance::light, false);
    // ASSERT leaves the test here on a wrong count, before the lines below index into the wash.
    ASSERT_EQ(light.wash.size(), 3u);
    EXPECT_EQ(light.wash[0].color, green.opacity(0.06));
    // The middle stop is fully clear, so the tint at the start has faded out halfway down the
    // gradient.
    EXPECT_EQ(light.wash[1].position, 0.5);
    EXPECT_EQ(light.wash[1].color.a, 0);
    EXPECT_EQ(atmosphericCanvasLook(Appearance::dark, false).wash[0].color,
              resolve(TXColor::accent, Appearance::dark).opacity(0.10));

    // Without a tint the fill's alpha depends on the appearance, 0.44 or 0.33; a given tint
    // replaces both.
    EXPECT_EQ(glassPanelLook(Appearance::light, false).fill.a, 0.44);
    EXPECT_EQ(glassPanelLook(Appearance::dark, false).fill.a, 0.33);
    EXPECT_EQ(glassPanelLook(Appearance::light, false, 0.8).fill.a, 0.8);
    EXPECT_EQ(glassPanelLook(Appearance::dark, false, 0.8).fill.a, 0.8);
    EXPECT_EQ(glassPanelLook(Appearance::dark, false).border, Rgba::white(0.09));
    EXPECT_EQ(glassPanelLook(Appearance::light, false).border, resolve(TXColor::line, Appearance::light).opacity(0.35));

    const FrostedBarLook bar = frostedBarLook(Appearance::light, false);
    // The shadow is optional, so its presence must be settled before the next line dereferences
    // it.
    ASSERT_TRUE(bar.shadow);
    EXPECT_EQ(*bar.shadow, (Shadow{Rgba::black(0.16), 14, 0, 5}));
    EXPECT_LT(bar.fill.a, 1);
}

}  // namespace
}  // namespace dravik
