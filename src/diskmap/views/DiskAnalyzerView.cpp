/*
 * Builds the storage map card from Qt widgets and paints the rounded surface beneath them. Session
 * observers and button handlers lead to render(), which reads DiskAnalyzerCard again, builds the
 * header, notice and bar anew and passes fresh inputs to the chart and the folder browser, which
 * stay for the view's lifetime. Observers ask for it through m_render, while handlers that change
 * the card call it directly. Sizes take a separate path: two animations drive the map area's
 * height and the chart's width, and layoutMapArea() turns these values into geometry.
 */
#include "diskmap/views/DiskAnalyzerView.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>
#include <functional>

#include "design/Shadow.h"
#include "design/views/BottomBars.h"
#include "design/views/AccessibleMaterialBackground.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignPainting.h"
#include "design/views/QtText.h"
#include "design/views/SymbolIcon.h"
#include "design/views/MappingProgressLabel.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "diskmap/views/DiskMapColumnBrowser.h"
#include "diskmap/views/DiskSunburstChart.h"
#include "diskmap/views/MapViewParts.h"

namespace dravik {
namespace {

// The shadow, the clip and the rim in paintEvent() share this radius; with different values the
// rim would leave the edge of the surface.
constexpr double kRadius = 22;
const Shadow kShadow{Rgba::black(0.065), 28, 0, 14};

QColor qColor(const Rgba& c) { return DesignContext::toQColor(c); }

// Tells its owner when its size changed.
class ResizeReporter : public QWidget {
public:
    // `resized` is called without a test, so it must not be empty. The view uses it to lay out the
    // map area after a change of size, whether the window or a step of the height animation caused
    // it.
    ResizeReporter(std::function<void()> resized, QWidget* parent) : QWidget(parent), m_resized(std::move(resized)) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        m_resized();
    }

private:
    std::function<void()> m_resized;
};

// A tile with a white symbol on a rounded fill of a given colour.
class SymbolTileBox : public QWidget {
public:
    // The size is fixed here because paintEvent() centres the symbol with the number 42 instead of
    // the current width and height.
    SymbolTileBox(const QString& symbol, const QColor& fill, QWidget* parent)
        : QWidget(parent), m_symbol(symbol), m_fill(fill) {
        setFixedSize(42, 42);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 11, 11);
        p.fillPath(shape, m_fill);
        // Centres the symbol's box in the tile: a box side of 24 would start at (42 - 24) / 2 = 9
        // on both axes.
        const double side = SymbolIcon::boxSide(20);
        SymbolIcon::paint(p, QRectF((42 - side) / 2, (42 - side) / 2, side, side), m_symbol.toStdString(), 20,
                          Qt::white);
    }

private:
    QString m_symbol;
    QColor m_fill;
};

}  // namespace

