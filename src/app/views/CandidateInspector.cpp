/*
 * Shows one scan candidate as a sheet with a header, a scrolling middle and an action bar, and
 * sends the chosen action to the port. The constructor builds the widgets once, mostly empty, and
 * refresh() fills them from a newly computed presentation, which the buttons then read when
 * clicked. A resize fits the title and the action bar again, since both depend on the width. An
 * action the port reports as done closes the sheet through the dismiss callback.
 */
#include "app/views/CandidateInspector.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

#include "app/ShellPorts.h"
#include "app/views/SheetHeading.h"
#include "core/LinuxWords.h"
#include "design/TextFit.h"
#include "design/views/AccessibleMaterialBackground.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/QtText.h"
#include "design/views/RecoveryBadge.h"
#include "design/views/SafetyBadge.h"
#include "design/views/SheetCloseButton.h"
#include "design/views/SymbolTile.h"
#include "design/views/TessikButton.h"
#include "platform/Clock.h"

namespace dravik {
namespace {

constexpr FontSpec kHeadline{15, FontWeight::semibold};
constexpr FontSpec kSubheadline{14, FontWeight::regular};
constexpr FontSpec kCaption{12, FontWeight::regular};
constexpr FontSpec kTitle2{22, FontWeight::semibold};
constexpr FontSpec kTitle3{18, FontWeight::semibold};
constexpr int kTitleWidth = 440;
constexpr int kActionPadding = 20;

// The text cut to `lines` lines of `width`, the last one ending in an ellipsis.
QString limitLines(const QString& text, const QFont& font, int width, int lines) {
    // This first pass only finds out whether the text needs more than the allowed lines; a text
    // that fits is returned unchanged.
    QTextLayout layout(text, font);
    layout.beginLayout();
    for (int shown = 0; shown < lines; ++shown) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
    }
    // One more line is asked for after the allowed ones: if it is valid, text is left over. When
    // the loop stopped early there is none. It has to happen before endLayout().
    const bool more = layout.createLine().isValid();
    layout.endLayout();
    if (!more) return text;
    QTextLayout head(text, font);
    head.beginLayout();
    QString result;
    for (int i = 0; i < lines; ++i) {
        // No validity check is needed here: the first pass, with the same font and width, found
        // more than this many lines.
        QTextLine line = head.createLine();
        line.setLineWidth(width);
        const QString part = text.mid(line.textStart(), line.textLength());
        if (i + 1 < lines)
            result += part;
        else
            result += QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
    }
    head.endLayout();
    return result;
}

// A line one pixel high that looks its colour up on each paint, so a repaint is enough to follow a
// change in the design context.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        DesignContext::repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), DesignContext::shared().color(TXColor::line));
    }
};

class LocationPanel : public QWidget {
public:
    explicit LocationPanel(QWidget* parent) : QWidget(parent) { DesignContext::repaintOnChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Without a pen the rounded shape is only filled and gets no outline.
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignContext::shared().color(TXColor::surfaceMuted));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
};

}  // namespace

