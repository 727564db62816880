/*
 * Builds the three cards once, in the constructor, and afterwards only changes what they show
 * through present(). Each presentation is copied into m_shown, and the click handlers for the
 * theme and the two web links read that copy, so a click acts on the values last shown. Control
 * leaves the pane through the callbacks in Actions, each tested before it is called, so an unset
 * one makes its control do nothing. The login row and the update rows exist only when their
 * services were given, and their members stay null otherwise.
 */
#include "screens/views/settings/GeneralSettingsPane.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "design/views/DesignLabel.h"
#include "design/views/Divider.h"
#include "design/views/QtText.h"
#include "design/views/SettingsComponents.h"
#include "design/views/SymbolGlyph.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "screens/views/settings/UpdateSettingsRows.h"

namespace dravik {
namespace {


// The size of a row title, for rows other areas build.
constexpr FontSpec kRowTitleFont{16, FontWeight::medium};

// The vertical layout installed here is relied on by the constructor, which casts layout() back to
// QVBoxLayout to add the row of links.
QWidget* contentColumn(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return box;
}

// Sets the look only. The address is not handed to the button: the click handlers take it from
// m_shown when the click comes.
void applyLink(TessikLinkButton* button, const SettingsLinkPresentation& link) {
    button->setTitle(toQt(link.title));
    button->setEnabled(link.enabled);
}

}  // namespace

GeneralSettingsPane::GeneralSettingsPane(Actions actions, const SettingsServices& services,
                                         const GeneralPanePresentation& p, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName("generalSettingsPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // App.
    auto* app = new SettingsCard(toQt(p.app.title), toQt(p.app.symbol), this);
    m_appearance = new QComboBox;
    m_appearance->setObjectName("appearancePicker");
    m_appearance->setAccessibleName(toQt(p.appearanceAccessibilityName));
    m_appearance->setFixedWidth(150);
    // The choices are filled in here only, while present() just moves the selection by using the
    // enum value as an index. The list therefore has to hold the choices in enum order starting at
    // 0: the choice with value 2 must be the third item.
    for (const GeneralPanePresentation::Choice& choice : p.appearanceChoices)
        m_appearance->addItem(toQt(choice.title), static_cast<int>(choice.value));
    app->addContent(new SettingsRow(toQt(p.appearanceTitle), {}, m_appearance));
    if (services.openAtLoginRow) {
        // The divider belongs to the optional row, so a card without the row does not end in a
        // stray line. The wrapper gives the supplied widget the same vertical inset constant that
        // SettingsRow exposes.
        app->addContent(new Divider);
        auto* room = new QWidget;
        auto* roomLayout = new QVBoxLayout(room);
        roomLayout->setContentsMargins(0, SettingsRow::verticalInset, 0, SettingsRow::verticalInset);
        m_login = services.openAtLoginRow(room, kRowTitleFont, TXType::secondary);
        roomLayout->addWidget(m_login);
        app->addContent(room);
    }
    column->addWidget(app);

    // Current disk.
    m_diskCard = new SettingsCard(toQt(p.currentDiskTitle), toQt(p.currentDiskSymbol), this);
    m_diskCard->setObjectName("currentDiskCard");
    m_refresh = tessikSecondaryAction(toQt(p.refreshTitle));
    m_refresh->setObjectName("refreshDisks");
    m_volumeRow = new SettingsRow({}, {}, m_refresh);
    m_volumeRow->setObjectName("volumeRow");
    // A long or many-line name stays on one line, cut at its end.
    m_volumeRow->titleLabel()->setLines(DesignLabel::Lines::single);
    // With Ignored the layout disregards the width the text asks for, so a very long volume name
    // cannot widen the row and takes just the space that is left.
    m_volumeRow->titleLabel()->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_diskCard->addContent(m_volumeRow);
    m_diskCard->addContent(new Divider);
    m_accessSymbol = new SymbolGlyph(toQt(p.accessSymbol), 18, p.accessColor);
    m_accessSymbol->setObjectName("accessSymbol");
    m_accessRow = new SettingsRow({}, {}, m_accessSymbol);
    m_accessRow->setObjectName("accessRow");
    m_diskCard->addContent(m_accessRow);
    column->addWidget(m_diskCard);

    // About Dravik.
    auto* about = new SettingsCard(toQt(p.about.title), toQt(p.about.symbol), this);
    about->setObjectName("aboutCard");
    if (services.updates) {
        // Created only with an update service. Without one m_updates stays null, which present()
        // checks before it sets the version title.
        m_updates = new UpdateSettingsRows(services.updates, toQt(p.versionTitle), services.updateServer,
                                           services.clock);
        about->addContent(m_updates);
        about->addContent(new Divider);
    }
    auto* links = contentColumn(nullptr);
    links->layout()->setContentsMargins(0, 12, 0, 0);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    m_privacy = new TessikLinkButton;
    m_privacy->setObjectName("privacyNotice");
    m_releaseNotes = new TessikLinkButton;
    m_releaseNotes->setObjectName("releaseNotes");
    m_support = new TessikLinkButton;
    m_support->setObjectName("getSupport");
    for (TessikLinkButton* b : {m_privacy, m_releaseNotes, m_support}) row->addWidget(b, 0, Qt::AlignVCenter);
    row->addStretch(1);
    // layout() returns a plain QLayout, which has no addLayout(). The cast holds because
    // contentColumn() installs a QVBoxLayout.
    static_cast<QVBoxLayout*>(links->layout())->addLayout(row);
    about->addContent(links);
    column->addWidget(about);

    // activated comes from a user's choice and not from setCurrentIndex(), so present() can move
    // the selection without calling setAppearance back. The index is checked against m_shown
    // because the constructor's p is gone by the time a choice is made.
    connect(m_appearance, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && static_cast<std::size_t>(index) < m_shown.appearanceChoices.size() && m_actions.setAppearance)
            m_actions.setAppearance(m_shown.appearanceChoices[static_cast<std::size_t>(index)].value);
    });
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        if (m_actions.refreshDisks) m_actions.refreshDisks();
    });
    connect(m_privacy, &QAbstractButton::clicked, this, [this] {
        if (m_actions.openPrivacyNotice) m_actions.openPrivacyNotice();
    });
    connect(m_releaseNotes, &QAbstractButton::clicked, this, [this] {
        // The address is optional and is read at click time, so a later presentation changes the
        // target without a new connection.
        if (m_shown.releaseNotes.url && m_actions.open) m_actions.open(*m_shown.releaseNotes.url);
    });
    connect(m_support, &QAbstractButton::clicked, this, [this] {
        if (m_shown.support.url && m_actions.open) m_actions.open(*m_shown.support.url);
    });
    // Comes last because present() writes to the widgets built above. It also fills m_shown before
    // a click can arrive.
    present(p);
}

void GeneralSettingsPane::present(const GeneralPanePresentation& p) {
    m_shown = p;
    // Skips the call when the picker already shows the right item. After a user's choice this puts
    // the picker back if the model still holds another value.
    if (m_appearance->currentIndex() != static_cast<int>(p.selectedAppearance))
        m_appearance->setCurrentIndex(static_cast<int>(p.selectedAppearance));
    m_diskCard->setSystemImage(toQt(p.currentDiskSymbol));
    m_volumeRow->setTitle(toQt(p.volumeName));
    m_volumeRow->setDetail(toQt(p.currentVolumeDetail));
    m_accessRow->setTitle(toQt(p.accessTitle));
    m_accessRow->setDetail(toQt(p.accessDetail));
    m_accessSymbol->setSymbol(toQt(p.accessSymbol));
    m_accessSymbol->setColor(p.accessColor);
    if (m_updates) m_updates->setVersionTitle(toQt(p.versionTitle));
    applyLink(m_privacy, p.privacy);
    applyLink(m_releaseNotes, p.releaseNotes);
    applyLink(m_support, p.support);
}

}  // namespace dravik
