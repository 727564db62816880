/*
 * Shows what a scan covered and what it left out, with buttons for what to do about it. The static
 * present() functions create the sheet, hand it to a SheetHost and then give it callbacks for
 * closing and resizing through that host. The constructor builds the heading, both panels and the
 * Done button once; the member present() refreshes only the explanation and the action buttons. It
 * runs again whenever the refresher delivers new access advice, which is requested on the first
 * show and each time the application becomes active after that.
 */
#include "screens/views/clean/ScanLimitationsSheet.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignText.h"
#include "design/views/DesignToolTip.h"
#include "design/views/QtText.h"
#include "design/views/SheetHost.h"
#include "design/views/SymbolTile.h"
#include "design/views/TessikButton.h"
#include "screens/clean/CleanStatusModelAdapter.h"

namespace dravik {

namespace {
constexpr FontSpec kHeading = TXType::rowTitle.withWeight(FontWeight::semibold);

// A panel: the content on a muted rounded fill.
class Panel : public QWidget {
public:
    explicit Panel(QWidget* parent) : QWidget(parent) { DesignContext::repaintOnChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = DesignContext::shared().color(TXColor::surfaceMuted);
        // Scales the colour's own alpha, so a colour that is already translucent stays so in
        // proportion.
        fill.setAlphaF(fill.alphaF() * 0.55f);
        DesignPainting::fillRoundedRect(p, rect(), 12, fill);
    }
};

// A location that may be long: one line, shortened in the middle so both
// ends stay; plain text.
class MiddleElidedText : public QWidget {
public:
    MiddleElidedText(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Fixes the height from the font, rounded up with 2 to spare: a font height of 15.3 gives
        // 16 + 2 = 18.
        setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(DesignFonts::font(TXType::secondary)).height())) + 2);
        // Assistive technology gets the whole location even when the painted text is shortened.
        setAccessibleName(text);
        DesignContext::repaintOnChange(this);
    }
    // Works from the current width on each call, so a resized row is elided afresh when it
    // repaints.
    QString shown() const {
        return QFontMetricsF(DesignFonts::font(TXType::secondary)).elidedText(m_text, Qt::ElideMiddle, width());
    }
    QSize sizeHint() const override { return {static_cast<int>(DesignText::width(m_text, TXType::secondary)) + 1, height()}; }
    QSize minimumSizeHint() const override { return {24, height()}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(DesignContext::shared().color(TXColor::text));
        const QFontMetricsF m(DesignFonts::font(TXType::secondary));
        DesignText::draw(p, QPointF(0, m.ascent()), shown(), TXType::secondary);
    }

private:
    QString m_text;
};

// A fill opacity of 0 leaves only the symbol visible, while the tile's side still reserves a fixed
// column for it.
SymbolTile* plainSymbol(const QString& symbol, TXColor tint, double side, double size, QWidget* parent) {
    SymbolTile::Style style;
    style.side = side;
    style.symbolSize = size;
    style.tint = tint;
    style.fillOpacity = 0;
    return new SymbolTile(symbol, style, parent);
}
}  // namespace

