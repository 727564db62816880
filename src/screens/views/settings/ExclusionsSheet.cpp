/*
 * Shows and edits the stored exclusions, one pane at a time. Data flows one way: present()
 * combines the port's preferences with the sheet's own m_state into m_presentation, buildPane()
 * makes the widgets of a pane, and presentPane() fills them. Edits of the stored exclusions go to
 * the port, whose change notice schedules a render, so handlers do not touch the lists themselves.
 * What the port does not know, such as the chosen pane, the typed draft and its feedback, lives in
 * m_state, and code that changes it has to call render() itself.
 */
#include "screens/views/settings/ExclusionsSheet.h"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "design/views/AlertPresenter.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignFonts.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignToolTip.h"
#include "design/views/Divider.h"
#include "design/views/FlowLayout.h"
#include "design/views/OpenPanel.h"
#include "design/views/QtText.h"
#include "design/views/SymbolGlyph.h"
#include "design/views/TXSegmentedControl.h"
#include "design/views/TessikButton.h"
#include "screens/settings/SettingsPort.h"
#include "screens/views/settings/SettingsHeading.h"
#include "screens/views/settings/SettingsSymbolButton.h"

namespace dravik {

namespace views {

// A remove button's symbol, plain (no circle behind it).
SettingsSymbolButton::Look removeLook(const char* symbol, double size) {
    // Copied as Latin-1, so the symbol name has to stay within that character set.
    SettingsSymbolButton::Look look;
    look.symbol = QString::fromLatin1(symbol);
    look.size = size;
    return look;
}

// A text of at most two lines, cut in its middle when it needs more, so a
// long path keeps its start and its end. The layout is kept per width.
class ExclusionMiddleElidedText : public QWidget {
    Q_OBJECT
public:
    ExclusionMiddleElidedText(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
        setFont(DesignFonts::font(FontSpec{13, FontWeight::regular}));
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // Without this flag a layout would not ask heightForWidth(), and a text that wraps would
        // get the height of one line.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        DesignContext::repaintOnChange(this);
    }
    void setText(const QString& text) {
        if (text == m_text) return;
        m_text = text;
        // Both caches depend on the text. If they stayed, layoutFor() would return the old text
        // for as long as the width did not change; -1 marks them as not computed.
        m_naturalWidth = -1;
        m_laidOut.width = -1;
        updateGeometry();
        update();
    }
    const QString& text() const { return m_text; }
    // What shows at the current width.
    QString shown() const { return layoutFor(width()).shown; }

