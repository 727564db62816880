/*
 * Shows a glass-panelled notice for one release and keeps its words in step with the update
 * checker. The constructor lays out labels and buttons without text, and present() then fills them
 * from a presentation computed from the stored release and the checker's can-check value.
 * present() runs again when that value changes or when setRelease() brings a different release.
 * Clicks go straight to the checker, which is asked to install, open the notes or dismiss; the
 * banner does not hide itself.
 */
#include "screens/views/settings/UpdateNoticeBanner.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignToolTip.h"
#include "design/views/GlassPanelBackground.h"
#include "design/views/QtText.h"
#include "design/views/SettingsComponents.h"
#include "design/views/TessikButton.h"
#include "design/views/TessikLinkButton.h"
#include "screens/views/settings/SettingsHeading.h"
#include "screens/views/settings/SettingsSymbolButton.h"
#include "settings/UpdateChecker.h"

namespace dravik {

UpdateNoticeBanner::UpdateNoticeBanner(AvailableRelease release, std::shared_ptr<UpdateChecker> updates,
                                       QWidget* parent)
    : QWidget(parent), m_release(std::move(release)), m_updates(std::move(updates)) {
    // Null is refused here because present() and the click handlers use the pointer without
    // testing it.
    if (!m_updates) throw std::invalid_argument("the update notice needs the update checker");
    setObjectName("updateNoticeBanner");
    setAccessibleName("Update notice");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kInset, kInset, kInset, kInset);
    row->setSpacing(14);
    row->addWidget(new SettingsSymbolCircle("arrow.down.circle", 32, 16, this), 0, Qt::AlignTop);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    // The text is empty here and in the widgets below. present() writes to all of them through
    // pointers that have no initial value, so it must not run before the last one is created.
    m_title = new SettingsHeading({}, TXType::secondary.withWeight(FontWeight::semibold), TXColor::text, this);
    m_title->setObjectName("updateNoticeTitle");
    column->addWidget(m_title);
    m_text = new DesignLabel({}, TXType::metadata, TXColor::secondary, this);
    m_text->setObjectName("updateNoticeText");
    column->addWidget(m_text);
    column->addSpacing(6);  // the buttons' own space, beyond the column's spacing
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    m_update = tessikPrimaryAction({}, this);
    m_update->setObjectName("updateNoticeUpdate");
    m_whatsNew = new TessikLinkButton({}, this);
    m_whatsNew->setObjectName("updateNoticeWhatsNew");
    m_whatsNew->setFontSpec(TXType::metadata.withWeight(FontWeight::medium));
    buttons->addWidget(m_update, 0, Qt::AlignVCenter);
    buttons->addWidget(m_whatsNew, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    column->addLayout(buttons);
    row->addLayout(column, 1);
    // The flexible space before the close button: at least 8, with the
    // row's spacing on both of its sides (a space item takes none).
    row->addSpacing(row->spacing() + 8);

    m_close = new SettingsSymbolButton({.symbol = "xmark", .size = 10, .color = TXColor::secondary, .circle = 24},
                                       {}, this);
    m_close->setObjectName("updateNoticeClose");
    row->addWidget(m_close, 0, Qt::AlignTop);

    // The handlers read m_release at the moment of the click, so after setRelease() they act on
    // the new release without being connected again.
    connect(m_update, &QAbstractButton::clicked, this, [this] { m_updates->install(m_release); });
    connect(m_whatsNew, &QAbstractButton::clicked, this, [this] { m_updates->openURL(m_release.notesURL); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_updates->dismiss(m_release.version); });
    // The callback ignores its argument: present() reads the value afresh, so a new release and a
    // new can-check value take the same path.
    m_canCheck = m_updates->canCheck().observe([this](bool) { present(); });
    DesignContext::repaintOnChange(this);
    present();
}

UpdateNoticeBanner::~UpdateNoticeBanner() = default;

void UpdateNoticeBanner::setRelease(AvailableRelease release) {
    if (release == m_release) return;
    m_release = std::move(release);
    present();
}

void UpdateNoticeBanner::present() {
    // Kept in a member so that presentation() returns what the widgets were last filled from.
    m_presentation = UpdateNoticePresentation::present(m_release, m_updates->canCheck().value());
    const UpdateNoticePresentation& p = m_presentation;
    m_title->setText(toQt(p.title));
    m_title->setAccessibleName(toQt(p.title));
    m_text->setText(toQt(p.text));
    m_update->setTitle(toQt(p.updateTitle));
    m_update->setToolTip(plainToolTip(toQt(p.updateHelp)));
    m_update->setEnabled(p.updateEnabled);
    m_whatsNew->setTitle(toQt(p.whatsNewTitle));
    m_close->setLabel(toQt(p.closeLabel));
    m_close->setToolTip(plainToolTip(toQt(p.closeHelp)));
}

void UpdateNoticeBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Qt paints child widgets after their parent, so the panel lies behind the labels and buttons.
    m_panel.paint(p, rect(), kCornerRadius);
}

}  // namespace dravik

