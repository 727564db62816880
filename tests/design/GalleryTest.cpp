// Renders every design component in its states, light and dark, to PNGs
// under build/screenshots/design/ for a person to look at. Each page must
// show its captions and be more than one colour; the pictures are the point.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

#include "QtTestSupport.h"
#include "design/SymbolTable.h"
#include "design/views/AccessibleMaterialBackground.h"
#include "design/views/AtmosphericCanvas.h"
#include "design/views/CleanupGlyph.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DravikMenuBarIcon.h"
#include "design/views/EmptyState.h"
#include "design/views/FlowLayout.h"
#include "design/views/FrostedBarBackground.h"
#include "design/views/GlassPanelBackground.h"
#include "design/views/InlineNotice.h"
#include "design/views/MappingProgressLabel.h"
#include "design/views/MetricTile.h"
#include "design/views/PageHeader.h"
#include "design/views/RecoveryBadge.h"
#include "design/views/SafetyBadge.h"
#include "design/views/SheetCloseButton.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TXCard.h"
#include "design/views/TXSegmentedControl.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "design/views/TessikMark.h"

namespace dravik {
namespace {

using test::DesignScope;

// Fixed at compile time by the build. shoot() adds the slash, the page name and the appearance,
// giving for instance buttons-dark.png.
const std::string screenshotDir = DRAVIK_SCREENSHOT_DIR;

// A page of the gallery: rows of components under small captions, on the
// window backdrop.
class GalleryPage : public AtmosphericCanvas {
public:
    // The width is fixed up front, so only the height is left to work out in fitHeight(). The
    // layout is a child of the page, and widgets placed in it become children too; a page on the
    // stack therefore frees its whole content when the test ends.
    explicit GalleryPage(int width) {
        setFixedWidth(width);
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(28, 24, 28, 28);
        m_column->setSpacing(10);
    }

    // Starts a captioned row and hands back its layout for the caller to fill. The row belongs to
    // the column, so widgets added to it are adopted by the page and need no parent of their own.
    QHBoxLayout* row(const QString& caption) {
        m_captions << caption;
        auto* label = new DesignLabel(caption, TXType::metadata.withWeight(FontWeight::semibold), TXColor::tertiary, this);
        m_column->addSpacing(6);
        m_column->addWidget(label);
        auto* row = new QHBoxLayout();
        row->setSpacing(14);
        // Aligned left, the row keeps its preferred width; otherwise its widgets would be spread
        // over the whole page.
        row->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        m_column->addLayout(row);
        return row;
    }

    // The counterpart of row() for a single wide component. The widget is adopted by the page, so
    // it must be a fresh one for each page.
    void add(QWidget* widget, const QString& caption) {
        m_captions << caption;
        m_column->addSpacing(6);
        m_column->addWidget(new DesignLabel(caption, TXType::metadata.withWeight(FontWeight::semibold), TXColor::tertiary, this));
        // In a row of its own, so a narrower widget's wrapped height is
        // worked out at its own width.
        auto* row = new QHBoxLayout();
        row->addWidget(widget, 1);
        // A widget with a width limit cannot fill the row, and Qt would centre it in the space
        // left over. The spacer takes up that space and keeps it at the left edge.
        if (widget->maximumWidth() < QWIDGETSIZE_MAX) row->addStretch(0);
        m_column->addLayout(row);
    }

    // Call it once, after the last row: the stretch gathers spare height at the bottom, and
    // anything added later would land below it. shoot() does this, so a page can be shot only
    // once.
    void finish() {
        m_column->addStretch(1);
        fitHeight();
    }

    // Wrapped texts make the height depend on the width: ask for exactly that.
    void fitHeight() {
        // adjustSize() goes by the layout's preferred size, which does not know how texts wrap at
        // this width. The second step asks for the height at the real width and replaces the first
        // guess.
        adjustSize();
        if (m_column->hasHeightForWidth()) resize(width(), m_column->heightForWidth(width()));
    }