    QSize sizeHint() const override {
        // The preferred width stops at 420, so a long path wraps or is cut instead of widening the
        // sheet.
        return {std::min(static_cast<int>(std::ceil(naturalWidth())), 420), QFontMetrics(font()).height()};
    }
    QSize minimumSizeHint() const override { return {40, QFontMetrics(font()).height()}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return layoutFor(width).lines * QFontMetrics(font()).height(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(DesignContext::shared().color(TXColor::text));
        p.setFont(font());
        // The line breaking below has to use the same font, wrap mode and width as linesAt(), or
        // the painted text could need more lines than the height that was reserved.
        const Laid& laid = layoutFor(width());
        QTextLayout layout(laid.shown, font());
        layout.setTextOption(wrapping());
        layout.beginLayout();
        double y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width());
            line.setPosition(QPointF(0, y));
            y += QFontMetrics(font()).height();
        }
        layout.endLayout();
        layout.draw(&p, QPointF(0, 0));
    }

private:
    // The result for one width: the text to paint and how many lines it takes. A width of -1 means
    // nothing is laid out yet.
    struct Laid {
        int width = -1;
        QString shown;
        int lines = 1;
    };
    static QTextOption wrapping() {
        QTextOption option;
        // Breaks at word ends where it can, and inside a word otherwise, because a path may hold a
        // long stretch with no place to break.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return option;
    }
    // Counts the lines a text needs, but stops at the third: callers only ask whether it fits in
    // two, so a result of 3 means "too long" and not an exact count. An empty text counts as one
    // line, and the width is raised to at least 1 for the line breaking.
    int linesAt(const QString& text, int width) const {
        QTextLayout layout(text, font());
        layout.setTextOption(wrapping());
        layout.beginLayout();
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            ++lines;
            if (lines > 2) break;
        }
        layout.endLayout();
        return std::max(1, lines);
    }
    // The text on one line, measured once per text: a layout asks for the
    // height at several widths, and a text that fits needs no line breaking.
    double naturalWidth() const {
        if (m_naturalWidth < 0) m_naturalWidth = QFontMetricsF(font()).horizontalAdvance(m_text);
        return m_naturalWidth;
    }
    // Keeps the result for the last width only. The returned reference points into that cache, so
    // a call with another width, or a new text, changes what it refers to.
    const Laid& layoutFor(int width) const {
        if (m_laidOut.width == width) return m_laidOut;
        m_laidOut.width = width;
        m_laidOut.shown = m_text;
        // The cheap comparison comes first; lines are broken only for a text wider than the space.
        m_laidOut.lines = naturalWidth() <= width ? 1 : linesAt(m_text, width);
        if (m_laidOut.lines > 2) {
            // The most characters, half from each end, that still fit two lines.
            qsizetype low = 0;
            // Binary search over how many characters to keep. The text cut to `low` is taken to
            // fit, starting from 0 characters, which leaves just the ellipsis. An odd count gives
            // the extra character to the start: keeping 5 of "abcdefgh" takes (5 + 1) / 2 = 3 from
            // the left and 2 from the right, "abc…gh".
            qsizetype high = m_text.size();
            const auto cut = [this](qsizetype keep) {
                return m_text.left((keep + 1) / 2) + QStringLiteral("…") + m_text.right(keep / 2);
            };
            while (low < high) {
                // Rounded up so the search ends. With low 3 and high 4 this tries 4; rounding down
                // would try 3, set low to 3 again and loop forever.
                const qsizetype mid = (low + high + 1) / 2;
                if (linesAt(cut(mid), width) <= 2)
                    low = mid;
                else
                    high = mid - 1;
            }
            m_laidOut.shown = cut(low);
            m_laidOut.lines = 2;
        }
        return m_laidOut;
    }

    QString m_text;
    // Mutable because the const size queries of the layout system fill these caches.
    mutable double m_naturalWidth = -1;
    mutable Laid m_laidOut;
};

// One stored exclusion: a folder or application row, or a file-type chip.
class ExclusionRowWidget : public QWidget {
    Q_OBJECT
public:
    // `chip` fixes the form for the widget's life: a chip has only m_chipText, a row only m_text,
    // and the other pointer stays null. Code that reads the label therefore has to branch on
    // m_chip. `remove` is called without a check, so it must not be empty.
    ExclusionRowWidget(const ExclusionsPresentation::Row& row, bool chip, std::function<void()> remove,
                       QWidget* parent = nullptr)
        : QWidget(parent), m_chip(chip) {
        auto* line = new QHBoxLayout(this);
        if (chip) {
            line->setContentsMargins(10, 7, 10, 7);
            line->setSpacing(8);
            m_chipText = new QLabel(this);
            QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            mono.setPixelSize(13);
            m_chipText->setFont(mono);
            // A QLabel would otherwise guess the format and could render a label that looks like
            // markup instead of showing it literally.
            m_chipText->setTextFormat(Qt::PlainText);
            line->addWidget(m_chipText);
            line->addStretch(1);
            m_remove = new SettingsSymbolButton(removeLook("xmark.circle.fill", 13), {}, this);
            setMinimumWidth(110);
        } else {
            line->setContentsMargins(0, 5, 0, 5);
            line->setSpacing(10);
            line->addWidget(new SymbolGlyph(QString::fromStdString(row.symbol), 14, TXColor::accentDeep, this), 0,
                            Qt::AlignVCenter);
            // Starts empty; present() at the end of the constructor sets the text and the tool
            // tip.
            m_text = new ExclusionMiddleElidedText({}, this);
            line->addWidget(m_text, 1, Qt::AlignVCenter);
            line->addSpacing(8);
            m_remove = new SettingsSymbolButton(removeLook("minus.circle", 14), {}, this);
        }
        line->addWidget(m_remove, 0, Qt::AlignVCenter);
        connect(m_remove, &QAbstractButton::clicked, this, [remove = std::move(remove)] { remove(); });
        present(row);
        DesignContext::repaintOnChange(this);
    }

