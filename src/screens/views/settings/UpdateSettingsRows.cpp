/*
 * Lays out the version, release and automatic-check rows and fills them from values held by the
 * update checker. Four of the checker's values are observed, and a change in one of them runs
 * present(), which reads all four again together with the server name and the current time. User
 * actions go the other way, as calls on the checker, and come back to the rows through the
 * observed values. The release buttons act on the release in the last computed presentation, so
 * what is installed is what the row shows.
 */
#include "screens/views/settings/UpdateSettingsRows.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QVBoxLayout>

#include "design/views/DesignLabel.h"
#include "design/views/Divider.h"
#include "design/views/QtText.h"
#include "design/views/SettingsComponents.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "platform/Clock.h"
#include "settings/UpdateChecker.h"

namespace dravik {
// A null clock is replaced by a shared_ptr that points at the system clock but shares ownership
// with an empty pointer. It therefore owns nothing, and destroying these rows does not try to
// delete the system's clock.
UpdateSettingsRows::UpdateSettingsRows(std::shared_ptr<UpdateChecker> updates, const QString& versionTitle,
                                       std::optional<std::string> server, std::shared_ptr<Clock> clock,
                                       QWidget* parent)
    : QWidget(parent),
      m_updates(std::move(updates)),
      m_server(std::move(server)),
      m_clock(clock ? std::move(clock) : std::shared_ptr<Clock>(std::shared_ptr<void>(), &Clock::system())) {
    // present() and the handlers below use the checker without a null test, so construction stops
    // here instead.
    if (!m_updates) throw std::invalid_argument("the update rows need the update checker");
    setObjectName("updateSettingsRows");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_check = tessikSecondaryAction({});
    m_check->setObjectName("checkForUpdates");
    m_versionRow = new SettingsRow(versionTitle, {}, m_check, this);
    m_versionRow->setObjectName("versionRow");
    column->addWidget(m_versionRow);

    // The text and its two buttons share one container, so that present() can hide them with a
    // single call; the column's layout then gives their space back, bottom margin included.
    m_release = new QWidget(this);
    m_release->setObjectName("releaseBlock");
    auto* block = new QVBoxLayout(m_release);
    block->setContentsMargins(0, 0, 0, 10);
    block->setSpacing(8);
    m_releaseText = new DesignLabel({}, TXType::metadata, TXColor::secondary, m_release);
    block->addWidget(m_releaseText);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    m_update = tessikPrimaryAction({}, m_release);
    m_update->setObjectName("updateButton");
    m_whatsNew = new TessikLinkButton({}, m_release);
    m_whatsNew->setObjectName("whatsNewButton");
    m_whatsNew->setFontSpec(TXType::metadata.withWeight(FontWeight::medium));
    buttons->addWidget(m_update, 0, Qt::AlignVCenter);
    buttons->addWidget(m_whatsNew, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    block->addLayout(buttons);
    column->addWidget(m_release);

    column->addWidget(new Divider(this));
    m_automatic = new QCheckBox;
    m_automatic->setObjectName("checkAutomaticallySwitch");
    m_automaticRow = new SettingsRow({}, {}, m_automatic, this);
    column->addWidget(m_automaticRow);

    connect(m_check, &QAbstractButton::clicked, this, [this] { m_updates->checkNow(); });
    connect(m_update, &QAbstractButton::clicked, this, [this] {
        // The release is optional and is looked up at click time, so the handler follows the
        // latest present() and does nothing when there is no release.
        if (m_presentation.release) m_updates->install(m_presentation.release->release);
    });
    connect(m_whatsNew, &QAbstractButton::clicked, this, [this] {
        if (m_presentation.release) m_updates->openURL(m_presentation.release->release.notesURL);
    });
    // clicked comes from the user, whereas toggled would also fire when present() calls
    // setChecked(). Listening to toggled would send the checker's own value back to it.
    connect(m_automatic, &QCheckBox::clicked, this, [this](bool on) { m_updates->setChecksAutomatically(on); });

    // A generic lambda, because the four observed values differ in type. The argument is not
    // needed, since present() reads everything again.
    const auto changed = [this](const auto&) { present(); };
    m_observations.push_back(m_updates->latest().observe(changed));
    m_observations.push_back(m_updates->canCheck().observe(changed));
    m_observations.push_back(m_updates->lastCheckedAt().observe(changed));
    m_observations.push_back(m_updates->checksAutomatically().observe(changed));
    present();
}

UpdateSettingsRows::~UpdateSettingsRows() = default;

void UpdateSettingsRows::setVersionTitle(const QString& title) { m_versionRow->setTitle(title); }

void UpdateSettingsRows::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    present();  // "checked 5 minutes ago" is told from now
}

void UpdateSettingsRows::present() {
    // The time is taken at each call, so the status wording is as fresh as the last present().
    m_presentation = UpdateRowsPresentation::present(
        m_updates->latest().value(), m_updates->lastCheckedAt().value(), m_updates->canCheck().value(),
        m_updates->checksAutomatically().value(), m_server, m_clock->now());
    const UpdateRowsPresentation& p = m_presentation;
    m_versionRow->setDetail(toQt(p.status));
    m_check->setTitle(toQt(p.checkTitle));
    m_check->setEnabled(p.checkEnabled);
    // Without a release the block keeps its former texts but is hidden; they are written again
    // before a later release is seen, in this same call.
    m_release->setVisible(p.release.has_value());
    if (p.release) {
        m_releaseText->setText(toQt(p.release->text));
        m_update->setTitle(toQt(p.release->updateTitle));
        m_update->setEnabled(p.release->updateEnabled);
        m_whatsNew->setTitle(toQt(p.release->whatsNewTitle));
    }
    m_automaticRow->setTitle(toQt(p.automaticTitle));
    m_automaticRow->setDetail(toQt(p.automaticDetail));
    m_automatic->setChecked(p.checksAutomatically);
    // The switch shows no text; its label is for assistive technologies.
    m_automatic->setAccessibleName(toQt(p.automaticTitle));
}

}  // namespace dravik
