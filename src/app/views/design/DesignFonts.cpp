/*
 * Registers the bundled font files with Qt and turns a FontSpec into a QFont. font() only names
 * the Inter family and does not load it, so load() has to run first.
 */
#include "app/views/design/DesignFonts.h"

#include <QDebug>
#include <QFontDatabase>

#include <algorithm>
#include <cmath>

// The resource's initialiser lives in this static library, so it must be
// pulled in by name (and from the global namespace).
static void initDesignResources() { Q_INIT_RESOURCE(DesignFonts); }

namespace dravik::DesignFonts {

void load() {
    // A static initialiser runs once, so later calls do nothing. A file that fails is logged and
    // skipped, and is not tried again.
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

QFont font(const FontSpec& spec, double scale) {
    QFont f;
    f.setFamilies({textFamily()});
    // Rounded to whole pixels and kept at 1 or more, as Qt rejects a size of zero: 15 at scale
    // 1.25 is 18.75 and becomes 19.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(spec.size * scale))));
    switch (spec.weight) {
        case FontWeight::regular: f.setWeight(QFont::Normal); break;
        case FontWeight::medium: f.setWeight(QFont::Medium); break;
        case FontWeight::semibold: f.setWeight(QFont::DemiBold); break;
        case FontWeight::bold: f.setWeight(QFont::Bold); break;
    }
    // Tracking grows with the text: -0.6 at scale 2 is -1.2 pixels.
    if (spec.tracking != 0) f.setLetterSpacing(QFont::AbsoluteSpacing, spec.tracking * scale);
    return f;
}

}  // namespace dravik::DesignFonts