// Members are initialised in the order the class declares them, so m_status, m_snapshot and
// m_advice must be declared before m_presentation, which is computed from them. It goes through
// m_status because the status parameter has already been moved from.
ScanLimitationsSheet::ScanLimitationsSheet(std::shared_ptr<CleanStatusPort> status, std::shared_ptr<MainExecutor> executor,
                                           const ScanSnapshot& snapshot, AccessAdviceRefresher::Resolver resolver,
                                           QWidget* parent)
    : QWidget(parent),
      m_status(std::move(status)),
      m_snapshot(snapshot),
      m_presentation(presentScanLimitations(m_snapshot, m_advice, m_status->canOpenFullDiskAccessSettings())),
      m_refresher(std::move(executor), std::move(resolver), [this](ScanAccessAdvice advice) {
          m_advice = advice;
          present();
      }) {
    setObjectName(QStringLiteral("scanLimitationsSheet"));
    setFixedWidth(kWidth);
    // A reference, not a copy: the present() call at the end of the constructor assigns over it.
    // What is built from it below keeps its first text, apart from the explanation and the action
    // buttons.
    const ScanLimitationsPresentation& p = m_presentation;
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(24, 24, 24, 24);
    stack->setSpacing(20);

    auto* header = new QHBoxLayout();
    header->setSpacing(14);
    SymbolTile::Style icon;
    icon.side = 44;
    icon.cornerRadius = 12;
    icon.symbolSize = 22;
    icon.tint = TXColor::review;
    icon.fillOpacity = 0.11;
    header->addWidget(new SymbolTile(toQt(p.symbol), icon, this), 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(5);
    m_title = new DesignLabel(toQt(p.title), TXType::title2.withWeight(FontWeight::semibold), TXColor::text, this);
    m_title->setObjectName(QStringLiteral("sheetTitle"));
    m_title->setAccessibleName(toQt(p.title));
    // Lets the heading take keyboard focus, which a label does not do by default; heading() hands
    // this label to the host.
    m_title->setFocusPolicy(Qt::StrongFocus);
    titles->addWidget(m_title);
    // Starts empty; present() fills in the text.
    m_explanation = new DesignLabel({}, TXType::secondary, TXColor::secondary, this);
    m_explanation->setObjectName(QStringLiteral("explanation"));
    titles->addWidget(m_explanation);
    header->addLayout(titles, 1);
    stack->addLayout(header);

    auto* included = new Panel(this);
    included->setObjectName(QStringLiteral("included"));
    auto* inStack = new QVBoxLayout(included);
    inStack->setContentsMargins(14, 14, 14, 14);
    inStack->setSpacing(10);
    inStack->addWidget(new DesignLabel(toQt(p.includedHeading), kHeading, TXColor::text, included));
    auto* sentence = new DesignLabel(toQt(p.findingsSentence), TXType::secondary, TXColor::secondary, included);
    sentence->setObjectName(QStringLiteral("findingsSentence"));
    inStack->addWidget(sentence);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    for (std::size_t i = 0; i < p.enabledCategories.size(); ++i) {
        auto* cell = new QWidget(included);
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        row->addWidget(plainSymbol(QStringLiteral("checkmark.circle"), TXColor::text, 16, 13, cell));
        auto* label = new DesignLabel(toQt(p.enabledCategories[i]), TXType::secondary, TXColor::text, cell);
        label->setObjectName(QStringLiteral("enabledCategory"));
        label->setLines(DesignLabel::Lines::single);
        row->addWidget(label, 1);
        // Fills two equal columns row by row: entry 3 lands in row 1, column 1, and an odd count
        // leaves the last cell empty.
        grid->addWidget(cell, static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    inStack->addLayout(grid);
    stack->addWidget(included);

    auto* excluded = new Panel(this);
    excluded->setObjectName(QStringLiteral("notIncluded"));
    auto* exStack = new QVBoxLayout(excluded);
    exStack->setContentsMargins(14, 14, 14, 14);
    exStack->setSpacing(10);
    exStack->addWidget(new DesignLabel(toQt(p.notIncludedHeading), kHeading, TXColor::text, excluded));
    for (const ScanLimitationsPresentation::IssueRow& issue : p.issues) {
        auto* cell = new QWidget(excluded);
        cell->setObjectName(QStringLiteral("issueRow"));
        auto* row = new QHBoxLayout(cell);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(plainSymbol(toQt(issue.icon), TXColor::review, 16, 12, cell));
        auto* text = new MiddleElidedText(toQt(issue.text), cell);
        text->setObjectName(QStringLiteral("issueText"));
        row->addWidget(text, 1);
        // Together with the layout's own spacing of 8 this makes a gap of 12 before the label.
        row->addSpacing(12 - 8);
        auto* label = new DesignLabel(toQt(issue.label), TXType::metadata, TXColor::secondary, cell);
        label->setLines(DesignLabel::Lines::single);
        // The label keeps its natural width, so a narrow row shortens the location and not the
        // label.
        label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        row->addWidget(label);
        exStack->addWidget(cell);
    }
    if (p.moreLocations) {
        auto* more = new DesignLabel(toQt(*p.moreLocations), TXType::metadata, TXColor::secondary, excluded);
        more->setObjectName(QStringLiteral("moreLocations"));
        // Lines the text up with the locations above it: a 16 wide symbol plus a spacing of 8.
        more->setContentsMargins(24, 0, 0, 0);
        exStack->addWidget(more);
    }
    if (p.notEnabled) {
        exStack->addSpacing(2);
        auto* off = new DesignLabel(toQt(*p.notEnabled), TXType::metadata, TXColor::secondary, excluded);
        off->setObjectName(QStringLiteral("notEnabled"));
        exStack->addWidget(off);
    }
    stack->addWidget(excluded);

    // Done stands at the left and the stretch follows it, so the buttons that present() appends
    // later end up at the right.
    m_buttonRow = new QHBoxLayout();
    m_done = tessikSecondaryAction(toQt(p.doneTitle), this);
    m_done->setObjectName(QStringLiteral("done"));
    connect(m_done, &QAbstractButton::clicked, this, [this] { close(); });
    m_buttonRow->addWidget(m_done);
    m_buttonRow->addStretch(1);
    stack->addLayout(m_buttonRow);

    // Access may have been changed in the system settings while another application was in front,
    // so coming back asks for fresh advice. With the sheet as context object, the connection ends
    // when the sheet is destroyed.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) applicationBecameActive();
    });
    DesignContext::repaintOnChange(this);
    // Needs m_explanation and m_buttonRow, so it can only run once the layout is built.
    present();
}

ScanLimitationsSheet::~ScanLimitationsSheet() = default;

QWidget* ScanLimitationsSheet::heading() const { return m_title; }

ScanLimitationsSheet* ScanLimitationsSheet::present(SheetHost& host, std::shared_ptr<TessikModel> model,
                                                    std::shared_ptr<MainExecutor> executor,
                                                    AccessAdviceRefresher::Resolver resolver,
                                                    std::function<void()> closed) {
    // Wraps the model in an adapter, so both entry points share the code below.
    return present(host, std::make_shared<CleanStatusModelAdapter>(std::move(model)), std::move(executor),
                   std::move(resolver), std::move(closed));
}

ScanLimitationsSheet* ScanLimitationsSheet::present(SheetHost& host, std::shared_ptr<CleanStatusPort> status,
                                                    std::shared_ptr<MainExecutor> executor,
                                                    AccessAdviceRefresher::Resolver resolver,
                                                    std::function<void()> closed) {
    // Taken before the call below because status is moved there, and the order in which arguments
    // are evaluated is not fixed; reading it inside that call could use an emptied pointer.
    const ScanSnapshot& snapshot = status->snapshot();
    auto* sheet = new ScanLimitationsSheet(std::move(status), std::move(executor), snapshot, std::move(resolver));
    // The sheet is deleted when it goes; `closed` is told however that happens.
    if (closed) QObject::connect(sheet, &QObject::destroyed, &host, [closed] { closed(); });
    SheetHost::Sheet entry;
    entry.content = sheet;
    // Already accurate, since the constructor has filled in the explanation and the buttons.
    entry.size = sheet->preferredSize();
    entry.priority = SheetHost::Priority::page;
    entry.heading = sheet->heading();
    entry.escapeDismisses = [] { return true; };
    const int id = host.present(std::move(entry));
    // The host assigns the id, so both callbacks can only be set after it has taken the sheet.
    // QPointer turns null when the host is destroyed, which makes a late call do nothing.
    sheet->setDismiss([host = QPointer<SheetHost>(&host), id] {
        if (host) host->dismiss(id);
    });
    sheet->setResize([host = QPointer<SheetHost>(&host), id](QSize size) {
        if (host) host->resizeSheet(id, size);
    });
    return sheet;
}

void ScanLimitationsSheet::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget can be shown more than once; only the first show asks for advice from here.
    if (m_shown) return;
    m_shown = true;
    m_refresher.refresh(m_snapshot);
}

