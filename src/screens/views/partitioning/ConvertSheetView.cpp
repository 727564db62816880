/*
 * Draws the convert sheet and passes what the person does on to the controller. Choosing a target,
 * typing a name or a change reported by the controller leads to render(), which asks the
 * controller for a new presentation and updates the widgets, rebuilding the lists whose content
 * changed. Each render() ends by measuring the content and asking the slot for a new size if the
 * height moved. Return and escape are judged by the presentation last drawn, so they agree with
 * the buttons on show.
 */
#include "screens/views/partitioning/ConvertSheetView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPointer>
#include <QStringListModel>
#include <QToolButton>
#include <QVBoxLayout>

#include "design/TXType.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/QtText.h"
#include "design/views/SymbolGlyph.h"
#include "screens/views/partitioning/PartitionSheetPiecesView.h"
#include "screens/views/partitioning/PartitioningViewSupport.h"

namespace dravik::views {

namespace {

// Gives the widget a column without margins. The layout becomes the widget's own, which is how
// render() later reaches it through layout().
QVBoxLayout* convertColumn(QWidget* widget, int spacing) {
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// A symbol and a wrapping text on one row.
QWidget* convertSymbolLine(QWidget* parent, const std::string& symbol, QColor color, const std::string& text,
                           const FontSpec& font, TXColor textColor) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* glyph = new SymbolGlyph(toQt(symbol), 15, color, row);
    line->addWidget(glyph, 0, Qt::AlignTop);
    auto* label = new DesignLabel(toQt(text), font, textColor, row);
    label->setWordWrap(true);
    line->addWidget(label, 1);
    return row;
}

// The check area's rounded fill, in the colours of the appearance drawn.
class ConvertCheckBackground : public QWidget {
public:
    // The colour is looked up at each paint, so a repaint is enough to follow a change of
    // appearance.
    explicit ConvertCheckBackground(QWidget* parent) : QWidget(parent) { DesignContext::repaintOnChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(partitionAlpha(DesignContext::shared().color(TXColor::surfaceMuted), 0.6));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

}  // namespace

// The order matters. The slot is stored first because the controller's close callback copies from
// it, the controller comes before the name field that starts from its state, and render() comes
// last because it touches the widgets created above it.
ConvertSheetView::ConvertSheetView(std::shared_ptr<PartitioningModel> model, DiskSegment segment,
                                   PartitionSheetFactory::Slot slot, QWidget* parent)
    : QWidget(parent), m_slot(std::move(slot)) {
    setObjectName(QStringLiteral("convertSheet"));
    QPointer<ConvertSheetView> self(this);
    m_controller = std::make_unique<ConvertSheetController>(
        std::move(model), std::move(segment),
        [close = m_slot.close] {
            if (close) close();
        },
        [self] {
            if (self) self->render();
        });

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(kInset, kInset, kInset, kInset);
    m_column->setSpacing(18);
    m_title = new SheetTitleView(this);
    m_column->addWidget(m_title);
    m_targetBox = new QWidget(this);
    convertColumn(m_targetBox, 4);
    m_column->addWidget(m_targetBox);
    m_stepBox = new QWidget(this);
    convertColumn(m_stepBox, 10);
    m_column->addWidget(m_stepBox);

    m_checkArea = new ConvertCheckBackground(this);
    m_checkArea->setObjectName(QStringLiteral("convertCheckArea"));
    auto* area = convertColumn(m_checkArea, 8);
    area->setContentsMargins(12, 12, 12, 12);
    m_checkLines = new QWidget(m_checkArea);
    convertColumn(m_checkLines, 8);
    area->addWidget(m_checkLines);
    m_namesToggle = new QToolButton(m_checkArea);
    m_namesToggle->setObjectName(QStringLiteral("windowsNamesToggle"));
    m_namesToggle->setCheckable(true);
    m_namesToggle->setAutoRaise(true);
    m_namesToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_namesToggle->setFont(DesignFonts::font(TXType::secondary));
    area->addWidget(m_namesToggle);
    m_names = new QStringListModel(this);
    m_namesList = new QListView(m_checkArea);
    m_namesList->setObjectName(QStringLiteral("windowsNames"));
    m_namesList->setModel(m_names);
    m_namesList->setUniformItemSizes(true);
    m_namesList->setFont(DesignFonts::font(TXType::metadata));
    m_namesList->setMaximumHeight(kNamesHeight);
    m_namesList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_namesList->setVisible(false);
    area->addWidget(m_namesList);
    // Opening or closing the list changes the content's height without a render(), so the sheet
    // has to be measured here too.
    connect(m_namesToggle, &QToolButton::toggled, this, [this](bool open) {
        m_namesList->setVisible(open);
        followHeight();
    });
    m_column->addWidget(m_checkArea);

    m_nameBlock = new QWidget(this);
    auto* nameColumn = convertColumn(m_nameBlock, 6);
    nameColumn->addWidget(new DesignLabel(QStringLiteral("Name after converting"),
                                          TXType::secondary.withWeight(FontWeight::medium), TXColor::text, m_nameBlock));
    m_name = new NameFieldView(toQt(m_controller->state().name),
                               [this](const std::string& typed) {
                                   // The controller owns the name. Drawing again right away
                                   // updates the name's problem text and whether the action can
                                   // start.
                                   m_controller->setName(typed);
                                   render();
                               },
                               m_nameBlock);
    nameColumn->addWidget(m_name);
    m_column->addWidget(m_nameBlock);

    m_notes = new SheetNotesView(this);
    m_column->addWidget(m_notes);
    m_buttons = new SheetButtonsView([this] { m_controller->cancel(); }, [this] { m_controller->convert(); }, this);
    m_column->addWidget(m_buttons);
    render();
    m_height = preferredHeight();
}

// m_shown holds the previous presentation until the end, and the comparisons below depend on that.
// The first pass builds everything regardless, since m_shown is still empty then.
void ConvertSheetView::render() {
    const ConvertSheetPresentation p = m_controller->present();
    const bool first = !m_rendered;
    m_rendered = true;
    m_title->setPresentation(presentSheetTitle(p.title, p.message, false));

    // Target rows are rebuilt only when their number changes. Otherwise the same widgets get new
    // values, so a click or keyboard focus isn't lost to a redraw.
    if (first || p.targets.size() != m_shown.targets.size()) {
        partitionClearLayout(m_targetBox->layout());
        m_targets.clear();
        for (std::size_t i = 0; i < p.targets.size(); ++i) {
            auto* row = new FormatPickerRow(m_targetBox);
            connect(row, &QAbstractButton::clicked, this, [this, row] {
                // The format is read from the row at the time of the click, because a kept row may
                // have been given another target since it was connected.
                m_controller->choose(row->row().format);
                // Choosing a target may change the name in the controller. The field is set only
                // when it differs, as setText() moves the cursor to the end and clears the undo
                // history.
                if (m_name->field()->text().toStdString() != m_controller->state().name)
                    m_name->field()->setText(toQt(m_controller->state().name));
                render();
            });
            m_targetBox->layout()->addWidget(row);
            m_targets.push_back(row);
        }
    }
    for (std::size_t i = 0; i < p.targets.size(); ++i) {
        m_targets[i]->setRow(p.targets[i].row);
        m_targets[i]->setEnabled(p.targets[i].isEnabled);
        m_targets[i]->setOpacity(p.targets[i].opacity);
    }

    if (first || p.steps != m_shown.steps) {
        partitionClearLayout(m_stepBox->layout());
        for (const auto& step : p.steps)
            m_stepBox->layout()->addWidget(convertSymbolLine(m_stepBox, step.symbol, DesignContext::shared().color(TXColor::text),
                                                             step.text, TXType::body, TXColor::text));
    }

    // When the area goes away its old lines stay in place, hidden. When it comes back it is
    // rebuilt even if its content is the same, because m_shown.checkArea is empty by then.
    if (p.checkArea && (first || !m_shown.checkArea || *p.checkArea != *m_shown.checkArea)) renderChecks(*p.checkArea);
    m_checkArea->setVisible(p.checkArea.has_value());
    m_nameBlock->setVisible(p.showsName);
    m_name->setPresentation(presentNameField(m_controller->state().name, p.nameProblem));
    m_notes->setPresentation({p.notes, TXColor::secondary});
    m_buttons->setPresentation(presentSheetButtons(p.actionTitle, false, p.canStart));
    m_shown = p;
    // Must follow the updates above, since it measures the finished content.
    followHeight();
}

void ConvertSheetView::renderChecks(const ConvertSheetPresentation::CheckArea& area) {
    partitionClearLayout(m_checkLines->layout());
    for (const auto& line : area.lines) {
        // An empty symbol marks a line that is still in progress: it gets a spinner instead of a
        // glyph. The helper hands back its label through text, which is then filled in.
        if (line.symbol.empty()) {
            DesignLabel* text = nullptr;
            m_checkLines->layout()->addWidget(partitionSpinnerRow(m_checkLines, text));
            text->setText(toQt(line.text));
            continue;
        }
        m_checkLines->layout()->addWidget(convertSymbolLine(m_checkLines, line.symbol,
                                                            partitionQColor(line.symbolColor), line.text,
                                                            TXType::secondary, TXColor::text));
    }
    m_namesToggle->setVisible(area.namesLabel.has_value());
    if (area.namesLabel) m_namesToggle->setText(toQt(*area.namesLabel));
    QStringList names;
    names.reserve(static_cast<qsizetype>(area.windowsNames.size()));
    for (const std::string& name : area.windowsNames) names.push_back(toQt(name));
    m_names->setStringList(names);
    // Without a label the toggle is hidden, so an open list could no longer be closed by hand.
    // Unchecking it hides the list through the toggled handler. While a label remains, the list
    // stays open or closed as the person left it.
    if (!area.namesLabel) m_namesToggle->setChecked(false);
}

// The labels wrap, so the height depends on the width: with 28 of inset on each side, 520 leaves
// 464 for the content. Activating the layout first makes it take in changes that are still
// pending.
int ConvertSheetView::preferredHeight() const {
    QLayout* column = layout();
    column->activate();
    return column->hasHeightForWidth() ? column->totalHeightForWidth(kWidth) : column->totalSizeHint().height();
}

void ConvertSheetView::followHeight() {
    const int height = preferredHeight();
    // An unchanged height stops here, so most redraws don't touch the sheet's size. The new height
    // is stored before the slot is called, so a nested call that measures the same height ends
    // here as well.
    if (height == m_height) return;
    m_height = height;
    if (m_slot.resize) m_slot.resize(QSize(kWidth, height));
}

QWidget* ConvertSheetView::heading() const { return m_title->heading(); }

void ConvertSheetView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the widget appears again, but the controller is told just
    // once.
    if (m_shownOnce) return;
    m_shownOnce = true;
    m_controller->shown();
}

void ConvertSheetView::keyPressEvent(QKeyEvent* event) {
    const SheetKey key = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ? SheetKey::returnKey
                         : event->key() == Qt::Key_Escape                                 ? SheetKey::escape
                                                                                         : SheetKey::other;
    // Uses the same button arguments as render(), taken from m_shown, so the keyboard is judged by
    // the state the person sees. A key with no action goes to the base class and is not accepted
    // here.
    switch (sheetKeyAction(key, presentSheetButtons(m_shown.actionTitle, false, m_shown.canStart))) {
        case SheetKeyAction::cancel: m_controller->cancel(); break;
        case SheetKeyAction::action: m_controller->convert(); break;
        case SheetKeyAction::nothing: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace dravik::views
