/*
 * Shows one drive's report as a column of sections and keeps it in step with new inputs and with
 * the person's picks in the History card. The constructor, update() and both choose methods end in
 * render(), which asks DriveReport and HealthHistory what to show and compares that with what was
 * stored last time. A changed report or History card shape leads to build(), which empties the
 * column and makes the sections again; otherwise showHistory() passes the new values to the
 * existing pickers and chart. The make methods read m_report and m_history, so both must be stored
 * before build() runs.
 */
#include "screens/views/health/DriveHealthReportView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "design/views/BoxLayouts.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignToolTip.h"
#include "design/views/InlineNotice.h"
#include "design/views/MetricTile.h"
#include "design/views/QtText.h"
#include "design/views/SymbolGlyph.h"
#include "design/views/SymbolTextBadge.h"
#include "design/views/TXCard.h"
#include "design/views/TXSegmentedControl.h"
#include "screens/views/health/DriveReportParts.h"
#include "screens/views/health/HealthHistoryChart.h"

namespace dravik {
namespace {

using DriveReport::Section;

// Which pickers and options the card has: choosing a metric or period
// changes none of it.
bool sameHistoryShape(const HistoryCard& a, const HistoryCard& b) {
    // The selected metric and range are left out on purpose: a pick then counts as the same shape,
    // and the picker that was clicked is kept instead of being replaced.
    return a.metrics == b.metrics && a.ranges == b.ranges && a.placeholder == b.placeholder &&
           a.showsRangePicker == b.showsRangePicker && a.showsMetricPicker == b.showsMetricPicker;
}

}  // namespace

DriveHealthReportView::DriveHealthReportView(Inputs inputs, Actions actions, QWidget* parent)
    : QWidget(parent), m_inputs(std::move(inputs)), m_actions(std::move(actions)) {
    setObjectName(QStringLiteral("driveHealthReport"));
    // The column must exist before render(), because the first render always builds into it.
    m_column = column(this, 16);
    render();
}

// Replaces the inputs alone. m_metric and m_range are untouched, so the new readings are presented
// with the choices already made.
void DriveHealthReportView::update(Inputs inputs) {
    m_inputs = std::move(inputs);
    render();
}

void DriveHealthReportView::render() {
    // Alerts and the login link are offered to the report according to whether their callbacks are
    // set; an empty std::function converts to false.
    const DriveReport::Presentation report = DriveReport::present(
        m_inputs.disk.health, m_inputs.disk.protocolName,
        {.hasAlerts = static_cast<bool>(m_actions.setAlerts), .hasLoginItem = static_cast<bool>(m_actions.loginLink)});
    // m_metric is empty until the person first picks one, so HealthHistory::present has to settle
    // which metric the card shows; the result comes back in history.metric.
    const HistoryCard history = HealthHistory::present(m_inputs.readings, m_metric, m_range);
    // Compare before the two assignments below, which overwrite the old values. m_built forces the
    // first build, when m_report and m_history are still default-made and could happen to equal
    // the new ones.
    const bool rebuild = !m_built || report != m_report || !sameHistoryShape(history, m_history);
    m_report = report;
    m_history = history;
    if (rebuild) {
        build();
    } else {
        showHistory();
    }
    // The state of the switch is not passed to DriveReport::present, so a change of it alone
    // causes no rebuild and has to be set here. setChecked() does not emit clicked, so this does
    // not call setAlerts back.
    if (m_alertsSwitch) m_alertsSwitch->setChecked(m_inputs.alerts);
}

void DriveHealthReportView::build() {
    // The QPointers would clear themselves only when the widgets are really deleted, which
    // deleteLater() puts off. Clearing them now keeps the accessors and showHistory() from
    // reaching parts of the old sections, and leaves null for parts the new build does not make.
    m_rangePicker = nullptr;
    m_metricPicker = nullptr;
    m_chart = nullptr;
    m_alertsSwitch = nullptr;
    m_loginLink = nullptr;
    // takeAt(0) removes the first item and moves the rest up, so the loop ends when the column is
    // empty.
    while (QLayoutItem* item = m_column->takeAt(0)) {
        // Later: a section may be where the event that led here came from.
        if (QWidget* widget = item->widget()) {
            // The old widget lives on until the event loop deletes it; hidden, it does not show
            // through the new sections meanwhile.
            widget->hide();
            widget->deleteLater();
        }
        // Deleting the layout item does not delete its widget, which has its own deleteLater()
        // above.
        delete item;
    }
    // The order of m_report.sections is the order down the page, and entries not marked as shown
    // take no place in the column.
    for (const DriveReport::SectionShown& entry : m_report.sections) {
        if (!entry.shown) continue;
        QWidget* section = nullptr;
        switch (entry.section) {
            case Section::notReported: {
                const DriveReport::Notice& n = m_report.notice;
                section = new InlineNotice(toQt(n.systemImage), toQt(n.title), toQt(n.message), n.tint, std::nullopt,
                                           {}, this);
                section->setObjectName(QStringLiteral("notReported"));
                break;
            }
            case Section::summary: section = makeSummary(); break;
            case Section::usage: {
                auto* card = new DriveReportCard(toQt(m_report.usage.title), nullptr, this);
                card->addContent(new DriveFactGrid(m_report.usage.rows));
                section = card;
                section->setObjectName(QStringLiteral("usage"));
                break;
            }
            case Section::history: section = makeHistory(); break;
            case Section::attributes: {
                auto* card = new DriveReportCard(toQt(m_report.attributes.title), nullptr, this);
                card->addContent(new DriveAttributeTable(m_report.attributes));
                section = card;
                section->setObjectName(QStringLiteral("attributes"));
                break;
            }
            case Section::drive: {
                auto* card = new DriveReportCard(toQt(m_report.drive.title), nullptr, this);
                card->addContent(new DriveFactGrid(m_report.drive.rows));
                section = card;
                section->setObjectName(QStringLiteral("drive"));
                break;
            }
            case Section::alerts: section = makeAlerts(); break;
        }
        if (section) m_column->addWidget(section);
    }
    // Set once the column is filled; from here on an unchanged report takes the showHistory()
    // path.
    m_built = true;
    ++m_builds;
}

// Stacks up to three parts in one card: the condition badge with its sentence, a row of metric
// tiles and a line of warnings. The sentence is always there; the badge, tiles and warnings are
// left out when the summary has none.
QWidget* DriveHealthReportView::makeSummary() {
    const DriveReport::Summary& s = m_report.summary;
    auto* body = new QWidget;
    auto* column = dravik::column(body, 16);

    auto* condition = new QHBoxLayout;
    condition->setSpacing(10);
    if (s.badge) {
        auto* badge = new SymbolTextBadge(body);
        badge->setObjectName(QStringLiteral("conditionBadge"));
        badge->setContent({toQt(s.badge->systemImage), toQt(s.badge->text),
                           TXType::metadata.withWeight(FontWeight::semibold), s.badge->foreground, s.badge->background,
                           10, 4});
        badge->setAccessibleName(toQt(s.badge->text));
        condition->addWidget(badge, 0, Qt::AlignVCenter);
    }
    auto* sentence = new DesignLabel(toQt(s.sentence), TXType::secondary, TXColor::secondary, body);
    sentence->setObjectName(QStringLiteral("conditionSentence"));
    // Stretch 1 against the badge's 0 gives the sentence all the width the badge leaves.
    condition->addWidget(sentence, 1, Qt::AlignVCenter);
    column->addLayout(condition);

    if (!s.tiles.empty()) {
        auto* tiles = new QHBoxLayout;
        tiles->setSpacing(16);
        for (const DriveReport::TileLook& look : s.tiles) {
            auto* tile = new MetricTile(toQt(look.tile.label), toQt(look.tile.value),
                                        toQt(look.tile.systemImage), look.tint, body);
            tile->setToolTip(plainToolTip(toQt(look.tile.help)));
            // Equal stretch shares the row evenly between the tiles, whatever their number, and
            // AlignTop keeps a shorter tile at the top instead of centring it.
            tiles->addWidget(tile, 1, Qt::AlignTop);
        }
        column->addLayout(tiles);
    }
    if (s.warnings) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        line->addWidget(new SymbolGlyph(toQt(s.warningsSymbol), TXType::secondary.size, TXColor::review, body),
                        0, Qt::AlignTop);
        auto* text = new DesignLabel(toQt(*s.warnings), TXType::secondary.withWeight(FontWeight::medium),
                                     TXColor::review, body);
        text->setObjectName(QStringLiteral("warnings"));
        line->addWidget(text, 1);
        column->addLayout(line);
    }
    auto* card = new TXCard(body, DriveReportCard::kPadding, this);
    card->setObjectName(QStringLiteral("summary"));
    return card;
}

