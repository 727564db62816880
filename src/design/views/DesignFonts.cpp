#include "design/views/DesignFonts.h"

#include <QDebug>
#include <QFontDatabase>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

// The resource's initialiser lives in this static library, so it must be
// pulled in by name (and from the global namespace).
static void initDesignResources() { Q_INIT_RESOURCE(DesignFonts); }

namespace dravik::DesignFonts {

void load() {
    static const bool loaded = [] {
        initDesignResources();
        for (const char* file : {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Bold.otf",
                                 "MaterialIcons-Regular.ttf"}) {
            const QString path = QStringLiteral(":/dravik/fonts/") + QLatin1String(file);
            if (QFontDatabase::addApplicationFont(path) < 0) qWarning() << "Dravik: could not load the font" << path;
        }
        return true;
    }();
    (void)loaded;
}

QString textFamily() { return QStringLiteral("Inter"); }
QString symbolFamily() { return QStringLiteral("Material Icons"); }
QString monospacedFamily() { return QStringLiteral("DejaVu Sans Mono"); }

QFont font(const FontSpec& spec, double scale) {
    // Fonts are asked for on every paint; building one resolves its family
    // each time, so each distinct style is built once (main thread only).
    const int pixels = std::max(1, static_cast<int>(std::lround(spec.size * scale)));
    const auto key = std::tuple{pixels, static_cast<int>(spec.weight), std::lround(spec.tracking * scale * 64),
                                spec.monospacedLetters};
    static std::map<decltype(key), QFont> cache;
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    QFont f;
    if (spec.monospacedLetters) {
        f.setFamilies({monospacedFamily()});
        f.setStyleHint(QFont::Monospace);
    } else {
        f.setFamilies({textFamily()});
    }
    f.setPixelSize(pixels);
    switch (spec.weight) {
        case FontWeight::regular: f.setWeight(QFont::Normal); break;
        case FontWeight::medium: f.setWeight(QFont::Medium); break;
        case FontWeight::semibold: f.setWeight(QFont::DemiBold); break;
        case FontWeight::bold: f.setWeight(QFont::Bold); break;
    }
    if (spec.tracking != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spec.tracking * scale);
    cache.emplace(key, f);
    return f;
}

}  // namespace dravik::DesignFonts