    // What the page shows above its components.
    const QStringList& captions() const { return m_captions; }

private:
    QVBoxLayout* m_column;
    // Kept in page order and handed to the screenshot check, which needs to know which texts the
    // picture must show.
    QStringList m_captions;
};

// Takes one page through both appearances. The page is completed and shown first; then each round
// switches the appearance, lets the widgets react, fits the height again and only then takes the
// picture. The page is kept alive by the caller.
void shoot(GalleryPage& page, const std::string& name, DesignScope& scope) {
    page.finish();
    page.show();
    for (auto [appearance, suffix] : {std::pair{AppearancePreference::light, "light"}, std::pair{AppearancePreference::dark, "dark"}}) {
        scope.setAppearance(appearance);
        // Changes of appearance can leave repaints and layout requests in the event queue. They
        // have to be handled before the height is measured, or the picture could mix old and new
        // states.
        QApplication::processEvents();
        page.fitHeight();
        const std::string path = screenshotDir + "/" + name + "-" + suffix + ".png";
        // EXPECT rather than ASSERT, so a failing light picture does not stop the dark one from
        // being made.
        EXPECT_TRUE(test::screenshotShows(&page, path, page.captions()));
    }
    // Back to light, so a second page shot in the same scope starts from the same appearance as
    // the first.
    scope.setAppearance(AppearancePreference::light);
}

// Fakes the pointer entering the widget. sendEvent() delivers at once and does not take the event
// over, so a local one will do. No leave event follows, which keeps the hovered look until the
// picture is taken.
void hover(QWidget* widget) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(widget, &enter);
}

TEST(GalleryTest, Buttons) {
    DesignScope scope;
    GalleryPage page(980);
    struct Kind {
        QString caption;
        TessikButtonKind kind;
        ButtonRole role;
    };
    // Kind and role are set independently: the third row gives a secondary button the destructive
    // role, the fourth uses the destructive kind with no role, so the two can be compared.
    const Kind kinds[] = {{"Primary", TessikButtonKind::primary, ButtonRole::none},
                          {"Secondary", TessikButtonKind::secondary, ButtonRole::none},
                          {"Secondary with the destructive role", TessikButtonKind::secondary, ButtonRole::destructive},
                          {"Destructive", TessikButtonKind::destructive, ButtonRole::none}};
    for (const Kind& k : kinds) {
        QHBoxLayout* row = page.row(k.caption + QStringLiteral(" · idle, hovered, pressed, disabled, with a symbol"));
        // The index follows the caption's order: 0 is left idle, 1 hovered, 2 pressed, 3 disabled,
        // and 4 carries a symbol with a title that suits it.
        for (int state = 0; state < 5; ++state) {
            auto* button = new TessikButton(state == 4 ? QStringLiteral("Move to Trash") : QStringLiteral("Review & Clean"), k.kind);
            button->setRole(k.role);
            if (state == 1) hover(button);
            // Holds the pressed look without a click, so no action runs.
            if (state == 2) button->setDown(true);
            if (state == 3) button->setEnabled(false);
            if (state == 4) button->setSymbol(QStringLiteral("trash"));
            row->addWidget(button);
        }
    }
    QHBoxLayout* sizes = page.row(QStringLiteral("Sizes · small, regular, large (primary and secondary)"));
    for (ControlSize size : {ControlSize::small, ControlSize::regular, ControlSize::large}) {
        for (TessikButtonKind kind : {TessikButtonKind::primary, TessikButtonKind::secondary}) {
            auto* button = new TessikButton(QStringLiteral("Scan Again"), kind);
            button->setControlSize(size);
            sizes->addWidget(button);
        }
    }
    QHBoxLayout* narrow = page.row(QStringLiteral("A title that does not fit is cut on one line"));
    auto* cut = new TessikButton(QStringLiteral("Remove every selected item for good"), TessikButtonKind::secondary);
    // Far narrower than the title needs, which forces the cut the caption announces.
    cut->setFixedWidth(170);
    narrow->addWidget(cut);
    QHBoxLayout* links = page.row(QStringLiteral("Link buttons · enabled, pressed, disabled; plain with a chevron"));
    auto* link = new TessikLinkButton(QStringLiteral("Show in Files"));
    auto* pressed = new TessikLinkButton(QStringLiteral("Show in Files"));
    // As with the buttons above, the state is forced on, since no mouse is involved.
    pressed->setDown(true);
    auto* disabled = new TessikLinkButton(QStringLiteral("Show in Files"));
    disabled->setEnabled(false);
    auto* plain = new TessikLinkButton(QStringLiteral("Past cleanups"));
    plain->setStyle(TessikLinkButton::Style::plain);
    plain->setTrailingSymbol(QStringLiteral("chevron.right"), 11, TXColor::tertiary, 4);
    for (QWidget* w : {static_cast<QWidget*>(link), static_cast<QWidget*>(pressed), static_cast<QWidget*>(disabled),
                       static_cast<QWidget*>(plain)})
        links->addWidget(w);
    shoot(page, "buttons", scope);

    // A page of its own, because the first one has already been finished and photographed.
    GalleryPage contrast(980);
    QHBoxLayout* row = contrast.row(QStringLiteral("Increased contrast · thicker borders"));
    for (TessikButtonKind kind : {TessikButtonKind::primary, TessikButtonKind::secondary, TessikButtonKind::destructive})
        row->addWidget(new TessikButton(QStringLiteral("Keep Selected"), kind));
    // Set after the buttons exist, so they have to pick up the change while alive for the picture
    // to show it. Reduced motion is named as well because a field left out of the braces falls
    // back to its default.
    scope.accessibility->set({.reduceMotion = true, .increasedContrast = true});
    shoot(contrast, "buttons-increased-contrast", scope);
}

// Builds the same scene for both background pages. Each call returns a new canvas without a
// parent, and the page it is added to becomes its owner. The canvas has no layout, so everything
// on it is placed by hand within 900 × 300.
QWidget* backgroundsPanel() {
    auto* canvas = new AtmosphericCanvas();
    canvas->setFixedSize(900, 300);
    // The first panel leaves its tint open and takes the appearance's own alpha; the second fixes
    // it at 0.8, so the two can be compared side by side.
    auto* glass = new GlassPanelBackground(14, std::nullopt, canvas);
    glass->setGeometry(30, 30, 260, 160);
    auto* glassTint = new GlassPanelBackground(14, 0.8, canvas);
    glassTint->setGeometry(310, 30, 260, 160);
    auto* material = new AccessibleMaterialBackground(Material::regular, canvas);
    material->setGeometry(590, 30, 280, 160);
    auto* bar = new FrostedBarBackground(16, canvas);
    const QMargins m = FrostedBarBackground::shadowMargins();
    // The widget has to be larger than the bar it shows, because the shadow is drawn inside the
    // widget's own bounds. Growing the rectangle by the shadow margins leaves the visible bar at
    // 660 × 56.
    bar->setGeometry(QRect(120, 210, 660, 56).marginsAdded(m));
    auto* barRow = new QHBoxLayout(bar);
    // The same margins are added back inside, so the text starts 14 from the visible bar's left
    // edge and not from the edge of the shadow.
    barRow->setContentsMargins(m.left() + 14, m.top(), m.right() + 10, m.bottom());
    barRow->addWidget(new DesignLabel(QStringLiteral("12 items selected · 4.2 GB"), TXType::body, TXColor::text));
    barRow->addStretch(1);
    barRow->addWidget(tessikPrimaryAction(QStringLiteral("Review Cleanup")));
    // The first pair spells out its type, which lets the other two be written as plain braces.
    for (auto [widget, text] : {std::pair<QWidget*, QString>{glass, "Glass panel"}, {glassTint, "Glass panel, tint 0.8"},
                                {material, "Material"}}) {
        auto* label = new DesignLabel(text, TXType::secondary, TXColor::secondary, widget);
        // Relative to the panel, not the canvas, as the label is the panel's child.
        label->setGeometry(16, 14, 220, 22);
    }
    return canvas;
}

TEST(GalleryTest, Backgrounds) {
    DesignScope scope;
    GalleryPage page(960);
    page.add(backgroundsPanel(), QStringLiteral("Backdrop with a glass panel, a tinted panel, a material and a frosted bar"));
    shoot(page, "backgrounds", scope);

    GalleryPage reduced(960);
    reduced.add(backgroundsPanel(), QStringLiteral("The same with reduce transparency: opaque, no wash, no shadow"));
    // The second scene already exists when the setting changes, so its backgrounds must turn
    // opaque without being rebuilt.
    scope.accessibility->set({.reduceMotion = true, .reduceTransparency = true});
    shoot(reduced, "backgrounds-reduced-transparency", scope);
}

TEST(GalleryTest, PageScaffolding) {
    DesignScope scope;
    GalleryPage page(1000);
    // A fresh link for each header, with an action that does nothing, since the gallery never
    // clicks it.
    auto link = [] { return PageHeaderLink{QStringLiteral("Past cleanups"), QStringLiteral("Show the receipts"), [] {}}; };
    page.add(new PageHeader(QStringLiteral("Overview")), QStringLiteral("Title only"));
    page.add(new PageHeader(QStringLiteral("Clean"), QStringLiteral("Find what you can safely remove from Computer.")),
             QStringLiteral("Title and subtitle"));
    using View = TXSegmentedControl<int>;
    // The leading 0 is the selected value, which matches Map. The last option goes without a
    // symbol, so mixed segments show up too.
    auto* segments = new View(0, {{0, QStringLiteral("Map"), QStringLiteral("circle.hexagongrid")},
                                  {1, QStringLiteral("Columns"), QStringLiteral("rectangle.split.3x1")},
                                  {2, QStringLiteral("Largest"), std::nullopt}},
                              QStringLiteral("View"), {});
    page.add(new PageHeader(QStringLiteral("Explore"), QStringLiteral("Scanned 3 minutes ago"), link(), segments),
             QStringLiteral("Subtitle, link and trailing controls on one line"));
    page.add(new PageHeader(QStringLiteral("Clean"), std::nullopt, link()), QStringLiteral("A link without subtitle: no dot"));
    auto* narrow = new PageHeader(QStringLiteral("Receipts"),
                                  QStringLiteral("Every cleanup you made, with what it moved to the Trash"), link());
    // Fix the width before calling add(), which reads the maximum width to decide whether the row
    // needs a spacer.
    narrow->setFixedWidth(420);
    page.add(narrow, QStringLiteral("Narrow: subtitle and link on two lines"));
    auto* longTitle = new PageHeader(QStringLiteral("Containers & Virtual Machines & Disk Images"));
    longTitle->setFixedWidth(560);
    page.add(longTitle, QStringLiteral("A long title shrinks to 70 % before it is cut"));
    auto* badges = new QWidget;
    auto* flow = new FlowLayout(8, badges);
    // Four rounds of three levels give twelve badges, more than one line of the 520-wide card can
    // hold, so the flow has to wrap.
    for (int i = 0; i < 4; ++i) {
        flow->addWidget(new SafetyBadge(SafetyLevel::safe));
        flow->addWidget(new SafetyBadge(SafetyLevel::review));
        flow->addWidget(new SafetyBadge(SafetyLevel::protected_));
    }
    // The card is given the finished badge container, so only the card itself needs adding to the
    // page.
    auto* card = new TXCard(badges, 18);
    card->setFixedWidth(520);
    page.add(card, QStringLiteral("A card holding a flow layout that wraps"));
    shoot(page, "page-scaffolding", scope);
}

TEST(GalleryTest, StatusComponents) {
    DesignScope scope;
    GalleryPage page(980);
    QHBoxLayout* badges = page.row(QStringLiteral("Safety and recovery badges"));
    for (SafetyLevel level : {SafetyLevel::safe, SafetyLevel::review, SafetyLevel::protected_}) badges->addWidget(new SafetyBadge(level));
    badges->addWidget(new RecoveryBadge(RecoveryMethod::trash));
    badges->addWidget(new RecoveryBadge(RecoveryMethod::none));

    page.add(new EmptyState(QStringLiteral("sparkles"), QStringLiteral("Nothing to clean"),
                            QStringLiteral("Dravik found nothing it can safely remove. Scan again after you have worked "
                                           "for a while, or look at the largest items on Explore."),
                            QStringLiteral("Scan Again"), [] {}),
             QStringLiteral("Empty state with an action"));
    page.add(new InlineNotice(QStringLiteral("exclamationmark.triangle"), QStringLiteral("Some folders were skipped"),
                              QStringLiteral("Dravik could not read 3 locations. Give it access to scan them too."),
                              TXColor::review, QStringLiteral("Show Details"), [] {}),
             QStringLiteral("Inline notice, review tint, with an action"));
    // An empty message and no action: the notice must close up around its title alone.
    page.add(new InlineNotice(QStringLiteral("checkmark.circle"), QStringLiteral("Everything is up to date"), QString(),
                              TXColor::accent),
             QStringLiteral("Inline notice without message"));

    auto* tiles = new QWidget;
    auto* tileRow = new QHBoxLayout(tiles);
    // Without this the layout's default margins would indent the tiles against the other
    // components on the page.
    tileRow->setContentsMargins(0, 0, 0, 0);
    tileRow->setSpacing(16);
    tileRow->addWidget(new MetricTile(QStringLiteral("Freed this month"), QStringLiteral("18.4 GB"), QStringLiteral("trash"), TXColor::accent));
    tileRow->addWidget(new MetricTile(QStringLiteral("Needs review"), QStringLiteral("127"), QStringLiteral("eye"), TXColor::review));
    auto* narrowTile = new MetricTile(QStringLiteral("Items kept because they changed since the scan"), QStringLiteral("1,024"),
                                      QStringLiteral("lock.shield"), TXColor::secondary);
    // Narrow enough that the long label has to shrink and then be cut, while its neighbours share
    // the remaining width.
    narrowTile->setFixedWidth(220);
    tileRow->addWidget(narrowTile);
    page.add(tiles, QStringLiteral("Metric tiles (the last one narrow: its label shrinks, then is cut)"));

    auto* progress = new QWidget;
    auto* column = new QVBoxLayout(progress);
    column->setContentsMargins(0, 0, 0, 0);
    // One entry for each stage in the caption. The percentage comes from the fraction and not from
    // the two counts: 300 of 480 would be 63 %, yet the third entry reads 42 %. Without a fraction
    // the label only counts, a last field of 2 marks the recount, and 0.997 reads as finishing
    // instead of a number.
    const std::optional<DiskMapScanProgress> states[] = {
        std::nullopt,
        DiskMapScanProgress{120, 480, 48'300'000'000, std::nullopt, 1},
        DiskMapScanProgress{300, 480, 91'000'000'000, 0.42, 1},
        DiskMapScanProgress{470, 480, 120'000'000'000, 0.5, 2},
        DiskMapScanProgress{480, 480, 121'000'000'000, 0.997, 1},
    };
    for (const auto& state : states) column->addWidget(new MappingProgressLabel(state, QStringLiteral("Mapping Computer"), TXType::secondary));
    page.add(progress, QStringLiteral("Mapping progress · waiting, counting, 42 %, recount at 50 %, finishing"));
    shoot(page, "status", scope);
}

// The menu-bar images drawn large, at a device-pixel ratio of 4.
class MenuBarPreview : public QWidget {
public:
    // Room for a 72-wide and an 80-wide image with a gap between them, and 4 above and below their
    // height of 72.
    MenuBarPreview() { setFixedSize(200, 80); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Read on each paint, so the images follow when shoot() switches the appearance.
        const Appearance appearance = DesignContext::shared().appearance();
        const QImage normal = DravikMenuBarIcon::render(MenuBarImage::normal, appearance, 4);
        const QImage attention = DravikMenuBarIcon::render(MenuBarImage::attention, appearance, 4);
        // The target is the image's size in pixels, 18 × 4 = 72, so it is drawn at full detail
        // with no scaling. The attention image is 20 points wide and needs 80.
        p.drawImage(QRectF(0, 4, 72, 72), normal);
        p.drawImage(QRectF(100, 4, 80, 72), attention);
    }
};

TEST(GalleryTest, MarksAndControls) {
    DesignScope scope;
    GalleryPage page(900);
    QHBoxLayout* marks = page.row(QStringLiteral("Application mark (96 and 48), cleanup glyph in 200 × 100, menu-bar images at 4×"));
    marks->addWidget(new TessikMark(96));
    marks->addWidget(new TessikMark(48));
    auto* glyph = new CleanupGlyph(TXColor::accent);
    // Twice as wide as high, to show that the glyph stays in a centred square and does not
    // stretch.
    glyph->setFixedSize(200, 100);
    marks->addWidget(glyph);
    marks->addWidget(new MenuBarPreview);

    QHBoxLayout* segments = page.row(QStringLiteral("Segmented controls · with symbols, titles only, a value no option has"));
    using Control = TXSegmentedControl<QString>;
    // The first argument is a value, not an index: "list" selects the second segment here.
    segments->addWidget(new Control(QStringLiteral("list"),
                                    {{QStringLiteral("map"), QStringLiteral("Map"), QStringLiteral("circle.hexagongrid")},
                                     {QStringLiteral("list"), QStringLiteral("Largest"), QStringLiteral("chart.bar.xaxis")}},
                                    QStringLiteral("View"), {}));
    segments->addWidget(new Control(QStringLiteral("week"),
                                    {{QStringLiteral("day"), QStringLiteral("Day"), std::nullopt},
                                     {QStringLiteral("week"), QStringLiteral("Week"), std::nullopt},
                                     {QStringLiteral("month"), QStringLiteral("Month"), std::nullopt}},
                                    QStringLiteral("Range"), {}));
    // No option has the value "none", so this control shows what is drawn when nothing matches.
    segments->addWidget(new Control(QStringLiteral("none"),
                                    {{QStringLiteral("a"), QStringLiteral("Safe"), std::nullopt},
                                     {QStringLiteral("b"), QStringLiteral("Review"), std::nullopt}},
                                    QStringLiteral("Filter"), {}));
    QHBoxLayout* close = page.row(QStringLiteral("Sheet close button"));
    close->addWidget(new SheetCloseButton(QStringLiteral("Close"), [] {}));
    shoot(page, "marks-and-controls", scope);
}

// Every symbol of the table with its name, as the design draws them.
class SymbolSheet : public QWidget {
public:
    SymbolSheet() {
        // Rounds up, so a last row that is only partly filled still gets its height: 10 symbols
        // need 14 / 5 = 2 rows, 11 need 15 / 5 = 3.
        const int rows = (static_cast<int>(SymbolTable::all().size()) + columns - 1) / columns;
        setFixedSize(columns * cellWidth, rows * cellHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Colours are looked up while painting, so the sheet follows both appearances without
        // being told.
        const DesignContext& context = DesignContext::shared();
        int i = 0;
        for (const SymbolSource& source : SymbolTable::all()) {
            // Fills row by row: index 7 falls in column 2 of row 1, at x 360 and y 62.
            const QRectF cell((i % columns) * cellWidth, (i / columns) * cellHeight, cellWidth, cellHeight);
            // The symbol takes 4 to 38 of the cell's height and the name 40 to 56, so neither
            // touches the other nor the next row's 62.
            SymbolIcon::paint(p, QRectF(cell.x(), cell.y() + 4, cellWidth, 34), source.symbol, 22, context.color(TXColor::text));
            p.setPen(context.color(TXColor::secondary));
            QFont font = p.font();
            // A pixel size keeps the names within their 16-high line whatever the screen's font
            // resolution.
            font.setPixelSize(10);
            p.setFont(font);
            // The length is passed along with the pointer, so the name does not have to end in a
            // null character.
            p.drawText(QRectF(cell.x() + 2, cell.y() + 40, cellWidth - 4, 16), Qt::AlignHCenter | Qt::AlignTop,
                       QString::fromLatin1(source.symbol.data(), static_cast<qsizetype>(source.symbol.size())));
            ++i;
        }
    }

private:
    // Five cells of 180 make 900, which fits the 904 that a 960-wide page leaves between its
    // margins of 28.
    static constexpr int columns = 5;
    static constexpr int cellWidth = 180;
    static constexpr int cellHeight = 62;
};

TEST(GalleryTest, Symbols) {
    DesignScope scope;
    GalleryPage page(960);
    page.add(new SymbolSheet, QStringLiteral("Every symbol the application draws"));
    shoot(page, "symbols", scope);
}

}  // namespace
}  // namespace dravik