// Makes the card in one of two forms: a placeholder text, or an optional metric picker above the
// chart. The period picker sits in the title row and can appear with either form.
QWidget* DriveHealthReportView::makeHistory() {
    const HistoryCard& h = m_history;
    if (h.showsRangePicker) {
        std::vector<TXSegmentedControl<HistoryRange>::Option> options;
        for (const auto& option : h.rangeOptions)
            options.push_back({option.value, toQt(option.title), std::nullopt,
                               option.accessibilityLabel ? std::optional(toQt(*option.accessibilityLabel))
                                                         : std::nullopt});
        // A pick runs chooseRange(), which renders again. If that changes the shape of the card,
        // build() replaces this picker while its own callback is still running, which is why old
        // sections are deleted later.
        m_rangePicker = new TXSegmentedControl<HistoryRange>(h.range, std::move(options),
                                                             toQt(h.rangePickerLabel),
                                                             [this](const HistoryRange& r) { chooseRange(r); });
        m_rangePicker->setObjectName(QStringLiteral("periodPicker"));
    }
    // m_rangePicker is still null here when the card has no period picker, and DriveReportCard
    // then leaves the accessory out.
    auto* card = new DriveReportCard(toQt(m_report.historyTitle), m_rangePicker, this);
    card->setObjectName(QStringLiteral("history"));
    if (h.placeholder) {
        auto* text = new DesignLabel(toQt(*h.placeholder), TXType::secondary, TXColor::secondary);
        text->setObjectName(QStringLiteral("historyPlaceholder"));
        card->addContent(text);
        // Returns before the chart is made, so m_chart and m_metricPicker stay null and
        // showHistory() skips them.
        return card;
    }
    if (h.showsMetricPicker) {
        std::vector<TXSegmentedControl<HistoryMetric>::Option> options;
        for (const auto& option : h.metricOptions) options.push_back({option.value, toQt(option.title), {}});
        m_metricPicker = new TXSegmentedControl<HistoryMetric>(h.metric, std::move(options),
                                                               toQt(h.metricPickerLabel),
                                                               [this](const HistoryMetric& m) { chooseMetric(m); });
        m_metricPicker->setObjectName(QStringLiteral("metricPicker"));
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(m_metricPicker);
        // The stretch takes up the spare width, so the metric picker stays at the left.
        line->addStretch(1);
        card->addContent(row);
    }
    m_chart = new HealthHistoryChart(h);
    card->addContent(m_chart);
    return card;
}