// Creates the parts that stay (stack, map area, chart and browser), then the observers, and
// renders at the end, so the card has its content before it is first shown. render() uses all of
// those parts, so it has to come last.
DiskAnalyzerView::DiskAnalyzerView(DiskMapSession& session, DiskAnalyzerInputs inputs, QWidget* parent)
    : QWidget(parent),
      m_card(session, std::move(inputs)) {
    setObjectName(QStringLiteral("diskAnalyzer"));
    // The shadow is painted inside this widget, so its room is kept free as contents margins, and
    // surfaceRect() is what remains. The margins are whole numbers; rounding up (20.3 becomes 21)
    // keeps the shadow from being cut off at the edge.
    const QMarginsF room = DesignPainting::shadowMargins(kShadow);
    setContentsMargins(static_cast<int>(std::ceil(room.left())), static_cast<int>(std::ceil(room.top())),
                       static_cast<int>(std::ceil(room.right())), static_cast<int>(std::ceil(room.bottom())));
    m_stack = new QVBoxLayout(this);
    m_stack->setSpacing(0);

    m_mapArea = new ResizeReporter([this] { layoutMapArea(); }, this);
    m_mapArea->setObjectName(QStringLiteral("diskMapArea"));
    // The chart and the browser get the same hover state object from the card, so they share one
    // record of the node under the pointer.
    m_chart = new DiskSunburstChart(m_card.hoverState(),
                                    {nullptr, session.mainExecutor(), session.clock()}, m_mapArea);
    m_chart->setObjectName(QStringLiteral("diskMapChartSlot"));
    m_browser = new DiskMapColumnBrowser(m_card.hoverState(), {session.mainExecutor(), session.clock(), nullptr},
                                         m_mapArea);
    m_browser->setObjectName(QStringLiteral("diskMapBrowserSlot"));
    for (auto* animation : {&m_height, &m_chartWidth}) animation->setEasingCurve(QEasingCurve::InOutQuad);
    // A step only changes the height; the resize that follows reaches layoutMapArea() through
    // ResizeReporter. A step of the chart's width resizes nothing by itself, so the handler below
    // lays out directly.
    connect(&m_height, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_heightValue = v.toDouble();
        m_mapArea->setFixedHeight(static_cast<int>(std::lround(m_heightValue)));
    });
    connect(&m_chartWidth, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_chartWidthValue = v.toDouble();
        layoutMapArea();
    });
    m_mapArea->setFixedHeight(static_cast<int>(m_heightValue));

    const DiskMapSession& s = m_card.session();
    // A session may already have a map when the view is created; copying it here gives the first
    // render() below something to show in the browser.
    if (const auto& shown = s.presentation().value()) m_browserPresentation = std::make_shared<const DiskMapPresentation>(*shown);
    auto changed = [this](const auto&) { m_render.request(); };
    m_observations.push_back(s.presentation().observe([this](const auto& presentation) {
        // The browser keeps pointers into the presentation it shows: it
        // holds its own copy, taken now, until its next rendering.
        m_browserPresentation =
            presentation ? std::make_shared<const DiskMapPresentation>(*presentation) : nullptr;
        // The card learns of the change at once, while the widgets follow with the rendering
        // requested on the next line.
        m_card.presentationChanged();
        m_render.request();
    }));
    m_observations.push_back(s.isScanning().observe(changed));
    m_observations.push_back(s.isRefreshingSavedMap().observe(changed));
    m_observations.push_back(s.isPartialResult().observe(changed));
    m_observations.push_back(s.mappingProgress().observe(changed));
    m_observations.push_back(s.mappingFailure().observe(changed));
    m_observations.push_back(s.protectedSpaceStatus().observe(changed));
    m_observations.push_back(s.heldFileStatus().observe(changed));
    DesignContext::repaintOnChange(this);
    render();
}

DiskAnalyzerView::~DiskAnalyzerView() = default;

// This overload hides QWidget::update(), so a plain repaint inside this class has to name the base
// class, as render() does.
void DiskAnalyzerView::update(DiskAnalyzerInputs inputs) {
    m_card.update(std::move(inputs));
    render();
}

void DiskAnalyzerView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the widget is shown again, but the card is to hear of its
    // appearance once.
    if (m_appeared) return;
    m_appeared = true;
    m_card.appeared();
}

// Order matters: buildHeader() reads the m_header set first, the build methods leave new widgets
// or null in their members, and the sweep then tells old from new by looking in the stack. A
// direct child of the view that is neither the map area nor in the stack does not survive a
// rendering.
void DiskAnalyzerView::render() {
    m_header = presentMapHeader(m_card);
    // Take every widget out, then put back what shows, top to bottom.
    while (m_stack->count() > 0) delete m_stack->takeAt(0);
    buildHeader();
    m_stack->addWidget(m_headerRow);
    m_stack->addWidget(mapDivider(Qt::Horizontal, this));
    buildNotice();
    if (m_notice) {
        m_stack->addWidget(m_notice);
        m_stack->addWidget(m_noticeDivider);
    }
    m_stack->addWidget(m_mapArea);
    buildBar();
    if (m_bar) {
        m_stack->addWidget(m_barDivider);
        m_stack->addWidget(m_bar);
    }
    // Dividers left out of the stack this time are dropped.
    for (QObject* child : children()) {
        // This also catches the previous header, notice and bar. They go through deleteLater()
        // because render() can run inside the click of a button in one of them, which must outlive
        // its own signal, and because the list of children must not change while it is walked.
        auto* widget = qobject_cast<QWidget*>(child);
        if (!widget || widget == m_mapArea || m_stack->indexOf(widget) >= 0) continue;
        widget->hide();
        widget->deleteLater();
    }

    const std::string current = m_card.currentNode().id;
    // Moving to another folder eases the chart to its new width. Otherwise the width is set
    // straight away, except while an animation runs: that one is left to finish, so a rendering
    // caused by scan progress does not cut it short.
    const bool navigated = current != m_currentNodeID;
    m_currentNodeID = current;
    animate(m_height, m_heightValue, m_card.mapAreaHeight(), 200);
    // 36 is the sum of the two side insets of 18 in layoutMapArea(); both places must use the same
    // figure.
    const double chart = m_card.mapAreaWidths(std::max(0, m_mapArea->width() - 36)).chart;
    if (navigated)
        animate(m_chartWidth, m_chartWidthValue, chart, 220);
    else if (m_chartWidth.state() != QAbstractAnimation::Running)
        m_chartWidthValue = chart;
    // animate() may have jumped to the target without emitting valueChanged, so the height is
    // applied here as well.
    m_mapArea->setFixedHeight(static_cast<int>(std::lround(m_heightValue)));
    layoutMapArea();
    updateChart();
    updateBrowser();
    this->QWidget::update();
}

