/*
 * Builds the three cards of the pane once and afterwards only rewrites the parts that change. A
 * click calls the pane, the pane's state changes, and the observation runs apply(), which copies a
 * fresh presentation into the widgets. The click handlers therefore leave the widgets' text and
 * visibility to apply(). The cards must be built before the first apply(), because it uses the
 * widget pointers that the build methods store.
 */
#include "agent/views/AgentSettingsView.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QVBoxLayout>

#include "agent/AgentBridge.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/QtText.h"
#include "design/views/SettingsComponents.h"
#include "design/views/SymbolGlyph.h"
#include "design/views/SymbolTile.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "platform/Paths.h"
#include "platform/SystemInfo.h"

namespace dravik {
namespace {

// A one-point rule in the separator colour.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent = nullptr) : QWidget(parent) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The colour is looked up in paintEvent(), so a repaint is enough to pick up a change of
        // design.
        DesignContext::repaintOnChange(this);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), DesignContext::shared().color(TXColor::line));
    }
};

// Wraps the content in a widget of its own that carries the margins. The layout makes that box the
// content's parent, which apply() relies on to hide the feedback line together with its spacing.
QWidget* spaced(QWidget* content, int above, int below) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, above, 0, below);
    layout->setSpacing(0);
    layout->addWidget(content);
    return box;
}

// The card comes back without a parent; the layout it is added to in the constructor gives it one.
SettingsCard* card(const char* title, const char* symbol, QWidget* content) {
    auto* card = new SettingsCard(toQt(title), toQt(symbol));
    card->addContent(content);
    return card;
}

FontSpec systemFont(double size, FontWeight weight) { return FontSpec{size, weight}; }

// Fills in what the dependencies leave out. A given path and the running executable's path both
// pass through executablePath(), so its fall-back covers either.
AgentConnections connectionsFor(const AgentSettingsView::Dependencies& d) {
    const std::string executable =
        AgentSettingsPane::executablePath(d.executablePath.empty() ? currentExecutablePath() : d.executablePath);
    return AgentConnections{executable, d.homeFolder.empty() ? Paths::home() : d.homeFolder,
                            d.shell ? *d.shell : AgentShell()};
}

}  // namespace

AgentSettingsView::AgentSettingsView(Dependencies dependencies, QWidget* parent) : QWidget(parent) {
    setObjectName("agentSettings");
    m_pane = AgentSettingsPane::create({
        .connections = connectionsFor(dependencies),
        .mailbox = dependencies.mailbox ? *dependencies.mailbox : AgentMailbox::standard(),
        .mainExecutor = dependencies.mainExecutor,
        .clock = dependencies.clock,
        .setClipboard = [](const std::string& text) {
            QClipboard* clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(toQt(text));
        },
        .drainBridge = dependencies.drainBridge ? dependencies.drainBridge
                                                : [executor = dependencies.mainExecutor] {
                                                      // The bridge is looked up when a drain is asked for,
                                                      // not when the view is built. The executor is
                                                      // captured by value because the dependencies
                                                      // parameter ends with the constructor.
                                                      AgentBridge::shared(executor)->drain();
                                                  },
    });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);  // cards keep their own space below
    layout->addWidget(buildAgentsCard());
    layout->addWidget(buildCapabilitiesCard());
    layout->addWidget(buildOtherAgentsCard());
    // Takes up the spare height, so the cards stay at the top at their natural size.
    layout->addStretch(1);

    // Started only after the cards exist, since apply() dereferences their widgets. The state
    // passed in is ignored; apply() asks the pane for the whole presentation instead.
    m_observation = m_pane->state().observe([this](const AgentSettingsState&) { apply(); });
    // The first fill, which does not depend on observe() calling back at once.
    apply();
}

AgentSettingsView::~AgentSettingsView() = default;

// Runs at every show, not just the first, so coming back to the pane asks for a new check of its
// state.
void AgentSettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_pane->refresh();
}

// Tests visibility relative to this view, so the answer is right even while the view itself is not
// on screen. Returns null when neither button is offered, as while the progress bar shows. A
// client without a row makes at() throw std::out_of_range.
QAbstractButton* AgentSettingsView::actionButton(AgentClient client) const {
    const ClientWidgets& w = m_clients.at(client);
    if (w.connect->isVisibleTo(this)) return w.connect;
    if (w.disconnect->isVisibleTo(this)) return w.disconnect;
    return nullptr;
}