    void present(const ExclusionsPresentation::Row& row) {
        // An unchanged row returns early, so the frequent renders do not throw away the measured
        // text layout.
        if (row == m_row) return;
        m_row = row;
        const QString label = QString::fromStdString(row.label);
        if (m_chip) {
            m_chipText->setText(label);
        } else {
            m_text->setText(label);
            // The visible text may be cut in its middle, so the tool tip carries the whole label.
            m_text->setToolTip(plainToolTip(label));
        }
        m_remove->setLabel(QString::fromStdString(row.removeLabel));
    }
    SettingsSymbolButton* removeButton() const { return m_remove; }
    QString label() const { return QString::fromStdString(m_row.label); }
    QString shownLabel() const { return m_chip ? m_chipText->text() : m_text->shown(); }

protected:
    void paintEvent(QPaintEvent*) override {
        // Only a chip has a background of its own; a folder or application row lies directly on
        // the sheet.
        if (!m_chip) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesignContext::shared().color(TXColor::surfaceMuted));
        const QRectF r(rect());
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }

private:
    bool m_chip;
    ExclusionsPresentation::Row m_row;
    ExclusionMiddleElidedText* m_text = nullptr;
    QLabel* m_chipText = nullptr;
    SettingsSymbolButton* m_remove = nullptr;
};

// The box in place of an empty list, on the muted surface.
class ExclusionEmptyBox : public QWidget {
    Q_OBJECT
public:
    explicit ExclusionEmptyBox(QWidget* parent) : QWidget(parent) { DesignContext::repaintOnChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(DesignContext::shared().color(TXColor::surfaceMuted));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

}  // namespace views

namespace {


constexpr FontSpec kSheetTitle{22, FontWeight::semibold};
constexpr FontSpec kSectionTitle{16, FontWeight::medium};
constexpr FontSpec kEmptyTitle{14, FontWeight::medium};
constexpr FontSpec kDetail{13, FontWeight::regular};
constexpr FontSpec kFooter{12, FontWeight::regular};

}  // namespace

ExclusionsSheet::ExclusionsSheet(std::shared_ptr<SettingsPort> port, Services services, QWidget* parent)
    : QWidget(parent), m_port(std::move(port)), m_services(std::move(services)) {
    // These three are used later without a check, so a missing one is refused here, before a
    // widget is made. `done` is left out because its click handler tests it.
    if (!m_port || !m_services.alerts || !m_services.openPanel)
        throw std::invalid_argument("the exclusions sheet needs the model, alerts and an open panel");
    setObjectName("exclusionsSheet");
    setFont(DesignFonts::font(TXType::body));
    // Needed first: the titles, the picker's options and buildPane() below read from
    // m_presentation.
    m_presentation = present();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(16);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    m_heading = new SettingsHeading(toQt(m_presentation.title), kSheetTitle, TXColor::text, this);
    titles->addWidget(m_heading);
    titles->addWidget(new DesignLabel(toQt(m_presentation.subtitle), kDetail, TXColor::secondary, this));
    header->addLayout(titles, 1);
    m_done = tessikPrimaryAction(toQt(m_presentation.doneTitle), this);
    m_done->setObjectName("exclusionsDone");
    header->addWidget(m_done, 0, Qt::AlignTop);
    column->addLayout(header);

    std::vector<TXSegmentedControl<ExclusionPane>::Option> options;
    for (const auto& option : m_presentation.panes) options.push_back({option.pane, toQt(option.title), std::nullopt});
    m_picker = new TXSegmentedControl<ExclusionPane>(
        m_state.pane, std::move(options), toQt(m_presentation.pickerLabel),
        [this](const ExclusionPane& pane) { showPane(pane); }, this);
    m_picker->setObjectName("exclusionPanePicker");
    auto* pickerRow = new QHBoxLayout;
    pickerRow->setContentsMargins(20, 0, 20, 14);
    pickerRow->addWidget(m_picker, 0, Qt::AlignLeft);
    column->addLayout(pickerRow);
    column->addWidget(new Divider(this));

    // Stays empty here; buildPane() puts the scroll area of the current pane into it.
    m_body = new QVBoxLayout;
    m_body->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_body, 1);
    column->addWidget(new Divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    footer->setSpacing(14);
    footer->addWidget(new DesignLabel(toQt(m_presentation.footer), kFooter, TXColor::secondary, this), 1,
                      Qt::AlignVCenter);
    m_clearAll = tessikDestructiveAction(toQt(m_presentation.clearAllTitle), this);
    m_clearAll->setObjectName("clearAllExclusions");
    footer->addWidget(m_clearAll, 0, Qt::AlignVCenter);
    column->addLayout(footer);

    connect(m_done, &QAbstractButton::clicked, this, [this] {
        if (m_services.done) m_services.done();
    });
    connect(m_clearAll, &QAbstractButton::clicked, this, [this] { confirmClearAll(); });

    // The order matters: buildPane() needs m_body and m_presentation, and presentPane() needs the
    // widgets buildPane() made. Observing starts last, when what render() touches exists.
    buildPane();
    presentPane();
    m_observations = m_port->observe([this] { schedule(); });
}

ExclusionsSheet::~ExclusionsSheet() = default;

// Computes a fresh presentation from the port and m_state and stores nothing. A change in either
// shows only after render() has assigned the result and filled the widgets.
ExclusionsPresentation ExclusionsSheet::present() const {
    return ExclusionsPresentation::present(m_port->preferences(), m_port->selectedVolume().isStartup,
                                           m_port->homeFolder(), m_state);
}

// Merges change notices into one render. The first sets m_scheduled and queues the call; further
// ones before the event loop gets to it return at once, so five changes in a row render once. The
// queued call has the sheet as its context, so Qt drops it if the sheet is destroyed first.
void ExclusionsSheet::schedule() {
    if (m_scheduled) return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before rendering, so a change reported during the render queues another one
            // instead of being lost.
            m_scheduled = false;
            render();
        },
        Qt::QueuedConnection);
}