void DiskAnalyzerView::updateChart() {
    DiskSunburstChartInputs in;
    in.layout = m_card.layout();
    if (const DiskMapNode* parent = m_card.parentNode()) {
        // Passes a reduced copy of the parent: these four members are filled in and the others
        // keep their defaults. Without a parent node `in.parent` stays unset.
        DiskMapNode named;
        named.id = parent->id;
        named.name = parent->name;
        named.path = parent->path;
        named.size = parent->size;
        in.parent = std::move(named);
    }
    in.isScanning = m_card.chartIsScanning();
    in.selectedCandidateID = m_card.selectedCandidateID();
    in.fractions = {DiskAnalyzerCard::kInnerFraction, DiskAnalyzerCard::kOuterFraction};
    in.open = [this](const DiskMapNode& node) {
        m_card.open(node);
        render();
    };
    in.goBack = [this] {
        m_card.goBack();
        render();
    };
    m_chart->setInputs(std::move(in));
}

// The path comes from the held copy and not from the session's current presentation, so that it
// matches `in.presentation` even if the session has published again. With no presentation, or an
// empty breadcrumb trail, the path is just the card's root.
void DiskAnalyzerView::updateBrowser() {
    const auto& inputs = m_card.inputs();
    DiskMapColumnBrowserInputs in;
    in.presentation = m_browserPresentation;
    if (m_browserPresentation && !m_browserPresentation->breadcrumbNodes.empty())
        in.path = m_browserPresentation->breadcrumbNodes;
    else
        in.path = {&m_card.root()};
    in.isWithheldFromBulkSelection = inputs.isWithheldFromBulkSelection;
    in.selectedCandidateID = m_card.selectedCandidateID();
    in.open = [this](const DiskMapNode& node) {
        m_card.open(node);
        render();
    };
    in.setSelection = inputs.setSelection;
    in.isSelected = inputs.isSelected;
    in.trashAction = m_card.trashAction();
    in.pickAction = inputs.pickAction;
    in.measureAction = m_card.measureAction();
    in.heldAction = m_card.heldAction();
    m_browser->setProperty("mapping", m_card.session().isScanning().value());
    m_browser->setInputs(std::move(in));
}