// Labels start empty and get their texts from the refresh() at the end, so building and updating
// share one path. The candidate is already needed here for the two badges.
CandidateInspector::CandidateInspector(ScanCandidate candidate, std::shared_ptr<InspectorPort> port,
                                       std::shared_ptr<Clock> clock, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent),
      m_candidate(std::move(candidate)),
      m_port(std::move(port)),
      m_clock(std::move(clock)),
      m_dismiss(std::move(dismiss)) {
    setObjectName("candidateInspector");
    setFixedSize(kWidth, kHeight);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(24, 24, 24, 24);
    header->setSpacing(14);
    SymbolTile::Style tile;
    tile.side = 44;
    tile.cornerRadius = 12;
    tile.symbolSize = 20;
    tile.tint = TXColor::accentDeep;
    tile.fill = TXColor::accentSoft;
    m_symbol = new SymbolTile({}, tile, this);
    header->addWidget(m_symbol, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    m_caption = new DesignLabel({}, kCaption, TXColor::secondary, this);
    m_caption->setObjectName("inspectorCaption");
    m_caption->setLines(DesignLabel::Lines::single);
    names->addWidget(m_caption);
    m_heading = new SheetHeading({}, kTitle2, TXColor::text, this);
    m_heading->setObjectName("inspectorTitle");
    m_heading->setMaximumTextWidth(kTitleWidth);
    names->addWidget(m_heading);
    header->addLayout(names, 1);
    header->addWidget(new SheetCloseButton(toQt(InspectorPresentation::kCloseLabel), [this] { m_dismiss(); }, this), 0,
                      Qt::AlignTop);
    stack->addLayout(header);
    stack->addWidget(new Divider(this));

    // The scrolling middle.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The content cannot be scrolled sideways, so whatever goes into the middle has to fit the
    // width; the location wraps for that reason.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent: the scroll area takes ownership in setWidget() below.
    auto* middle = new QWidget;
    middle->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(middle);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    auto* badges = new QHBoxLayout;
    badges->setSpacing(8);
    m_safety = new SafetyBadge(m_candidate.safety, middle);
    m_recovery = new RecoveryBadge(m_candidate.recovery, middle);
    m_size = new DesignLabel({}, kTitle3.withMonospacedDigits(), TXColor::text, middle);
    m_size->setObjectName("inspectorSize");

    badges->addWidget(m_safety);
    badges->addWidget(m_recovery);
    badges->addStretch(1);
    badges->addWidget(m_size);
    column->addLayout(badges);

    for (const char* title : {"Why Dravik found it", "What changes"}) {
        auto* section = new QVBoxLayout;
        section->setSpacing(6);
        section->addWidget(new DesignLabel(title, kHeadline, TXColor::text, middle));
        auto* text = new DesignLabel({}, TXType::body, TXColor::secondary, middle);
        // The order of these labels must match the order of the presentation's sections, because
        // refresh() pairs them by index.
        m_sectionTexts.push_back(text);
        section->addWidget(text);
        column->addLayout(section);
    }

    m_evidenceBlock = new QWidget(middle);
    m_evidenceBlock->setObjectName("inspectorEvidence");
    auto* evidence = new QVBoxLayout(m_evidenceBlock);
    evidence->setContentsMargins(0, 0, 0, 0);
    evidence->setSpacing(8);
    evidence->addWidget(new DesignLabel("Evidence", kHeadline, TXColor::text, m_evidenceBlock));
    // The rows have a layout of their own, so fillEvidence() can empty it without touching the
    // "Evidence" heading.
    m_evidenceRows = new QVBoxLayout;
    m_evidenceRows->setSpacing(0);
    evidence->addLayout(m_evidenceRows);
    column->addWidget(m_evidenceBlock);

    auto* location = new QVBoxLayout;
    location->setSpacing(6);
    location->addWidget(new DesignLabel("Exact location", kHeadline, TXColor::text, middle));
    auto* panel = new LocationPanel(middle);
    auto* panelLayout = new QVBoxLayout(panel);
    panelLayout->setContentsMargins(10, 10, 10, 10);
    m_location = new DesignLabel({}, FontSpec{12, FontWeight::regular, true}, TXColor::text, panel);
    m_location->setObjectName("inspectorLocation");
    m_location->setFont(QFont("DejaVu Sans Mono", 11));
    // The location can be selected, and so copied, by mouse or keyboard.
    m_location->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_location->setWordWrap(true);
    panelLayout->addWidget(m_location);
    location->addWidget(panel);
    column->addLayout(location);
    column->addStretch(1);
    // The widget is handed over after its layout is in place, as QScrollArea requires for it to
    // show.
    scroll->setWidget(middle);
    // The scroll area alone takes the spare height, which keeps the action bar at the bottom edge.
    stack->addWidget(scroll, 1);
    stack->addWidget(new Divider(this));

    // The action bar.
    m_actionBar = new AccessibleMaterialBackground(Material::ultraThin, this);
    m_actionBar->setObjectName("inspectorActions");
    m_secondaryRow = new QWidget(m_actionBar);
    auto* secondary = new QHBoxLayout(m_secondaryRow);
    secondary->setContentsMargins(0, 0, 0, 0);
    secondary->setSpacing(8);
    m_keep = tessikSecondaryAction("Keep this", m_secondaryRow);
    m_finder = tessikSecondaryAction(QString::fromUtf8(LinuxWords::showInFileManager.data(), LinuxWords::showInFileManager.size()), m_secondaryRow);
    secondary->addWidget(m_keep);
    secondary->addWidget(m_finder);
    m_primaryRow = new QWidget(m_actionBar);
    auto* primary = new QHBoxLayout(m_primaryRow);
    primary->setContentsMargins(0, 0, 0, 0);
    primary->setSpacing(8);
    m_plain = tessikSecondaryAction({}, m_primaryRow);
    m_prominent = tessikPrimaryAction({}, m_primaryRow);
    primary->addWidget(m_plain);
    primary->addWidget(m_prominent);
    stack->addWidget(m_actionBar);

    connect(m_keep, &QAbstractButton::clicked, this, [this] { perform(InspectorAction::keep); });
    connect(m_finder, &QAbstractButton::clicked, this, [this] { perform(InspectorAction::showInFinder); });
    // The plain and prominent buttons read their action at the click, so after a refresh() they do
    // what their new title says. The plain one exists only in some presentations, hence the test.
    connect(m_plain, &QAbstractButton::clicked, this, [this] {
        if (m_presentation.plain) perform(m_presentation.plain->action);
    });
    connect(m_prominent, &QAbstractButton::clicked, this, [this] { perform(m_presentation.prominent.action); });

    // The id is compared with itself in this call, so building the sheet does not move the focus
    // to the heading.
    refresh(m_candidate);
}

void CandidateInspector::refresh(const ScanCandidate& candidate) {
    // Compared before the member is overwritten; afterwards the two ids would always be equal.
    const bool another = candidate.id != m_candidate.id;
    m_candidate = candidate;
    // The inputs are read from the port with the current time on every refresh, so the
    // presentation follows the model even when the candidate is the same.
    m_presentation = presentInspector(m_candidate, m_port->inspectorInputs(m_candidate, m_clock->now()));
    const InspectorPresentation& p = m_presentation;
    m_symbol->setSymbol(toQt(p.symbol));
    m_caption->setText(toQt(p.caption));
    applyTitle();
    // The visible title may be cut to two lines; assistive technologies get the whole one.
    m_heading->setAccessibleName(toQt(p.title));
    m_safety->setLevel(p.safety);
    m_recovery->setMethod(p.recovery);
    m_size->setText(toQt(p.size));
    // The shorter of the two lists ends the loop, so a differing number of sections leaves some
    // labels as they were.
    for (std::size_t i = 0; i < m_sectionTexts.size() && i < p.sections.size(); ++i)
        m_sectionTexts[i]->setText(toQt(p.sections[i].text));
    fillEvidence();
    m_location->setText(toQt(p.location));

    // The secondary actions are taken by position: first keeping the item, then showing it in the
    // file manager.
    m_keep->setEnabled(p.secondary[0].enabled);
    m_finder->setEnabled(p.secondary[1].enabled);
    m_plain->setVisible(p.plain.has_value());
    if (p.plain) m_plain->setTitle(toQt(p.plain->title));
    m_prominent->setTitle(toQt(p.prominent.title));
    m_prominent->setSymbol(toQt(p.prominent.symbol));
    // Runs after the titles and the plain button's visibility are set, since the rows' size hints
    // depend on them.
    arrangeActions();
    // The focus goes to the heading only for a different candidate; a refresh of the same one
    // leaves the user's focus where it is.
    if (another) m_heading->setFocus(Qt::OtherFocusReason);
}

void CandidateInspector::applyTitle() {
    // The header row's room for the name: the sheet less its padding, the
    // symbol, the close button and their spacing.
    const int room = std::clamp((width() > 0 ? width() : kWidth) - 2 * 24 - 44 - 26 - 2 * 14, 80, kTitleWidth);
    // At a width of 600 the room is 600 - 48 - 44 - 26 - 28 = 454, held to 440; at 560 it is 414.
    // The lower bound of 80 keeps it positive on a very narrow sheet.
    m_heading->setMaximumTextWidth(room);
    // The text is cut with the same font and room the heading has, so its lines break where they
    // were measured.
    m_heading->setText(limitLines(toQt(m_presentation.title), DesignFonts::font(kTitle2), room, 2));
}

void CandidateInspector::fillEvidence() {
    // takeAt() only detaches an item, so the row widget and its layout item are both deleted here.
    // The widget takes its labels along. On an empty layout takeAt() returns null and the loop
    // ends.
    while (QLayoutItem* item = m_evidenceRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const CandidateEvidence& row : m_presentation.evidence) {
        auto* line = new QWidget(m_evidenceBlock);
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 5, 0, 5);
        layout->addWidget(new DesignLabel(toQt(row.label), kSubheadline, TXColor::secondary, line));
        layout->addStretch(1);
        auto* value = new DesignLabel(toQt(row.value), kSubheadline.withWeight(FontWeight::medium), TXColor::text, line);
        value->setObjectName("evidenceValue");
        layout->addWidget(value);
        m_evidenceRows->addWidget(line);
    }
    // Without evidence the whole block goes, heading included.
    m_evidenceBlock->setVisible(!m_presentation.evidence.empty());
}