void ExclusionsSheet::render() {
    m_presentation = present();
    // Widgets are rebuilt only when the pane differs from the built one. Otherwise they stay, and
    // with them the scroll position and the focus of a field being typed in.
    if (m_builtPane != m_presentation.pane) buildPane();
    presentPane();
}

void ExclusionsSheet::showPane(ExclusionPane pane) {
    // Set before render(), which derives the pane to build from m_state. Setting the picker's
    // selection keeps it in step when the call does not come from the picker.
    m_state.pane = pane;
    m_picker->setSelection(pane);
    render();
}

// Returns null unless the categories pane is built, since buildPane() empties m_toggles for each
// pane.
QCheckBox* ExclusionsSheet::categoryToggle(ScanCategory category) const {
    for (const auto& [c, box] : m_toggles)
        if (c == category) return box;
    return nullptr;
}

QWidget* ExclusionsSheet::entry(const std::string& key) const {
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? nullptr : it->second;
}

// Gives the text as painted, which may be cut in the middle, or an empty string when no entry has
// the key.
QString ExclusionsSheet::shownLabel(const std::string& key) const {
    const auto it = m_entries.find(key);
    return it == m_entries.end() ? QString() : it->second->shownLabel();
}

void ExclusionsSheet::buildPane() {
    // A pane of its own in a scroll area of its own: each opens at its top.
    delete m_scroll;
    // Deleting the scroll area has also destroyed its child widgets, the entry rows among them.
    // The pointers and maps that referred to them are reset here, because presentPane() takes a
    // non-null pointer to mean that the current pane has that part.
    m_entries.clear();
    m_order.clear();
    m_toggles.clear();
    m_emptyBox = m_list = nullptr;
    m_emptyTitle = m_emptyDetail = m_note = m_feedback = nullptr;
    m_rows = nullptr;
    m_chips = nullptr;
    m_add = m_fieldAdd = nullptr;
    m_field = nullptr;
    m_builtPane = m_presentation.pane;
    const ExclusionsPresentation& p = m_presentation;

    m_scroll = new QScrollArea;
    m_scroll->setObjectName("exclusionsScroll");
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    auto* pane = new QVBoxLayout(content);
    pane->setContentsMargins(20, 20, 20, 20);
    pane->setSpacing(14);

    auto* description = new QVBoxLayout;
    description->setSpacing(5);
    description->addWidget(new DesignLabel(toQt(p.sectionTitle), kSectionTitle, TXColor::text, content));
    description->addWidget(new DesignLabel(toQt(p.sectionDetail), kDetail, TXColor::secondary, content));
    pane->addLayout(description);

    // The three list panes get both the empty box and the list; presentPane() decides which one
    // shows.
    if (p.pane != ExclusionPane::categories) {
        m_emptyBox = new views::ExclusionEmptyBox(content);
        m_emptyBox->setObjectName("exclusionsEmptyBox");
        auto* box = new QVBoxLayout(m_emptyBox);
        box->setContentsMargins(14, 14, 14, 14);
        box->setSpacing(4);
        m_emptyTitle = new DesignLabel({}, kEmptyTitle, TXColor::text, m_emptyBox);
        m_emptyDetail = new DesignLabel({}, kDetail, TXColor::secondary, m_emptyBox);
        box->addWidget(m_emptyTitle);
        box->addWidget(m_emptyDetail);
        pane->addWidget(m_emptyBox);
        m_list = new QWidget(content);
        m_list->setObjectName("exclusionsList");
        // Just one of m_chips and m_rows is set for a list pane, and presentPane() picks the
        // entries to show by which one it finds.
        if (p.pane == ExclusionPane::fileTypes) {
            m_chips = new FlowLayout(8, m_list);
            m_chips->setContentsMargins(0, 0, 0, 0);
        } else {
            m_rows = new QVBoxLayout(m_list);
            m_rows->setContentsMargins(0, 0, 0, 0);
            m_rows->setSpacing(0);
        }
        pane->addWidget(m_list);
    }

    switch (p.pane) {
        case ExclusionPane::folders:
        case ExclusionPane::applications: {
            // Made without a title; presentPane() supplies it from the presentation.
            m_add = tessikSecondaryAction({}, content);
            m_add->setObjectName("addExclusion");
            m_add->setSymbol(QStringLiteral("plus"));
            connect(m_add, &QAbstractButton::clicked, this, [this] { choose(); });
            pane->addWidget(m_add, 0, Qt::AlignLeft);
            break;
        }
        case ExclusionPane::categories: {
            auto* toggles = new QVBoxLayout;
            toggles->setSpacing(14);
            for (const ExclusionsPresentation::Category& c : p.categories) {
                auto* box = new QCheckBox(toQt(c.label), content);
                box->setFont(DesignFonts::font(FontSpec{14, FontWeight::regular}));
                // Connected to clicked, which setChecked() does not emit, so presentPane() can
                // update the box without writing back to the port. The meaning is inverted: a
                // ticked box stores the category as not excluded.
                connect(box, &QCheckBox::clicked, this, [this, category = c.category](bool on) {
                    m_port->setCategoryExcluded(category, !on);
                });
                m_toggles.emplace_back(c.category, box);
                toggles->addWidget(box);
            }
            pane->addLayout(toggles);
            m_note = new DesignLabel({}, kDetail, TXColor::secondary, content);
            m_note->setObjectName("categoryNote");
            pane->addWidget(m_note);
            break;
        }
        case ExclusionPane::fileTypes: {
            auto* entry = new QHBoxLayout;
            entry->setSpacing(10);
            m_field = new QLineEdit(content);
            m_field->setObjectName("extensionField");
            m_field->setPlaceholderText(toQt(p.fieldPrompt));
            m_field->setAccessibleName(toQt(p.fieldPrompt));
            // m_state outlives the pane's widgets, so a draft typed earlier is back when the pane
            // is opened again.
            m_field->setText(toQt(m_state.draft));
            entry->addWidget(m_field, 1);
            m_fieldAdd = tessikSecondaryAction(toQt(p.fieldAddTitle), content);
            m_fieldAdd->setObjectName("addExtension");
            entry->addWidget(m_fieldAdd);
            pane->addLayout(entry);
            m_feedback = new DesignLabel({}, kDetail, TXColor::secondary, content);
            m_feedback->setObjectName("extensionFeedback");
            pane->addWidget(m_feedback);
            // Only the person's edits clear the feedback; emptying the field after an add does not.
            connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
                m_state.draft = text.toStdString();
                // The feedback belonged to the text before this edit. The render() that follows
                // keeps the field itself, because the pane has not changed.
                m_state.feedback.reset();
                render();
            });
            connect(m_field, &QLineEdit::returnPressed, this, [this] { addTypedExtension(); });
            connect(m_fieldAdd, &QAbstractButton::clicked, this, [this] { addTypedExtension(); });
            break;
        }
    }
    pane->addStretch(1);
    // Set once the content has its layout, as QScrollArea requires. The scroll area takes
    // ownership of the content, which is why deleting m_scroll is enough to clear a pane.
    m_scroll->setWidget(content);
    m_body->addWidget(m_scroll, 1);
}