// Puts the title, detail and optional login link at the left and the switch at the right.
QWidget* DriveHealthReportView::makeAlerts() {
    const DriveReport::Alerts& a = m_report.alerts;
    auto* body = new QWidget;
    auto* row = dravik::row(body, 0);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(
        new DesignLabel(toQt(a.title), TXType::secondary.withWeight(FontWeight::medium), TXColor::text, body));
    column->addWidget(new DesignLabel(toQt(a.detail), TXType::metadata, TXColor::secondary, body));
    if (a.showsLoginLink) {
        // Calling an empty factory would throw, so this relies on showsLoginLink being set only
        // when render() reported hasLoginItem as true.
        m_loginLink = m_actions.loginLink(body, m_actions.openLoginSettings);
        m_loginLink->setObjectName(QStringLiteral("openAtLoginLink"));
        column->addSpacing(4);
        column->addWidget(m_loginLink, 0, Qt::AlignLeft);
    }
    row->addLayout(column, 1);
    row->addSpacing(16);
    m_alertsSwitch = new QCheckBox(body);
    m_alertsSwitch->setObjectName(QStringLiteral("alertsSwitch"));
    // The switch shows no text; its label is for assistive technologies.
    m_alertsSwitch->setAccessibleName(toQt(a.switchAccessibilityLabel));
    m_alertsSwitch->setChecked(m_inputs.alerts);
    // clicked is emitted for the person's action and not for setChecked(), so setting the switch
    // from the inputs does not write the setting back.
    connect(m_alertsSwitch, &QCheckBox::clicked, this, [this](bool on) { m_actions.setAlerts(on); });
    row->addWidget(m_alertsSwitch, 0, Qt::AlignVCenter);
    auto* card = new TXCard(body, DriveReportCard::kPadding, this);
    card->setObjectName(QStringLiteral("alerts"));
    return card;
}

// The path without a rebuild. Each part may be missing, depending on the shape of the card last
// built, hence the null checks.
void DriveHealthReportView::showHistory() {
    if (m_rangePicker) m_rangePicker->setSelection(m_history.range, true);
    if (m_metricPicker) m_metricPicker->setSelection(m_history.metric, true);
    if (m_chart) m_chart->setCard(m_history);
}

// Store the choice first: render() reads m_range to present the history.
void DriveHealthReportView::chooseRange(HistoryRange range) {
    m_range = range;
    render();
}

void DriveHealthReportView::chooseMetric(HistoryMetric metric) {
    m_metric = metric;
    render();
}

}  // namespace dravik
