/*
 * Shows the disks that a removal plan would move to the trash and asks for confirmation. The
 * constructor turns the plan into a presentation and builds the header, one row per disk and the
 * footer from it once. Afterwards only the confirm button changes, through setStatusShows(). The
 * sheet removes nothing and does not close itself: it calls the confirm and dismiss callbacks its
 * owner has set, and does nothing where one is not set.
 */
#include "containers/views/LeftoverDiskReview.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "containers/views/SheetButtons.h"
#include "design/views/AtmosphericCanvas.h"
#include "design/views/DesignAccessibility.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignPainting.h"
#include "design/views/DesignToolTip.h"
#include "design/views/Divider.h"
#include "design/views/QtText.h"
#include "design/views/SheetCloseButton.h"
#include "design/views/SymbolGlyph.h"
#include "design/views/SymbolIcon.h"
#include "design/views/TessikButton.h"

namespace dravik {

namespace {

using Presentation = LeftoverDiskReviewPresentation;
// Shared by header, body and footer, so their edges line up.
constexpr int kPadding = 24;

// Groups title and subtitle into one element that assistive tools announce as a heading. The
// constructor below gives it its name and description.
class LeftoverHeading : public QWidget, public AccessibleElement {
public:
    using QWidget::QWidget;
    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }
};

// The trash symbol on its soft tile.
class TrashTile : public QWidget {
public:
    // Colours are looked up at each paint, so a repaint is all the tile needs when the design
    // context changes.
    explicit TrashTile(QWidget* parent) : QWidget(parent) {
        setFixedSize(44, 44);
        DesignContext::repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const DesignContext& context = DesignContext::shared();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(DesignPainting::roundedRect(rect(), 12), context.color(TXColor::reviewSoft));
        SymbolIcon::paint(p, rect(), Presentation::kIcon, 20, context.color(TXColor::review));
    }
};

// One disk: symbol, name over folder, and size, on a muted rounded panel.
class DiskRow : public QWidget {
public:
    DiskRow(const Presentation::Row& row, QWidget* parent) : QWidget(parent) {
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(10, 10, 10, 10);
        line->setSpacing(10);
        line->addWidget(new SymbolGlyph(QString::fromLatin1(Presentation::kDiskSymbol), 14, TXColor::secondary, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* name = new DesignLabel(toQt(row.fileName), TXType::secondary.withWeight(FontWeight::medium), TXColor::text,
                                     this);
        name->setLines(DesignLabel::Lines::single);
        texts->addWidget(name);
        auto* folder = new DesignLabel(toQt(row.folder), TXType::metadata, TXColor::secondary, this);
        // A long folder is cut to one line, so the tooltip carries the whole text. It goes through
        // plainToolTip() because Qt would otherwise show text that looks like markup as rich text.
        folder->setLines(DesignLabel::Lines::singleMiddle);
        folder->setToolTip(plainToolTip(toQt(row.folder)));
        folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(folder);
        // The texts take all spare width, while the size label's fixed policy keeps it at its own
        // width, so a long name cannot squeeze the number.
        line->addLayout(texts, 1);
        line->addSpacing(2);
        auto* size = new DesignLabel(toQt(row.size), TXType::secondary.withWeight(FontWeight::medium).withMonospacedDigits(),
                                     TXColor::text, this);
        size->setLines(DesignLabel::Lines::single);
        size->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        line->addWidget(size);
        // Joins the row into one phrase, for instance "old.img, ~/VMs, 12 GB".
        setAccessibleName(toQt(row.fileName + ", " + row.folder + ", " + row.size));
        DesignContext::repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = DesignContext::shared().color(TXColor::surfaceMuted);
        // Halves whatever opacity the theme colour already has: 1.0 becomes 0.5, and 0.6 becomes
        // 0.3.
        fill.setAlphaF(fill.alphaF() * 0.5f);
        p.fillPath(DesignPainting::roundedRect(rect(), 9), fill);
    }
};

}  // namespace

// Plan and home are moved into members, so everything below reads the members and not the emptied
// parameters. They are kept because setStatusShows() builds the presentation from them again.
LeftoverDiskReview::LeftoverDiskReview(LeftoverDiskRemoval plan, std::string home, bool statusShows, QWidget* parent)
    : QWidget(parent), m_plan(std::move(plan)), m_home(std::move(home)) {
    setObjectName(QStringLiteral("leftoverDiskReview"));
    setFixedWidth(static_cast<int>(Presentation::kWidth));
    m_presentation = Presentation::make(m_plan, m_home, statusShows);
    const Presentation& p = m_presentation;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    header->setSpacing(14);
    header->addWidget(new TrashTile(this), 0, Qt::AlignTop);
    m_heading = new LeftoverHeading(this);
    m_heading->setAccessibleName(toQt(p.title));
    m_heading->setAccessibleDescription(toQt(p.subtitle));
    auto* titles = new QVBoxLayout(m_heading);
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(3);
    titles->addWidget(new DesignLabel(toQt(p.title), TXType::title3.withWeight(FontWeight::semibold), TXColor::text,
                                      m_heading));
    titles->addWidget(new DesignLabel(toQt(p.subtitle), TXType::secondary, TXColor::secondary, m_heading));
    header->addWidget(m_heading, 1, Qt::AlignTop);
    m_close = new SheetCloseButton(toQt(Presentation::kCloseLabel), [this] { dismiss(); }, this);
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(new Divider(this));

    auto* body = new QVBoxLayout;
    body->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    body->setSpacing(10);
    // Rows are made only here; a different set of disks needs a new sheet.
    for (const auto& row : p.rows) body->addWidget(new DiskRow(row, this));
    body->addWidget(new DesignLabel(toQt(p.paragraph), TXType::metadata, TXColor::secondary, this));
    column->addLayout(body);
    column->addWidget(new Divider(this));

    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    footer->setSpacing(14);
    const SheetButtons buttons = SheetButtons::add(footer, this, toQt(Presentation::kCancel));
    m_cancel = buttons.cancel;
    m_confirmButton = buttons.confirm;
    m_confirmButton->setObjectName(QStringLiteral("leftoverReviewConfirm"));
    buttons.setConfirm(toQt(p.confirmTitle), false, p.confirmEnabled);
    column->addLayout(footer);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] { dismiss(); });
    // Tests the current presentation, not the one from construction, as the status may have
    // changed since. Confirming leaves the sheet open; closing it is up to the owner.
    connect(m_confirmButton, &QAbstractButton::clicked, this, [this] {
        if (m_presentation.confirmEnabled && m_confirm) m_confirm();
    });
    DesignContext::repaintOnChange(this);
}

// Remakes the whole presentation but passes only the button's enabled state to the widgets. If
// another visible part came to depend on the flag, it would need its own update here.
void LeftoverDiskReview::setStatusShows(bool statusShows) {
    m_presentation = Presentation::make(m_plan, m_home, statusShows);
    m_confirmButton->setEnabled(m_presentation.confirmEnabled);
}

// The labels can wrap, so the height depends on the width. It is worked out for the fixed sheet
// width; the layout's plain hint could assume another width and give a wrong height. That hint is
// used only when nothing in the layout wraps.
QSize LeftoverDiskReview::sizeHint() const {
    const int width = static_cast<int>(Presentation::kWidth);
    return {width, layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->sizeHint().height()};
}

// The close button and Cancel both end here, so the owner hears of either in the same way.
void LeftoverDiskReview::dismiss() {
    if (m_dismiss) m_dismiss();
}

// Paints the canvas over the whole sheet, behind the child widgets, which Qt draws afterwards.
void LeftoverDiskReview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    AtmosphericCanvas::paint(painter, rect());
}

}  // namespace dravik