// Brings the built widgets in line with m_presentation. It runs after each render for whichever
// pane is built, so parts that only some panes have are tested for null first. It expects
// m_builtPane to match the presentation's pane.
void ExclusionsSheet::presentPane() {
    const ExclusionsPresentation& p = m_presentation;
    m_clearAll->setEnabled(p.clearAllEnabled);
    if (m_emptyBox) {
        m_emptyBox->setVisible(p.emptyBox.has_value());
        if (p.emptyBox) {
            m_emptyTitle->setText(toQt(p.emptyBox->first));
            m_emptyDetail->setText(toQt(p.emptyBox->second));
        }
    }
    if (m_rows) presentEntries(p.rows, false);
    if (m_chips) presentEntries(p.chips, true);
    // Has to follow presentEntries(), which brings m_entries up to date; read earlier, it would
    // show or hide the list by the previous state.
    if (m_list) m_list->setVisible(!m_entries.empty());
    if (m_add && p.addTitle) m_add->setTitle(toQt(*p.addTitle));
    for (const ExclusionsPresentation::Category& c : p.categories)
        if (QCheckBox* box = categoryToggle(c.category)) box->setChecked(c.on);
    if (m_note) m_note->setText(toQt(p.categoryNote));
    if (m_field) {
        // Written only when it differs. While the person types, the draft already equals the
        // field, and setting it again would move the cursor to the end on each keystroke. After an
        // add that empties the draft they differ, and the field is cleared.
        if (m_field->text().toStdString() != m_state.draft) m_field->setText(toQt(m_state.draft));
        m_fieldAdd->setEnabled(p.fieldAddEnabled);
        m_feedback->setVisible(p.feedback.has_value());
        m_feedback->setText(p.feedback ? toQt(*p.feedback) : QString());
    }
}

