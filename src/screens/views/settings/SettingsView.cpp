#include "screens/views/settings/SettingsView.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "design/views/DesignFonts.h"
#include "design/views/PageColumnLayout.h"
#include "design/views/PageHeader.h"
#include "design/views/TXSegmentedControl.h"
#include "platform/Workspace.h"
#include "screens/settings/SettingsModelPort.h"
#include "settings/UpdateChecker.h"
#include "screens/views/settings/GeneralSettingsPane.h"

namespace dravik {
namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

constexpr int kHeaderTop = 34;
constexpr int kPickerBelow = 18;
constexpr int kPaneBelow = 24;

}  // namespace

SettingsView::SettingsView(std::shared_ptr<SettingsModelPort> port, SettingsServices services, QWidget* parent)
    : QWidget(parent), m_port(std::move(port)), m_services(std::move(services)) {
    if (!m_port) throw std::invalid_argument("the Settings page needs the model");
    if (!m_services.workspace)
        m_services.workspace = std::shared_ptr<Workspace>(std::shared_ptr<void>(), &Workspace::system());
    setObjectName("settingsView");
    setFont(DesignFonts::font(TXType::body));
    m_presentation = present();

    auto* frame = new PageColumnLayout(PageColumnLayout::Margins::column, this);
    auto* body = new QWidget(this);
    body->setObjectName("settingsColumn");
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, kHeaderTop, 0, 0);
    m_column->setSpacing(0);
    frame->addWidget(body);

    m_column->addWidget(new PageHeader(qs(m_presentation.title), std::nullopt, std::nullopt, nullptr, body));
    std::vector<TXSegmentedControl<SettingsPane>::Option> options;
    for (const auto& option : m_presentation.panes) options.push_back({option.pane, qs(option.title), std::nullopt});
    m_picker = new TXSegmentedControl<SettingsPane>(m_presentation.selected, std::move(options),
                                                    qs(m_presentation.pickerLabel),
                                                    [this](const SettingsPane& pane) {
                                                        m_port->setSettingsPane(pane);
                                                        render();
                                                    },
                                                    body);
    m_picker->setObjectName("settingsPanePicker");
    m_column->addWidget(m_picker, 0, Qt::AlignLeft);
    m_column->addSpacing(kPickerBelow);
    showPane(m_presentation.selected);

    m_observations = m_port->observe([this] { schedule(); });
}

SettingsView::~SettingsView() = default;

GeneralSettingsPane* SettingsView::generalPane() const { return qobject_cast<GeneralSettingsPane*>(m_pane); }

void SettingsView::schedule() {
    if (m_scheduled) return;
    m_scheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_scheduled = false;
            render();
        },
        Qt::QueuedConnection);
}

SettingsPagePresentation SettingsView::present() const {
    const AppPreferences& preferences = m_port->preferences();
    SettingsPageInputs in;
    in.volume = m_port->selectedVolume();
    in.appearance = preferences.appearance;
    in.pane = m_port->settingsPane();
    if (m_services.updates) in.checkerVersion = m_services.updates->currentVersion();
    in.bundleShortVersion = m_services.bundleShortVersion;
    in.bundleBuildVersion = m_services.bundleBuildVersion;
    in.releaseNotesURL = m_services.releaseNotesURL;
    in.supportURL = m_services.supportURL;
    return SettingsPagePresentation::present(in);
}

void SettingsView::render() {
    m_presentation = present();
    if (m_picker->selection() != m_presentation.selected) m_picker->setSelection(m_presentation.selected);
    if (m_presentation.selected != m_shownPane || !m_pane) {
        showPane(m_presentation.selected);
        return;
    }
    if (GeneralSettingsPane* general = generalPane()) general->present(m_presentation.general);
}

void SettingsView::showPane(SettingsPane pane) {
    // A pane of its own in a scroll area of its own: each opens at its top.
    delete m_scroll;
    m_shownPane = pane;
    m_scroll = new QScrollArea;
    m_scroll->setObjectName("settingsPaneScroll");
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(m_scroll);
    content->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, kPaneBelow);
    layout->setSpacing(0);
    m_pane = makePane(pane, content);
    if (m_pane) layout->addWidget(m_pane);
    layout->addStretch(1);
    m_scroll->setWidget(content);
    m_column->addWidget(m_scroll, 1);
}

QWidget* SettingsView::makePane(SettingsPane pane, QWidget* parent) {
    switch (pane) {
        case SettingsPane::general:
            return new GeneralSettingsPane(
                {.setAppearance =
                     [this](AppearancePreference appearance) {
                         m_port->editPreferences([appearance](AppPreferences& p) { p.appearance = appearance; });
                     },
                 .refreshDisks = [this] { m_port->refreshVolumes(); },
                 .openPrivacyNotice = [this] { m_port->openPrivacyNotice(); },
                 .open = [this](const std::string& url) { m_services.workspace->open(url); }},
                m_services, m_presentation.general, parent);
        case SettingsPane::agents:
            if (m_services.agentSettings) return m_services.agentSettings(parent);
            return nullptr;
        case SettingsPane::scanning:
        case SettingsPane::localData: return nullptr;
    }
    return nullptr;
}

}  // namespace dravik
