/*
 * Shows the speed test page from the state its port reports. An observed change or a button press
 * requests a render; render() reads the whole state, turns it into one presentation and stops if
 * that equals the last one. Otherwise it rebuilds the header if its texts changed, hands the
 * lasting widgets their new parts and presents an alert that is not yet shown. The header must
 * come before the body, because the empty state is inserted at index 1, right below it.
 */
#include "screens/views/speedtest/SpeedTestView.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "design/views/AlertPresenter.h"
#include "design/views/DesignLabel.h"
#include "design/views/EmptyState.h"
#include "design/views/PageHeader.h"
#include "design/views/ScrollPage.h"
#include "design/views/SymbolGlyph.h"
#include "screens/speedtest/SpeedTestUse.h"
#include "screens/views/speedtest/SpeedTestPanel.h"
#include "screens/views/speedtest/SpeedUseLadder.h"

namespace dravik {

namespace {

QString speedTestText(const std::string& text) { return QString::fromStdString(text); }

// Titles that hold the volume's name stay on one line, cut with an
// ellipsis: a long name must not widen the page or push it down.
void keepTitleOnOneLine(QWidget* parent, const QString& title) {
    // The header and the empty state build their labels themselves, so the label is found by its
    // exact text, at any depth.
    for (DesignLabel* label : parent->findChildren<DesignLabel*>())
        if (label->text() == title) label->setLines(DesignLabel::Lines::single);
}

}  // namespace

namespace views {

// A note under the ladder: a symbol and one line of text, 4 points in.
class SpeedTestNoteRow : public QWidget {
public:
    explicit SpeedTestNoteRow(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(4, 0, 0, 0);
        row->setSpacing(6);
        m_symbol = new SymbolGlyph(QString(), TXType::metadata.size, TXColor::secondary, this);
        m_text = new DesignLabel(QString(), TXType::metadata, TXColor::secondary, this);
        row->addWidget(m_symbol, 0, Qt::AlignTop);
        row->addWidget(m_text, 1);
    }
    void setNote(const std::optional<SpeedTestPageNote>& note) {
        // Without a note the row hides, keeps its old symbol and text, and takes no room in the
        // column.
        setVisible(note.has_value());
        if (!note) return;
        m_symbol->setSymbol(speedTestText(note->symbol));
        m_text->setText(speedTestText(note->text));
    }

private:
    SymbolGlyph* m_symbol;
    DesignLabel* m_text;
};

}  // namespace views

SpeedTestView::SpeedTestView(std::shared_ptr<SpeedTestPort> port, Services services, QWidget* parent)
    : QWidget(parent), m_port(std::move(port)), m_services(std::move(services)) {
    setObjectName(QStringLiteral("speedTestPage"));
    const ScrollPage page = ScrollPage::install(this);
    m_scroll = page.scroll;
    m_column = page.column;
    m_column->setSpacing(16);

    m_panel = new SpeedTestPanel(page.body);
    connect(m_panel, &SpeedTestPanel::buttonClicked, this,
            [this](SpeedTestButtonPresentation::Mode mode) { act(speedTestButtonAction(mode)); });
    m_ladder = new SpeedUseLadder(page.body);
    m_cable = new views::SpeedTestNoteRow(page.body);
    m_cable->setObjectName(QStringLiteral("speedTestCableNote"));
    m_busy = new views::SpeedTestNoteRow(page.body);
    m_busy->setObjectName(QStringLiteral("speedTestBusyNote"));
    m_column->addWidget(m_panel);
    m_column->addWidget(m_ladder);
    m_column->addWidget(m_cable);
    m_column->addWidget(m_busy);
    m_column->addStretch(1);

    // Observed before the first render, so that a change in between is not missed. The port must
    // not be null.
    m_observations = m_port->observe([this] { m_render.request(); });
    render();
}

// The observer captures a bare `this`. A destructor's body runs before the members are destroyed,
// so the observations are cleared while m_render still exists.
SpeedTestView::~SpeedTestView() { m_observations.clear(); }

QWidget* SpeedTestView::cableNote() const { return m_cable; }
QWidget* SpeedTestView::busyNote() const { return m_busy; }

void SpeedTestView::act(SpeedTestPageAction action) {
    performSpeedTestPageAction(action, *m_port);
    // Requested whether or not the port reports a change; a needless request ends at the
    // comparison in render().
    m_render.request();
}

void SpeedTestView::render() {
    SpeedTestPagePresentation p = presentSpeedTestPage(m_port->read());
    ++m_renders;
    const bool first = !std::exchange(m_rendered, true);
    if (!first && p == m_presentation) return;
    const SpeedTestPagePresentation before = std::exchange(m_presentation, std::move(p));
    if (first || m_presentation.subtitle != before.subtitle || m_presentation.testedText != before.testedText)
        renderHeader(m_presentation);
    renderBody(m_presentation);
    renderAlert(m_presentation);
}

void SpeedTestView::renderHeader(const SpeedTestPagePresentation& p) {
    // Reset first: without a tested text it must not keep pointing at the previous header's label.
    m_tested = nullptr;
    if (p.testedText) {
        m_tested = new DesignLabel(speedTestText(*p.testedText), TXType::metadata, TXColor::secondary);
        m_tested->setObjectName(QStringLiteral("speedTestTested"));
        m_tested->setLines(DesignLabel::Lines::single);
        m_tested->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    auto* header = new PageHeader(speedTestText(p.title), speedTestText(p.subtitle), std::nullopt, m_tested);
    keepTitleOnOneLine(header, speedTestText(p.subtitle));
    if (m_header) {
        // replaceWidget() keeps the place in the column and hands back the old layout item, but
        // leaves the old header alive, so both are deleted here.
        delete m_column->replaceWidget(m_header, header);  // the layout item of the old header
        delete m_header;
    } else {
        m_column->insertWidget(0, header);
    }
    m_header = header;
}

void SpeedTestView::renderBody(const SpeedTestPagePresentation& p) {
    m_panel->setVisible(p.isConnected);
    m_ladder->setVisible(p.isConnected);
    // Hidden parts get their presentation too, so they are current when they are shown again.
    m_panel->setPresentation(presentSpeedTestPanel(p.panel));
    m_ladder->setPresentation(presentSpeedUseLadder(p.ladderResult));
    m_cable->setNote(p.cableNote);
    m_busy->setNote(p.busyNote);

    // The empty state is built for its texts and replaced when they change.
    if (p.emptyState == m_emptyShown) return;
    delete m_empty;
    m_empty = nullptr;
    m_emptyShown = p.emptyState;
    if (!m_emptyShown) return;
    m_empty = new EmptyState(speedTestText(m_emptyShown->symbol), speedTestText(m_emptyShown->title),
                             speedTestText(m_emptyShown->message));
    m_empty->setObjectName(QStringLiteral("speedTestEmptyState"));
    keepTitleOnOneLine(m_empty, speedTestText(m_emptyShown->title));
    m_column->insertWidget(1, m_empty);
}

void SpeedTestView::renderAlert(const SpeedTestPagePresentation& p) {
    if (!p.alert) {
        m_alertShown = false;
        return;
    }
    // Later renders that still hold the alert must not present it again; the flag is cleared once
    // the alert is gone or its button is pressed.
    if (m_alertShown) return;
    m_alertShown = true;
    // Created at the first alert, because in the constructor window() could still be the view
    // itself and not the window it is placed in.
    if (!m_services.alerts) m_services.alerts = std::make_shared<AlertPresenter>(window());
    // The button may be pressed after the view is gone: `self` is then null and the flag is left
    // alone, while the captured port still gets the dismissal.
    QPointer<SpeedTestView> self(this);
    Alert alert;
    alert.title = speedTestText(p.alert->title);
    alert.message = speedTestText(p.alert->message);
    // The one button has the cancel role, so Escape presses it too.
    alert.buttons.push_back({speedTestText(p.alert->button), AlertButton::Role::cancel, [self, port = m_port](bool) {
                                 // Cleared before the dismissal, so that a render it causes can
                                 // present a further alert.
                                 if (self) self->m_alertShown = false;
                                 performSpeedTestPageAction(SpeedTestPageAction::dismissAlert, *port);
                             }});
    m_services.alerts->present(std::move(alert));
}

}  // namespace dravik