QWidget* AgentSettingsView::buildAgentsCard() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* intro = new DesignLabel(toQt(AgentSettingsPresentation::kIntro), TXType::secondary, TXColor::secondary);
    column->addWidget(spaced(intro, 0, 6));
    column->addWidget(new Divider);

    m_switch = new QCheckBox;
    m_switch->setObjectName("allowAgentsSwitch");
    m_switch->setAccessibleName(toQt(AgentSettingsPresentation::kAllowTitle));
    // Uses clicked and not toggled: setChecked() in apply() emits toggled but not clicked, so
    // showing the pane's state does not send it back to the pane as a request.
    connect(m_switch, &QCheckBox::clicked, this, [this](bool on) { m_pane->setAllowAgents(on); });
    // Built with its detail, which shows only while agents are not allowed.
    auto* allow = new SettingsRow(toQt(AgentSettingsPresentation::kAllowTitle),
                                  toQt(AgentSettingsPresentation::kAllowOffDetail), m_switch);
    m_allowDetail = allow->detailLabel();
    column->addWidget(allow);

    // Every client in this list gets an entry in m_clients here; apply() and actionButton() look
    // clients up with at(), which throws for one that was left out.
    for (AgentClient client : kAgentClients) {
        column->addWidget(new Divider);
        column->addWidget(spaced(buildClientRow(client), 10, 10));
    }
    m_feedback = new DesignLabel({}, TXType::metadata, TXColor::secondary);
    m_feedback->setObjectName("agentFeedback");
    column->addWidget(spaced(m_feedback, 8, 0));
    return card(AgentSettingsPresentation::kAgentsCardTitle, AgentSettingsPresentation::kAgentsCardSymbol, content);
}

// Lays out tile, name with status line, and action area for one client. The status texts and
// symbol set here are only starting values that apply() replaces.
QWidget* AgentSettingsView::buildClientRow(AgentClient client) {
    auto* row = new QWidget;
    row->setObjectName(toQt("agentClient." + std::string(rawValue(client))));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    SymbolTile::Style tile;
    tile.side = 30;
    tile.cornerRadius = 8;
    tile.symbolSize = 15;
    tile.tint = TXColor::accentDeep;
    tile.fill = TXColor::accentSoft;
    layout->addWidget(new SymbolTile(toQt(AgentSettingsPresentation::clientSymbol(client)), tile), 0, Qt::AlignVCenter);

    auto* text = new QWidget;
    auto* column = new QVBoxLayout(text);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(new DesignLabel(toQt(AgentSettingsPresentation::clientName(client)),
                                      systemFont(15, FontWeight::medium), TXColor::text));
    auto* statusLine = new QWidget;
    auto* statusLayout = new QHBoxLayout(statusLine);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(4);
    ClientWidgets w;
    w.statusSymbol = new SymbolGlyph("checkmark.circle.fill", TXType::metadata.size, TXColor::accentDeep);
    w.status = new DesignLabel({}, TXType::metadata, TXColor::tertiary);
    statusLayout->addWidget(w.statusSymbol);
    statusLayout->addWidget(w.status, 1);
    column->addWidget(statusLine);
    // The stretch of 1 gives the text all spare width and so pushes the action to the right edge.
    layout->addWidget(text, 1, Qt::AlignVCenter);

    w.progress = new QProgressBar;
    w.progress->setRange(0, 0);  // busy
    w.progress->setTextVisible(false);
    w.progress->setFixedSize(48, 6);
    w.disconnect = new TessikLinkButton("Disconnect");
    w.connect = tessikPrimaryAction("Connect");
    w.connect->setControlSize(ControlSize::small);
    // All three actions are in the layout, but apply() shows at most one, and a hidden widget
    // takes no room. The casts give the braced list a single element type; without them the three
    // pointer types would not deduce.
    for (QWidget* action : {static_cast<QWidget*>(w.progress), static_cast<QWidget*>(w.disconnect),
                            static_cast<QWidget*>(w.connect)})
        layout->addWidget(action, 0, Qt::AlignVCenter);
    // The client is captured by value because the parameter is gone by the time of a click.
    connect(w.disconnect, &QAbstractButton::clicked, this, [this, client] { m_pane->change(client, false); });
    connect(w.connect, &QAbstractButton::clicked, this, [this, client] { m_pane->change(client, true); });
    // Stores a copy, so it has to come after all five pointers are set; stored earlier, the entry
    // would keep null ones.
    m_clients[client] = w;
    return row;
}