// Searches in the order of the list and returns the first match, or null. isHidden() is true only
// for a button hidden itself, so the search also works before the sheet is on screen.
TessikButton* CandidateInspector::button(const QString& title) const {
    for (TessikButton* b : {m_keep, m_finder, m_plain, m_prominent})
        if (b->title() == title && !b->isHidden()) return b;
    return nullptr;
}

void CandidateInspector::arrangeActions() {
    const int available = width() > 0 ? width() - 2 * kActionPadding : kWidth - 2 * kActionPadding;
    const double secondaryWidth = m_secondaryRow->sizeHint().width();
    const double primaryWidth = m_primaryRow->sizeHint().width();
    // The first width is for both rows side by side, the second for one above the other. Rows of
    // 220 and 260 need 220 + 8 + 260 = 488 or 260; the 8 is the spacing set for the row layout
    // below. Index 1 from firstFit() selects stacking.
    const std::array<double, 2> widths{secondaryWidth + 8 + primaryWidth, std::max(secondaryWidth, primaryWidth)};
    const bool stacked = firstFit(widths, available) == 1;
    // An existing layout is kept when the arrangement has not changed, so repeated resizes do not
    // rebuild it. The first call gets past this because there is no layout yet.
    if (m_actionLayout && stacked == m_stacked) return;
    m_stacked = stacked;
    // A widget holds one layout at a time, so the old one must go before the new one is installed
    // on the bar. Deleting a layout leaves the two row widgets alive, and they are added again.
    delete m_actionLayout;
    if (stacked) {
        auto* column = new QVBoxLayout(m_actionBar);
        column->setSpacing(10);
        column->addWidget(m_secondaryRow, 0, Qt::AlignRight);
        column->addWidget(m_primaryRow, 0, Qt::AlignRight);
        m_actionLayout = column;
    } else {
        auto* row = new QHBoxLayout(m_actionBar);
        row->setSpacing(8);
        row->addWidget(m_secondaryRow);
        row->addStretch(1);
        row->addWidget(m_primaryRow);
        m_actionLayout = row;
    }
    // Set for either arrangement, since each new layout starts with the style's default margins.
    m_actionLayout->setContentsMargins(kActionPadding, kActionPadding, kActionPadding, kActionPadding);
}

void CandidateInspector::perform(InspectorAction action) {
    // When the port returns false the sheet stays open with the same candidate.
    if (m_port->performInspectorAction(action, m_candidate)) m_dismiss();
}

void CandidateInspector::keyPressEvent(QKeyEvent* event) {
    // Return is the prominent button's.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // click() does nothing on a disabled button, so Return cannot trigger an action the mouse
        // could not. The key counts as handled either way and is not passed on.
        m_prominent->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CandidateInspector::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The title's cut and the choice of row or column were both computed from the old width.
    applyTitle();
    arrangeActions();
}

}  // namespace dravik
