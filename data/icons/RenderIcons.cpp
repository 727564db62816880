// Renders the application's icon for the hicolor theme from the design
// system's own drawing, so the launcher's icon is the one the window shows:
//
//   dravik_render_icons <hicolor folder> <application id> <size>…
//
// writes <folder>/scalable/apps/<id>.svg and <folder>/<n>x<n>/apps/<id>.png
// for each size. Run at build time; it is not installed.
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>
#include <cstdlib>

#include "design/views/TessikMark.h"

namespace {

// The SVG's own size; the drawing scales with the viewBox.
constexpr int kSvgSide = 128;

bool makeFolder(const QString& path) {
    if (QDir().mkpath(path)) return true;
    std::fprintf(stderr, "dravik_render_icons: cannot make %s\n", qPrintable(path));
    return false;
}

bool writeSvg(const QString& folder, const QString& id) {
    const QString apps = folder + "/scalable/apps";
    if (!makeFolder(apps)) return false;
    QSvgGenerator svg;
    svg.setFileName(apps + "/" + id + ".svg");
    svg.setSize(QSize(kSvgSide, kSvgSide));
    svg.setViewBox(QRect(0, 0, kSvgSide, kSvgSide));
    svg.setTitle("Dravik");
    QPainter painter;
    if (!painter.begin(&svg)) {
        std::fprintf(stderr, "dravik_render_icons: cannot write %s\n", qPrintable(svg.fileName()));
        return false;
    }
    dravik::TessikMark::paintIcon(painter, kSvgSide);
    return painter.end();
}

bool writePng(const QString& folder, const QString& id, int side) {
    const QString apps = folder + QString("/%1x%1/apps").arg(side);
    if (!makeFolder(apps)) return false;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    dravik::TessikMark::paintIcon(painter, side);
    painter.end();
    const QString path = apps + "/" + id + ".png";
    if (image.save(path, "PNG")) return true;
    std::fprintf(stderr, "dravik_render_icons: cannot write %s\n", qPrintable(path));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: dravik_render_icons <hicolor folder> <application id> <size>...\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString id = QString::fromLocal8Bit(argv[2]);
    bool written = writeSvg(folder, id);
    for (int i = 3; i < argc; ++i) {
        const int side = std::atoi(argv[i]);
        if (side <= 0) {
            std::fprintf(stderr, "dravik_render_icons: not a size: %s\n", argv[i]);
            return 2;
        }
        written = writePng(folder, id, side) && written;
    }
    return written ? 0 : 1;
}