// Builds a new header row from m_header; the old one is left for the sweep in render(). m_refresh
// and m_browserButton are replaced too, so pointers obtained from their accessors are good only
// until the next rendering.
void DiskAnalyzerView::buildHeader() {
    m_headerRow = new QWidget(this);
    m_headerRow->setObjectName(QStringLiteral("mapHeader"));
    m_headerRow->setMinimumHeight(58);
    auto* row = new QHBoxLayout(m_headerRow);
    row->setContentsMargins(18, 0, 18, 0);
    row->setSpacing(7);
    for (const auto& crumb : m_header.crumbs) {
        if (crumb.showsChevron)
            row->addWidget(mapGlyph(QStringLiteral("chevron.right"), 13, TXColor::tertiary, {16, 16}, m_headerRow));
        const FontSpec font{16, crumb.isCurrent ? FontWeight::semibold : FontWeight::regular};
        auto* button = new PlainTextButton(toQt(crumb.title), font, crumb.color, m_headerRow);
        button->setObjectName(QStringLiteral("mapCrumb"));
        // The node ID is copied into the handler because the render() it calls replaces m_header,
        // and `crumb` with it.
        connect(button, &QAbstractButton::clicked, this, [this, id = crumb.nodeID] {
            m_card.focusBreadcrumb(id);
            render();
        });
        row->addWidget(button);
    }
    row->addStretch(1);
    // The space before the figures holds the progress, the unavailable text or, for any other
    // status, nothing.
    if (m_header.status == MapHeaderPresentation::Status::progress) {
        auto* label = new MappingProgressLabel(m_header.progress, toQt(m_header.progressTitle), TXType::secondary, m_headerRow);
        label->setObjectName(QStringLiteral("mapProgress"));
        row->addWidget(label);
    } else if (m_header.status == MapHeaderPresentation::Status::unavailable) {
        auto* label = new DesignLabel(toQt(m_header.unavailableText), TXType::secondary, TXColor::secondary, m_headerRow);
        label->setObjectName(QStringLiteral("mapUnavailable"));
        label->setToolTip(toQt(m_header.unavailableHelp));
        row->addWidget(label);
    }
    auto* size = new DesignLabel(toQt(m_header.sizeText), FontSpec{16, FontWeight::semibold}.withMonospacedDigits(),
                                 TXColor::text, m_headerRow);
    size->setObjectName(QStringLiteral("mapSize"));
    row->addWidget(size);
    row->addWidget(new DesignLabel(QStringLiteral("·"), TXType::secondary, TXColor::tertiary, m_headerRow));
    auto* count = new DesignLabel(toQt(m_header.itemCountText), TXType::secondary, TXColor::secondary, m_headerRow);
    count->setObjectName(QStringLiteral("mapItemCount"));
    row->addWidget(count);
    auto* divider = mapDivider(Qt::Vertical, m_headerRow);
    divider->setFixedHeight(18);
    row->addWidget(divider);
    m_refresh = new MapIconButton(QStringLiteral("arrow.clockwise"), toQt(m_header.refreshLabel), m_headerRow);
    m_refresh->setObjectName(QStringLiteral("mapRefresh"));
    m_refresh->setEnabled(m_header.refreshEnabled);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        m_card.refreshMap();
        render();
    });
    row->addWidget(m_refresh);
    m_browserButton = new MapIconButton(QStringLiteral("sidebar.right"), toQt(m_header.browserLabel), m_headerRow);
    m_browserButton->setObjectName(QStringLiteral("mapBrowserToggle"));
    m_browserButton->setLook(m_header.browserSymbolColor, m_header.browserShown);
    connect(m_browserButton, &QAbstractButton::clicked, this, [this] {
        m_card.toggleBrowser();
        // The animation must start before render(): toggling does not change the current node, so
        // render() would otherwise set the final width at once. While the animation is running,
        // render() leaves the width alone.
        animate(m_chartWidth, m_chartWidthValue, m_card.mapAreaWidths(std::max(0, m_mapArea->width() - 36)).chart,
                220);
        render();
    });
    row->addWidget(m_browserButton);
}