void ScanLimitationsSheet::applicationBecameActive() {
    // Before the first show there is nothing to refresh, as showEvent() will make the first
    // request itself.
    if (m_shown) m_refresher.refresh(m_snapshot);
}

// Recomputes the presentation from the snapshot and the latest advice, then replaces all action
// buttons instead of matching old ones to new ones. Safe to call repeatedly, as nothing else in
// the sheet is rebuilt.
void ScanLimitationsSheet::present() {
    m_presentation = presentScanLimitations(m_snapshot, m_advice, m_status->canOpenFullDiskAccessSettings());
    m_explanation->setText(toQt(m_presentation.explanation));
    // Deletion is put off to the event loop, so a button that is still handling its click is not
    // destroyed under it.
    for (TessikButton* b : m_buttons) b->deleteLater();
    // The old buttons live on until the event loop deletes them; hiding them takes them out of the
    // layout at once, so they never stand beside the new ones.
    for (TessikButton* b : m_buttons) b->hide();
    m_buttons.clear();
    for (const ScanLimitationsPresentation::Button& b : m_presentation.buttons) {
        TessikButton* button = b.primary ? tessikPrimaryAction(toQt(b.title), this) : tessikSecondaryAction(toQt(b.title), this);
        if (b.tooltip) button->setToolTip(plainToolTip(toQt(*b.tooltip)));
        // Action and closing flag are captured by value because b refers into m_presentation,
        // which the next present() replaces.
        connect(button, &QAbstractButton::clicked, this, [this, action = b.action, closes = b.closesSheet] {
            act(action, closes);
        });
        m_buttonRow->addWidget(button);
        m_buttons.push_back(button);
    }
    // New text or buttons can change the height, so the host is told. During construction no
    // callback is set yet and the size is left to the static present().
    if (m_resize) m_resize(preferredSize());
}

QSize ScanLimitationsSheet::preferredSize() const {
    // A layout's size hint leaves out what its wrapping texts need at this width.
    return {kWidth, hasHeightForWidth() ? heightForWidth(kWidth) : sizeHint().height()};
}

void ScanLimitationsSheet::act(ScanLimitationsPresentation::Action action, bool closes) {
    // Closing may delete this sheet: keep what the action needs first.
    const std::shared_ptr<CleanStatusPort> status = m_status;
    if (closes) close();
    // From here on only the local status and the arguments are used; touching a member after
    // close() could reach into a deleted sheet.
    switch (action) {
        case ScanLimitationsPresentation::Action::scanAgain: status->scanAgain(); return;
        case ScanLimitationsPresentation::Action::openFullDiskAccess: status->openFullDiskAccessSettings(); return;
        case ScanLimitationsPresentation::Action::reopen: status->relaunchApp(); return;
    }
}

// Hides QWidget::close(), which is not virtual: a call through a QWidget pointer would bypass the
// host. Without a dismiss callback it does nothing.
void ScanLimitationsSheet::close() {
    if (m_dismiss) m_dismiss();
}

}  // namespace dravik
