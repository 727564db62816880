#pragma once

#include <QColor>
#include <QObject>

class QWidget;

#include <memory>

#include "core/AppPreferences.h"
#include "design/AccessibilitySettings.h"
#include "design/AppearanceSource.h"
#include "design/TXColor.h"

namespace dravik {

// The design system's environment: the appearance the palette resolves for
// and the accessibility options, from the stored appearance preference, an
// appearance source and an accessibility-settings source. Design widgets
// read it when they paint and repaint on `changed`; none keeps a resolved
// colour across a change. Main thread only; one per process.
class DesignContext : public QObject {
    Q_OBJECT
public:
    static DesignContext& shared();

    // Loads the fonts, the Fusion style, the application font and palette.
    // Call once the application object exists; safe to call again.
    static void install();

    Appearance appearance() const { return m_appearance; }
    // What the desktop itself prefers, whatever the stored preference says.
    AppearanceDescription desktopAppearance() const;
    AccessibilityOptions accessibility() const { return m_accessibility; }

    void setAppearancePreference(AppearancePreference preference);
    AppearancePreference appearancePreference() const { return m_preference; }
    // The context keeps the sources alive; nullptr detaches (light, no options).
    void setAppearanceSource(std::shared_ptr<AppearanceSource> source);
    void setAccessibilitySettings(std::shared_ptr<AccessibilitySettings> settings);

    QColor color(TXColor token) const;
    QColor color(SystemColor systemColor) const;
    static QColor toQColor(const Rgba& rgba);
    // Repaints (and re-lays out) `widget` whenever the context changes.
    static void repaintOnChange(QWidget* widget);

signals:
    void changed();

private:
    DesignContext();
    void refresh();
    void applyPalette() const;

    AppearancePreference m_preference = AppearancePreference::system;
    std::shared_ptr<AppearanceSource> m_appearanceSource;
    std::shared_ptr<AccessibilitySettings> m_accessibilitySettings;
    Appearance m_appearance = Appearance::light;
    AccessibilityOptions m_accessibility;
};

}  // namespace dravik