// Clears both members first, so a rendering without a notice leaves them null and render() adds
// neither the band nor its divider.
void DiskAnalyzerView::buildNotice() {
    m_notice = nullptr;
    m_noticeDivider = nullptr;
    const std::optional<MapNoticePresentation> p = presentMapNotice(m_card);
    if (!p) return;
    auto* notice = new QWidget(this);
    notice->setObjectName(p->kind == MapNoticePresentation::Kind::mappingStopped ? QStringLiteral("mapStoppedNotice")
                                                                               : QStringLiteral("protectedSpaceNotice"));
    // The band is painted by Qt's background fill with the palette's Window colour. At an alpha of
    // 0.06 it only tints the card's material, which shows through.
    notice->setAutoFillBackground(true);
    QPalette palette = notice->palette();
    QColor tint = DesignContext::shared().color(TXColor::review);
    tint.setAlphaF(0.06);
    palette.setColor(QPalette::Window, tint);
    notice->setPalette(palette);
    auto* row = new QHBoxLayout(notice);
    row->setContentsMargins(18, 14, 18, 14);
    row->setSpacing(12);
    row->addWidget(mapGlyph(toQt(p->symbol), 22, TXColor::review, {38, 28}, notice));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(new DesignLabel(toQt(p->title), FontSpec{16, FontWeight::semibold}, TXColor::text, notice));
    auto* message = new DesignLabel(toQt(p->message), TXType::secondary, TXColor::secondary, notice);
    message->setObjectName(QStringLiteral("mapNoticeMessage"));
    texts->addWidget(message);
    row->addLayout(texts, 1);
    row->addSpacing(12);
    auto* again = new TessikLinkButton(toQt(p->againTitle), notice);
    again->setObjectName(QStringLiteral("checkAgain"));
    connect(again, &QAbstractButton::clicked, this, [this] {
        m_card.refreshMap();
        render();
    });
    row->addWidget(again);
    if (p->openTitle) {
        auto* open = new TessikButton(toQt(*p->openTitle), TessikButtonKind::primary, notice);
        open->setObjectName(QStringLiteral("openFullDiskAccess"));
        connect(open, &QAbstractButton::clicked, this, [this] {
            // Looked up at the click, so it uses the inputs of the latest update(); the page may
            // leave the function unset.
            if (m_card.inputs().openFullDiskAccess) m_card.inputs().openFullDiskAccess();
        });
        row->addWidget(open);
    }
    m_notice = notice;
    m_noticeDivider = mapDivider(Qt::Horizontal, this);
}

// Without a picked candidate all three members stay null, and selectionToggle() returns null as
// well. Otherwise the handlers each keep their own copy of the candidate, because the local one is
// gone when this method returns.
void DiskAnalyzerView::buildBar() {
    m_bar = nullptr;
    m_barDivider = nullptr;
    m_toggle = nullptr;
    const std::optional<ScanCandidate> candidate = m_card.selectedCandidate();
    if (!candidate) return;
    const auto& in = m_card.inputs();
    // A missing `isSelected` counts as not selected, here and in the toggle's handler.
    const MapSelectionBarPresentation p = presentSelectionBar(*candidate, in.isSelected && in.isSelected(*candidate));
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("mapSelectionBar"));
    BottomBars::mark(bar);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);
    row->addWidget(new SymbolTileBox(toQt(p.symbol), qColor(p.tileColor), bar));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* title = new DesignLabel(toQt(p.title), TXType::rowTitle.withWeight(FontWeight::semibold), TXColor::text, bar);
    title->setLines(DesignLabel::Lines::single);
    title->setObjectName(QStringLiteral("selectionTitle"));
    texts->addWidget(title);
    auto* path = new DesignLabel(toQt(p.path), TXType::secondary, TXColor::secondary, bar);
    path->setLines(DesignLabel::Lines::single);
    texts->addWidget(path);
    row->addLayout(texts, 1);
    row->addSpacing(12);
    row->addWidget(
        new DesignLabel(toQt(p.sizeText), TXType::rowTitle.withWeight(FontWeight::semibold).withMonospacedDigits(),
                        TXColor::text, bar));
    auto* finder = new TessikButton(toQt(p.finderTitle), TessikButtonKind::secondary, bar);
    finder->setAccessibleName(toQt(p.finderLabel));
    finder->setObjectName(QStringLiteral("selectionFinder"));
    connect(finder, &QAbstractButton::clicked, this, [this, c = *candidate] {
        if (m_card.inputs().reveal) m_card.inputs().reveal(c);
    });
    row->addWidget(finder);
    auto* inspect = new TessikButton(toQt(p.inspectTitle), TessikButtonKind::secondary, bar);
    inspect->setAccessibleName(toQt(p.inspectLabel));
    inspect->setObjectName(QStringLiteral("selectionInspect"));
    connect(inspect, &QAbstractButton::clicked, this, [this, c = *candidate] {
        if (m_card.inputs().inspect) m_card.inputs().inspect(c);
    });
    row->addWidget(inspect);
    m_toggle = new TessikButton(toQt(p.toggleTitle), TessikButtonKind::primary, bar);
    m_toggle->setAccessibleName(toQt(p.toggleLabel));
    m_toggle->setObjectName(QStringLiteral("selectionToggle"));
    m_toggle->setEnabled(p.toggleEnabled);
    connect(m_toggle, &QAbstractButton::clicked, this, [this, c = *candidate] {
        const auto& inputs = m_card.inputs();
        // Read at the moment of the tap.
        const bool selected = inputs.isSelected && inputs.isSelected(c);
        // Asks for the opposite of the state just read. Nothing is rendered here; the button's
        // title changes when render() next runs.
        if (inputs.setSelection) inputs.setSelection({c}, !selected);
    });
    row->addWidget(m_toggle);
    m_bar = bar;
    m_barDivider = mapDivider(Qt::Horizontal, this);
}

