/*
 * Pins the drawing values a button gets from its kind, role, size, state, appearance and contrast
 * setting. The tests compute looks through one helper and compare single fields, or compare two
 * whole looks to show that an input has no effect. Nothing is painted, so no window is needed.
 * Named colours are resolved by the design code on the expected side too, so those checks fix
 * which colour is chosen and at what opacity, not its exact value.
 */
#include <gtest/gtest.h>

#include "design/ButtonLook.h"

namespace dravik {
namespace {

using Kind = TessikButtonKind;

// Puts the role last, though buttonLook takes it second, so a test names only what differs from an
// idle, regular, light button.
ButtonLook look(Kind kind, ControlSize size = ControlSize::regular, ButtonState state = {},
                Appearance appearance = Appearance::light, bool contrast = false, ButtonRole role = ButtonRole::none) {
    return buttonLook(kind, role, size, state, appearance, contrast);
}

// Mini and small share their values, as do large and extraLarge. At regular size only primary is
// semibold, while at the large sizes secondary is semibold as well.
TEST(ButtonLookTest, SizesAndFonts) {
    struct Case {
        Kind kind;
        ControlSize size;
        FontSpec font;
        double padding, height, radius;
    };
    const Case cases[] = {
        {Kind::primary, ControlSize::mini, {12, FontWeight::medium}, 10, 26, 8},
        {Kind::secondary, ControlSize::small, {12, FontWeight::medium}, 10, 26, 8},
        {Kind::primary, ControlSize::regular, {13, FontWeight::semibold}, 12, 30, 8},
        {Kind::secondary, ControlSize::regular, {13, FontWeight::medium}, 12, 30, 8},
        {Kind::destructive, ControlSize::regular, {13, FontWeight::medium}, 12, 30, 8},
        {Kind::primary, ControlSize::large, {14, FontWeight::semibold}, 16, 36, 10},
        {Kind::secondary, ControlSize::extraLarge, {14, FontWeight::semibold}, 16, 36, 10},
    };
    for (const Case& c : cases) {
        const ButtonLook l = look(c.kind, c.size);
        EXPECT_EQ(l.font, c.font);
        EXPECT_EQ(l.horizontalPadding, c.padding);
        EXPECT_EQ(l.minimumHeight, c.height);
        EXPECT_EQ(l.cornerRadius, c.radius);
    }
}

TEST(ButtonLookTest, DisabledPrimaryIgnoresThePointer) {
    const ButtonLook idle = look(Kind::primary, ControlSize::regular, {.enabled = false});
    EXPECT_FALSE(idle.shadow);
    EXPECT_EQ(idle.opacity, 0.45);
    // Whole looks are compared, so hover and press may not change a single field while the button
    // is disabled.
    EXPECT_EQ(look(Kind::primary, ControlSize::regular, {.enabled = false, .hovered = true}), idle);
    EXPECT_EQ(look(Kind::primary, ControlSize::regular, {.enabled = false, .hovered = true, .pressed = true}), idle);
    const ButtonLook enabled = look(Kind::primary);
    // Stops here if there is no shadow, since the next check dereferences it.
    ASSERT_TRUE(enabled.shadow);
    EXPECT_EQ(*enabled.shadow, (Shadow{Rgba::black(0.10), 3, 0, 1}));
    EXPECT_EQ(look(Kind::primary, ControlSize::regular, {}, Appearance::dark).shadow->color, Rgba::black(0.25));
}

TEST(ButtonLookTest, FillOpacityByStatePressedWinsOverHover) {
    struct Case {
        Kind kind;
        Appearance appearance;
        ButtonState state;
        double alpha;
        double scale;
    };
    const double label = 0.85;  // the label colour's own opacity
    // Primary fades its whole fill, to 0.92 on hover and 0.82 on press. Secondary adds to a faint
    // label tint instead: light and hovered is 0.85 * (0.055 + 0.035) = 0.0765, dark and pressed
    // 0.85 * (0.10 + 0.06) = 0.136. Where both flags are set, the press value replaces the hover
    // value and is not added to it.
    const Case cases[] = {
        {Kind::primary, Appearance::light, {}, 1, 1},
        {Kind::primary, Appearance::light, {.hovered = true}, 0.92, 1},
        {Kind::primary, Appearance::light, {.hovered = true, .pressed = true}, 0.82, 0.98},
        {Kind::destructive, Appearance::dark, {.pressed = true}, 0.82, 0.98},
        {Kind::secondary, Appearance::light, {}, label * 0.055, 1},
        {Kind::secondary, Appearance::dark, {}, label * 0.10, 1},
        {Kind::secondary, Appearance::light, {.hovered = true}, label * (0.055 + 0.035), 1},
        {Kind::secondary, Appearance::dark, {.hovered = true, .pressed = true}, label * (0.10 + 0.06), 0.98},
    };
    for (const Case& c : cases) {
        const ButtonLook l = look(c.kind, ControlSize::regular, c.state, c.appearance);
        // Products of fractions may differ in their last bits, hence the tolerance.
        EXPECT_NEAR(l.fill.a, c.alpha, 1e-12);
        EXPECT_EQ(l.scale, c.scale);
    }
}

TEST(ButtonLookTest, RolesAndKindsChooseTheText) {
    const Rgba red = resolve(SystemColor::red, Appearance::light);
    const ButtonLook secondaryDestructive =
        look(Kind::secondary, ControlSize::regular, {}, Appearance::light, false, ButtonRole::destructive);
    EXPECT_EQ(secondaryDestructive.textColor, red);
    EXPECT_EQ(secondaryDestructive.fill, look(Kind::secondary).fill);  // still the grey fill
    EXPECT_EQ(look(Kind::secondary).textColor, resolve(TXColor::text, Appearance::light));
    // The kind outranks the role: even cancel leaves a destructive button white on red.
    for (ButtonRole role : {ButtonRole::none, ButtonRole::cancel, ButtonRole::destructive}) {
        const ButtonLook destructive = look(Kind::destructive, ControlSize::regular, {}, Appearance::light, false, role);
        EXPECT_EQ(destructive.textColor, Rgba::white());
        EXPECT_EQ(destructive.fill, red);
    }
    EXPECT_EQ(look(Kind::primary).textColor, Rgba::white());
}

TEST(ButtonLookTest, IncreasedContrastOnlyChangesTheBorder) {
    for (Kind kind : {Kind::primary, Kind::secondary, Kind::destructive}) {
        for (Appearance a : {Appearance::light, Appearance::dark}) {
            ButtonLook standard = look(kind, ControlSize::regular, {}, a, false);
            const ButtonLook contrast = look(kind, ControlSize::regular, {}, a, true);
            EXPECT_EQ(standard.borderWidth, 0.6);
            EXPECT_EQ(contrast.borderWidth, 1.0);
            if (kind == Kind::secondary) {
                EXPECT_EQ(contrast.border, resolve(SystemColor::label, a).opacity(0.35));
                EXPECT_EQ(standard.border, resolve(SystemColor::label, a).opacity(a == Appearance::dark ? 0.10 : 0.12));
            } else {
                EXPECT_EQ(contrast.border, Rgba::black(a == Appearance::dark ? 0.25 : 0.10));
            }
            // Copies over the two fields already checked, so the comparison that follows shows
            // that the remaining fields are equal.
            standard.borderWidth = contrast.borderWidth;
            standard.border = contrast.border;
            EXPECT_EQ(standard, contrast);
        }
    }
}

// With the first flag set, the second lowers the opacity from 1 to 0.6; with both clear the link
// takes the tertiary colour.
TEST(ButtonLookTest, LinkLook) {
    EXPECT_EQ(linkLook(true, false), (LinkLook{TXColor::accentDeep, 1}));
    EXPECT_EQ(linkLook(true, true), (LinkLook{TXColor::accentDeep, 0.6}));
    EXPECT_EQ(linkLook(false, false), (LinkLook{TXColor::tertiary, 1}));
}

}  // namespace
}  // namespace dravik