// Matches the widgets to the entries by key. Widgets whose key is still present move from
// m_entries to `kept` and are updated in place, new keys get a new widget, and what is left in
// m_entries has vanished from the list and is deleted.
void ExclusionsSheet::presentEntries(const std::vector<ExclusionsPresentation::Row>& entries, bool chips) {
    std::vector<std::string> order;
    order.reserve(entries.size());
    std::map<std::string, views::ExclusionRowWidget*> kept;
    for (const ExclusionsPresentation::Row& row : entries) {
        // Tested before the lookup below: the first occurrence has already taken its widget out of
        // m_entries, so a second one would create another widget that emplace() would then refuse
        // to store.
        if (kept.contains(row.key)) continue;  // a stored duplicate shows once
        order.push_back(row.key);
        views::ExclusionRowWidget* widget = nullptr;
        if (auto it = m_entries.find(row.key); it != m_entries.end()) {
            widget = it->second;
            m_entries.erase(it);
            widget->present(row);
        } else {
            // The key is captured by value, since `row` refers into a presentation that the next
            // render replaces.
            widget = new views::ExclusionRowWidget(row, chips, [this, key = row.key] { remove(key); }, m_list);
        }
        kept.emplace(row.key, widget);
    }
    // Deleting a child widget also removes it from its parent's layout, so the count compared
    // below no longer includes it.
    for (auto& [key, widget] : m_entries) delete widget;  // gone from the list
    m_entries = std::move(kept);

    // What was there keeps its place; only a new entry or a new order lays
    // the list out again.
    std::vector<std::string> previous;
    // The old order without the vanished keys. Going from a, b, c to a, c leaves a, c, which
    // equals the new order, so nothing is laid out again. Going to a, b, c, d leaves a, b, c,
    // which differs, so the layout is refilled.
    previous.reserve(m_order.size());
    for (const std::string& key : m_order)
        if (m_entries.contains(key)) previous.push_back(key);
    QLayout* layout = chips ? static_cast<QLayout*>(m_chips) : static_cast<QLayout*>(m_rows);
    // The count also catches a layout that does not hold the expected number of items. Emptying it
    // deletes only the layout items; the row widgets belong to m_list and are added again in the
    // new order.
    if (previous != order || layout->count() != static_cast<int>(order.size())) {
        while (QLayoutItem* item = layout->takeAt(0)) delete item;
        // at() finds each key, because the loop above filled `order` and `kept` together.
        for (const std::string& key : order) layout->addWidget(m_entries.at(key));
    }
    m_order = std::move(order);
}