// Places the chart and the browser inside insets of 18 at the sides and 14 at the top and bottom.
// In an area 836 wide, w is 800; with a chart of 400 the browser starts at 18 + 400 + 12 = 430 and
// is 388 wide, ending 18 before the edge.
void DiskAnalyzerView::layoutMapArea() {
    const double w = std::max(0, m_mapArea->width() - 36);
    const double h = std::max(0, m_mapArea->height() - 28);
    // Outside an animation the chart follows the area's width directly, so resizing the window
    // does not lag; during one the eased value is kept.
    if (m_chartWidth.state() != QAbstractAnimation::Running) m_chartWidthValue = m_card.mapAreaWidths(w).chart;
    const double chart = m_chartWidthValue;
    if (m_card.isBrowserPresented()) {
        m_chart->setGeometry(18, 14, static_cast<int>(std::lround(chart)), static_cast<int>(h));
        m_browser->setGeometry(static_cast<int>(std::lround(18 + chart + 12)), 14,
                               static_cast<int>(std::lround(std::max(w - chart - 12, 0.0))), static_cast<int>(h));
        m_browser->show();
    } else {
        // Alone, the chart is centred: 400 wide in 800 starts at 18 + 200 = 218.
        m_chart->setGeometry(static_cast<int>(std::lround(18 + (w - chart) / 2)), 14,
                             static_cast<int>(std::lround(chart)), static_cast<int>(h));
        m_browser->hide();
    }
}

// Moves `value` to `target`, eased or at once. `value` must be the member that the animation's
// valueChanged handler writes, since the next run starts from it.
void DiskAnalyzerView::animate(QVariantAnimation& animation, double& value, double target, int durationMs) {
    if (target == value && animation.state() != QAbstractAnimation::Running) return;
    animation.stop();
    // A jump emits no signal, so the caller has to apply the new value itself, as render() does
    // with the height and the layout.
    if (DesignContext::shared().accessibility().reduceMotion || !isVisible()) {
        value = target;
        return;
    }
    animation.setDuration(durationMs);
    animation.setStartValue(value);
    animation.setEndValue(target);
    animation.start();
}

QRectF DiskAnalyzerView::surfaceRect() const { return QRectF(contentsRect()); }

void DiskAnalyzerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF surface = surfaceRect();
    DesignPainting::paintShadow(p, surface, kRadius, kShadow, false);
    QPainterPath shape;
    shape.addRoundedRect(surface, kRadius, kRadius);
    // The clip is needed for the material only. It is lifted before the rim is drawn, because the
    // pen is centred on the path and half of its 0.7 width falls outside.
    p.save();
    p.setClipPath(shape);
    AccessibleMaterialBackground::paint(p, surface, Material::thin);
    p.restore();
    QLinearGradient rim(surface.topLeft(), surface.bottomRight());
    rim.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.27));
    QColor line = DesignContext::shared().color(TXColor::line);
    // Scales the line colour's own alpha instead of replacing it: 0.5 would become 0.085.
    line.setAlphaF(line.alphaF() * 0.17);
    rim.setColorAt(1, line);
    p.setPen(QPen(QBrush(rim), 0.7));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);
}

}  // namespace dravik

namespace dravik {

// Defined here because the header only declares the chart and browser classes, and converting
// their pointers to QWidget* needs the full types.
QWidget* DiskAnalyzerView::chartSlot() const { return m_chart; }
QWidget* DiskAnalyzerView::browserSlot() const { return m_browser; }

}  // namespace dravik