QWidget* AgentSettingsView::buildCapabilitiesCard() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Only the capabilities are read, so empty inputs do for the presentation. This card is built
    // once and apply() does not touch it; capabilities that came to depend on the state would not
    // update here.
    const auto capabilities = AgentSettingsPresentation::present({}, {}).capabilities;
    for (std::size_t i = 0; i < capabilities.size(); ++i) {
        // Puts a rule between rows but not above the first: three rows get two rules.
        if (i) column->addWidget(new Divider);
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 8, 0, 8);
        layout->setSpacing(12);
        auto* symbol = new SymbolGlyph(toQt(capabilities[i].symbol), 14, TXColor::secondary);
        // A fixed width lines up the titles although the symbols differ in width.
        symbol->setFixedWidth(22);
        layout->addWidget(symbol, 0, Qt::AlignVCenter);
        auto* text = new QWidget;
        auto* lines = new QVBoxLayout(text);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        lines->addWidget(new DesignLabel(toQt(capabilities[i].title), TXType::secondary.withWeight(FontWeight::medium),
                                         TXColor::text));
        lines->addWidget(new DesignLabel(toQt(capabilities[i].detail), TXType::metadata, TXColor::secondary));
        layout->addWidget(text, 1, Qt::AlignVCenter);
        column->addWidget(row);
    }
    return card(AgentSettingsPresentation::kCapabilitiesCardTitle, AgentSettingsPresentation::kCapabilitiesCardSymbol,
                content);
}

QWidget* AgentSettingsView::buildOtherAgentsCard() {
    m_copy = tessikSecondaryAction("Copy command");
    m_copy->setObjectName("copyServerCommand");
    m_copy->setControlSize(ControlSize::small);
    // The presentation is fetched at the click, so the command copied is the current one and not
    // the one from when the card was built.
    connect(m_copy, &QAbstractButton::clicked, this, [this] { m_pane->copy(m_pane->presentation().copyCommand); });
    auto* row = new SettingsRow(toQt(AgentSettingsPresentation::kServerRowTitle),
                                toQt(AgentSettingsPresentation::kServerRowDetail), m_copy);
    return card(AgentSettingsPresentation::kOtherCardTitle, AgentSettingsPresentation::kOtherCardSymbol, row);
}

// Rewrites every changing widget from one presentation, so it can run any number of times and does
// not depend on what was shown before.
void AgentSettingsView::apply() {
    const AgentSettingsPresentation p = m_pane->presentation();
    m_switch->setChecked(p.allowAgents);
    m_allowDetail->setVisible(p.allowDetail.has_value());
    for (const AgentClientRow& row : p.clients) {
        ClientWidgets& w = m_clients.at(row.client);
        w.status->setText(toQt(row.status.text));
        w.status->setFontSpec(row.status.font);
        w.status->setColor(row.status.color);
        // A failure may take two lines; the rest of it is cut.
        w.status->setLines(row.status.maximumLines > 1 ? DesignLabel::Lines::wrap : DesignLabel::Lines::single);
        // Must follow setFontSpec(), as the line height comes from the label's current font. With
        // a line spacing of 16 and two lines the limit is 16 * 2 + 2 = 34 pixels.
        w.status->setMaximumHeight(w.status->fontMetrics().lineSpacing() * row.status.maximumLines + 2);
        w.statusSymbol->setVisible(row.status.symbol.has_value());
        // Without a symbol the glyph keeps its last one, which does not show because the line
        // above has hidden it.
        if (row.status.symbol) w.statusSymbol->setSymbol(toQt(*row.status.symbol));
        // The three tests compare the same action with different values, so at most one of the
        // widgets shows.
        w.progress->setVisible(row.action == AgentRowAction::progress);
        w.disconnect->setVisible(row.action == AgentRowAction::disconnect);
        w.connect->setVisible(row.action == AgentRowAction::connect);
    }
    m_feedback->setText(toQt(p.feedback.value_or("")));
    // Hides the box made by spaced() and not just the label, so that the 8 pixels above it go too.
    m_feedback->parentWidget()->setVisible(p.feedback.has_value());
    m_copy->setTitle(toQt(p.copyTitle));
}

}  // namespace dravik