// Sends the key to the port's list that belongs to the built pane. The row's widget is not deleted
// here: it goes in a later queued render that no longer finds its key, so it is not destroyed
// inside its own click handler.
void ExclusionsSheet::remove(const std::string& key) {
    switch (m_builtPane) {
        case ExclusionPane::folders: m_port->removeExclusion(key); break;
        case ExclusionPane::fileTypes: m_port->removeFileExtensionExclusion(key); break;
        case ExclusionPane::applications: m_port->removeApplicationExclusion(key); break;
        case ExclusionPane::categories: break;
    }
}

void ExclusionsSheet::addTypedExtension() {
    // Qualified because the member function of the same name hides the free one. The lambda states
    // its reference return type; without it the vector of extensions would be copied on each call.
    dravik::addTypedExtension(
        m_state, [this]() -> const std::vector<std::string>& { return m_port->preferences().excludedFileExtensions; },
        [this](const std::string& extension) { m_port->addFileExtensionExclusion(extension); });
    // Called directly because the draft and the feedback in m_state may have changed without any
    // notice from the port.
    render();
}

void ExclusionsSheet::choose() {
    // Only the folders and applications panes have the button that leads here, so anything but
    // folders means applications.
    const bool folders = m_builtPane == ExclusionPane::folders;
    OpenPanel::Request request;
    request.title = folders ? QStringLiteral("Choose a folder to exclude") : QStringLiteral("Choose an application to exclude");
    request.acceptLabel = folders ? QStringLiteral("Exclude Folder") : QStringLiteral("Exclude Application");
    request.kind = folders ? OpenPanel::Kind::folder : OpenPanel::Kind::applicationBundle;
    // The answer may come after the sheet is gone, hence the guarded pointer; no path means
    // nothing was chosen. `folders` is captured as it was when the panel opened, so switching
    // panes meanwhile cannot file the path under the wrong kind.
    m_services.openPanel->choose(this, request,
                                 [guard = QPointer<ExclusionsSheet>(this), folders](std::optional<QString> path) {
                                     if (!guard || !path) return;
                                     if (folders)
                                         guard->m_port->addExclusion(path->toStdString());
                                     else
                                         guard->m_port->addApplicationExclusion(path->toStdString());
                                 });
}

void ExclusionsSheet::confirmClearAll() {
    // Set before render(), so the presentation is computed with the confirmation being asked for;
    // the line after it dereferences that confirmation without a check.
    m_state.confirming = true;
    render();
    const ExclusionsPresentation::Confirmation c = *m_presentation.confirmation;
    // Makes the handler for one button; `clear` tells the two apart, and the handler's own bool
    // argument is ignored. Either answer resets `confirming` and renders directly, since the port
    // does not report changes of m_state. Confirming restores the default exclusions, which need
    // not leave the lists empty. The guard covers a sheet closed while the alert was open.
    const auto answered = [guard = QPointer<ExclusionsSheet>(this)](bool clear) {
        return [guard, clear](bool) {
            if (!guard) return;
            guard->m_state.confirming = false;
            if (clear) guard->m_port->restoreDefaultExclusions();
            guard->render();
        };
    };
    Alert alert;
    alert.title = toQt(c.title);
    alert.message = toQt(c.message);
    alert.buttons.push_back({toQt(c.cancelTitle), AlertButton::Role::cancel, answered(false)});
    alert.buttons.push_back({toQt(c.destructiveTitle), AlertButton::Role::destructive, answered(true)});
    m_services.alerts->present(std::move(alert));
}

}  // namespace dravik

#include "ExclusionsSheet.moc"
