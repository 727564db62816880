/*
 * Lays out the fixed-size welcome sheet in three bands: a top row, a scrolling middle with the
 * emblem, heading and points, and a button bar. The small widgets in the unnamed namespace paint
 * their own shapes, taking theme colours from DesignContext at each paint and registering there
 * for repaints. Both buttons, and Return through the scan button, only call the port; the sheet
 * never closes itself. The scan button's title is the one text that varies, and refresh() reads it
 * from the port.
 */
#include "app/views/WelcomeView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ShellPorts.h"
#include "app/views/SheetHeading.h"
#include "design/views/AccessibleMaterialBackground.h"
#include "design/views/BoxLayouts.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikMark.h"

namespace dravik {
namespace {

constexpr FontSpec kHeadline{15, FontWeight::semibold};
constexpr FontSpec kSubheadline{14, FontWeight::regular};
constexpr FontSpec kCaption{12, FontWeight::regular};

// Holds pointers to string literals and owns nothing, which lets the table below be constexpr.
struct Point {
    const char* symbol;
    const char* title;
    const char* message;
};
constexpr Point kPoints[] = {
    {"magnifyingglass", "Scan", "Read-only and local"},
    {"checklist", "Review", "Nothing hidden"},
    {"arrow.uturn.backward.circle", "Recover", "Moved to Trash"},
};

// "Private on this computer" on a capsule of thin material.
class PrivacyCapsule : public QWidget {
public:
    explicit PrivacyCapsule(QWidget* parent) : QWidget(parent) {
        // The local variable hides the helper of the same name within its own initialiser, so the
        // call must be qualified.
        auto* row = dravik::row(this, 5, {10, 6, 10, 6});
        row->addWidget(new SymbolGlyph("lock.fill", 11, TXColor::secondary, this));
        row->addWidget(new DesignLabel("Private on this computer", kCaption.withWeight(FontWeight::medium),
                                       TXColor::secondary, this));
        DesignContext::repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath capsule;
        // A corner radius of half the height makes the ends semicircles; the clip then cuts the
        // material, painted over the whole rectangle, to that shape.
        capsule.addRoundedRect(rect(), height() / 2.0, height() / 2.0);
        painter.setClipPath(capsule);
        AccessibleMaterialBackground::paint(painter, rect(), Material::thin);
    }
};

// The glow, ring and mark above the headline.
class Emblem : public QWidget {
public:
    explicit Emblem(QWidget* parent) : QWidget(parent) {
        // The square just holds the glow painted below, whose radius of 85 gives a diameter of
        // 170.
        setFixedSize(170, 170);
        auto* mark = new TessikMark(82, this);
        // The mark's widget is larger than the mark by the shadow margin on each side. With a
        // margin of m its offset is 44 - m, so the 82-wide area inside the margins starts at 44
        // and stays centred whatever the margin is.
        const int side = 82 + 2 * TessikMark::shadowMargin();
        mark->setGeometry((170 - side) / 2, (170 - side) / 2, side, side);
        DesignContext::repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        // A blurred circle: a radial fade of the accent at 0.14.
        QColor accent = DesignContext::shared().color(TXColor::accent);
        QRadialGradient glow(centre, 85);
        QColor inner = accent;
        inner.setAlphaF(0.14);
        // The same accent at zero alpha, so the glow fades out without shifting towards another
        // colour.
        QColor outer = accent;
        outer.setAlphaF(0);
        glow.setColorAt(0, inner);
        // Even strength out to 0.55 of the radius, 46.75 of 85, and only then the fade to the
        // edge.
        glow.setColorAt(0.55, inner);
        glow.setColorAt(1, outer);
        painter.setPen(Qt::NoPen);
        painter.setBrush(glow);
        painter.drawEllipse(centre, 85, 85);
        painter.setBrush(Qt::NoBrush);
        // The alpha is cut to a whole number: 255 * 0.22 = 56.1 becomes 56.
        painter.setPen(QPen(QColor(255, 255, 255, int(255 * 0.22)), 0.8));
        painter.drawEllipse(centre, 61, 61);
    }
};

class WelcomePoint : public QWidget {
public:
    WelcomePoint(const Point& point, QWidget* parent) : QWidget(parent) {
        setObjectName("welcomePoint");
        auto* row = dravik::row(this, 10, {14, 13, 14, 13});
        auto* tile = new QWidget(this);
        tile->setFixedSize(34, 34);
        auto* tileLayout = new QVBoxLayout(tile);
        tileLayout->setContentsMargins(0, 0, 0, 0);
        tileLayout->addWidget(new SymbolGlyph(point.symbol, 15, TXColor::accentDeep, tile), 0, Qt::AlignCenter);
        // Kept because the tile paints no background itself: paintEvent() draws the circle behind
        // it.
        m_tile = tile;
        row->addWidget(tile, 0, Qt::AlignVCenter);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(new DesignLabel(point.title, kSubheadline.withWeight(FontWeight::semibold), TXColor::text, this));
        column->addWidget(new DesignLabel(point.message, kCaption, TXColor::secondary, this));
        row->addLayout(column, 1);
        DesignContext::repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor soft = DesignContext::shared().color(TXColor::accentSoft);
        // Scales the colour's own alpha rather than replacing it, so a translucent theme colour
        // stays in proportion: 0.5 becomes 0.39.
        soft.setAlphaF(soft.alphaF() * 0.78);
        painter.setPen(Qt::NoPen);
        painter.setBrush(soft);
        // The tile's geometry is in this widget's coordinates, so the circle follows wherever the
        // layout puts the tile. As the parent paints first, the symbol lands on top.
        painter.drawEllipse(QRectF(m_tile->geometry()));
    }

private:
    QWidget* m_tile;
};

// The row of the three points with two separators, on a raised rounded panel.
class PointsPanel : public QWidget {
public:
    explicit PointsPanel(QWidget* parent) : QWidget(parent) {
        setObjectName("welcomePoints");
        auto* row = dravik::row(this, 0, {8, 0, 8, 0});
        // Equal stretch gives the points equal shares of the width. A separator follows each point
        // but the last, so three points get two.
        for (std::size_t i = 0; i < std::size(kPoints); ++i) {
            row->addWidget(new WelcomePoint(kPoints[i], this), 1);
            if (i + 1 < std::size(kPoints)) {
                // An empty widget that only reserves the place in the row; paintEvent() draws the
                // line at its x.
                auto* separator = new QWidget(this);
                separator->setObjectName("welcomeSeparator");
                separator->setFixedWidth(1);
                m_separators.push_back(separator);
                row->addWidget(separator);
            }
        }
        DesignContext::repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Inset by half the 0.7 pen width, so the outline is not cut off at the widget's edge.
        const QRectF bounds = QRectF(rect()).adjusted(0.35, 0.35, -0.35, -0.35);
        QColor fill = DesignContext::shared().color(TXColor::surfaceRaised);
        fill.setAlphaF(fill.alphaF() * 0.55);
        QColor line = DesignContext::shared().color(TXColor::line);
        QColor outline = line;
        outline.setAlphaF(line.alphaF() * 0.4);
        painter.setBrush(fill);
        painter.setPen(QPen(outline, 0.7));
        painter.drawRoundedRect(bounds, 18, 18);
        QColor separator = line;
        separator.setAlphaF(line.alphaF() * 0.5);
        for (QWidget* s : m_separators)
            painter.fillRect(QRectF(s->x(), 14, 0.7, height() - 28), separator);
    }

private:
    std::vector<QWidget*> m_separators;
};

// The button bar on ultra-thin material.
}  // namespace

WelcomeView::WelcomeView(std::shared_ptr<WelcomePort> port, QWidget* parent)
    : QWidget(parent), m_port(std::move(port)) {
    setObjectName("welcomeView");
    setFixedSize(kWidth, kHeight);
    auto* stack = column(this, 0);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(28, 24, 28, 0);
    top->setSpacing(10);
    top->addWidget(new TessikMark(36, this));
    top->addWidget(new DesignLabel("Dravik", kHeadline, TXColor::text, this));
    top->addStretch(1);
    top->addWidget(new PrivacyCapsule(this));
    stack->addLayout(top);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("welcomeScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the middle widget follow the viewport's size, which gives the stretch at its end room
    // to grow; content taller than the viewport scrolls.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent, because setWidget() below hands it to the scroll area, which then
    // owns it.
    auto* middle = new QWidget;
    middle->setAutoFillBackground(false);
    auto* column = dravik::column(middle, 0);
    column->addSpacing(20);
    column->addWidget(new Emblem(middle), 0, Qt::AlignHCenter);

    auto* headline = new QVBoxLayout;
    headline->setContentsMargins(48, 0, 48, 0);
    headline->setSpacing(10);
    m_heading = new SheetHeading("Make space, carefully", FontSpec{34, FontWeight::medium, false, -0.6},
                                 TXColor::text, middle);
    m_heading->setObjectName("welcomeHeading");
    m_heading->setAlignment(Qt::AlignHCenter);
    headline->addWidget(m_heading);
    auto* subtitle = new DesignLabel("Scan locally. Review every item. Recover from Trash.", kSubheadline,
                                     TXColor::secondary, middle);
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setMaximumTextWidth(520);
    headline->addWidget(subtitle);
    column->addLayout(headline);

    auto* panelBox = new QVBoxLayout;
    panelBox->setContentsMargins(54, 28, 54, 24);
    panelBox->addWidget(new PointsPanel(middle));
    column->addLayout(panelBox);
    column->addStretch(1);
    // Comes after the middle's layout is set, as QScrollArea requires; a layout added later would
    // leave the widget unseen.
    scroll->setWidget(middle);
    // The only stretch in the stack, so the scroll area gets the height that the top row and the
    // bar leave of kHeight.
    stack->addWidget(scroll, 1);

    auto* bar = new AccessibleMaterialBackground(Material::ultraThin, this);
    auto* buttons = new QHBoxLayout(bar);
    buttons->setContentsMargins(28, 18, 28, 18);
    buttons->addStretch(1);
    m_notNow = tessikSecondaryAction("Not now", bar);
    m_notNow->setObjectName("welcomeNotNow");
    m_notNow->setControlSize(ControlSize::large);
    // Created without a title; refresh() at the end of the constructor supplies it, so it must run
    // after this button exists.
    m_scan = tessikPrimaryAction({}, bar);
    m_scan->setObjectName("welcomeScan");
    m_scan->setControlSize(ControlSize::large);
    m_scan->setSymbol("magnifyingglass");
    buttons->addWidget(m_notNow);
    buttons->addWidget(m_scan);
    stack->addWidget(bar);

    connect(m_notNow, &QAbstractButton::clicked, this, [this] { m_port->completeOnboardingWithoutScan(); });
    connect(m_scan, &QAbstractButton::clicked, this, [this] { m_port->completeOnboardingAndScan(); });
    refresh();
}

// Nothing here observes the port, so the owner must call this when the selection changes. A volume
// named Data gives "Scan Data".
void WelcomeView::refresh() {
    m_scan->setTitle("Scan " + QString::fromStdString(m_port->selectedVolumeName()));
}

// Receives the keys that the focused child leaves unhandled. click() takes the same route as the
// mouse and does nothing while the button is disabled; other keys go on to QWidget, which passes
// unused ones to the parent.
void WelcomeView::keyPressEvent(QKeyEvent* event) {
    // Return is the scan button's, wherever focus is in the sheet.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_scan->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace dravik
