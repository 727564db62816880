/*
 * Lays out the scan settings and the access card, and sends clicks to the callbacks in Actions.
 * present() writes all changing texts and states, and runs once at the end of construction so that
 * first display and later updates share one path. The two access buttons are optional: present()
 * hides a button whose title is absent, and their container derives its size and arrangement from
 * the buttons that remain. That container has no QLayout; its size hints, heightForWidth() and
 * resizeEvent() use the same measurements and have to stay in agreement.
 */
#include "screens/views/settings/ScanningSettingsPane.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <array>
#include <cmath>

#include "design/TextFit.h"
#include "design/views/DesignLabel.h"
#include "design/views/Divider.h"
#include "design/views/QtText.h"
#include "design/views/SettingsComponents.h"
#include "design/views/TessikButton.h"

namespace dravik {

namespace views {

// Two buttons side by side (10 apart, vertically centred) while they fit
// the width, else stacked (8 apart, leading). Decided by width alone.
class SettingsAccessButtons : public QWidget {
    Q_OBJECT
public:
    SettingsAccessButtons(QWidget* first, QWidget* second, QWidget* parent)
        : QWidget(parent), m_first(first), m_second(second) {
        // The buttons arrive without a parent. Taking them as children gives this widget ownership
        // and lets it place them in its own coordinates; without a parent, the later
        // setVisible(true) would open them as separate windows.
        first->setParent(this);
        second->setParent(this);
        // The height follows from the width, so the enclosing layout must ask heightForWidth().
        // Fixed keeps it from stretching the widget beyond that answer.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool stackedAt(int width) const {
        const QSize a = hint(m_first);
        const QSize b = hint(m_second);
        // The candidates are listed in order of preference: index 0 is the row, index 1 the stack.
        // For buttons 120 and 140 wide they are 270 and 140, so a width of 300 keeps the row and a
        // width of 200 gives the stack.
        const std::array<double, 2> widths{double(a.width() + kAcross + b.width()), double(std::max(a.width(), b.width()))};
        return firstFit(widths, width) == 1;
    }
    bool isStacked() const { return stackedAt(width()); }

    // Asks for the side-by-side form, which is the preferred one: buttons of 120 by 30 and 140 by
    // 30 give 270 by 30.
    QSize sizeHint() const override {
        const QSize a = hint(m_first);
        const QSize b = hint(m_second);
        return {a.width() + kAcross + b.width(), std::max(a.height(), b.height())};
    }
    // Describes the stacked form, so the layout may narrow the widget to its wider button. The
    // same two buttons give 140 by 68, the height being 30 + 8 + 30.
    QSize minimumSizeHint() const override {
        const QSize a = hint(m_first);
        const QSize b = hint(m_second);
        return {std::max(a.width(), b.width()), a.height() + kDown + b.height()};
    }
    bool hasHeightForWidth() const override { return true; }
    // Takes the width as an argument and must not use width(), because layouts ask about widths
    // the widget does not have yet.
    int heightForWidth(int width) const override {
        const QSize a = hint(m_first);
        const QSize b = hint(m_second);
        return stackedAt(width) ? a.height() + kDown + b.height() : std::max(a.height(), b.height());
    }

protected:
    // Sets both geometries by hand, with the choice that heightForWidth() made for the same width.
    // If the two differed, the stacked second button would fall outside the widget's height.
    void resizeEvent(QResizeEvent*) override {
        const QSize a = hint(m_first);
        const QSize b = hint(m_second);
        if (stackedAt(width())) {
            m_first->setGeometry(0, 0, a.width(), a.height());
            m_second->setGeometry(0, a.height() + kDown, b.width(), b.height());
        } else {
            const int h = std::max(a.height(), b.height());
            // Centres the lower button against the taller one: heights of 26 and 30 put the first
            // at y = 2 and the second at y = 0.
            m_first->setGeometry(0, (h - a.height()) / 2, a.width(), a.height());
            m_second->setGeometry(a.width() + kAcross, (h - b.height()) / 2, b.width(), b.height());
        }
    }

private:
    // A button left out takes no room.
    static QSize hint(const QWidget* button) { return button->isHidden() ? QSize(0, 0) : button->sizeHint(); }

    static constexpr int kAcross = 10;
    static constexpr int kDown = 8;
    QWidget* m_first;
    QWidget* m_second;
};

}  // namespace views

namespace {


// Gives the box no text, as the row beside it shows the title. applySwitch() supplies the
// accessible name.
QCheckBox* settingsSwitch(const char* name) {
    auto* box = new QCheckBox;
    box->setObjectName(name);
    return box;
}

void applySwitch(SettingsRow* row, QCheckBox* box, const SettingsSwitchPresentation& s) {
    row->setTitle(toQt(s.title));
    row->setDetail(toQt(s.detail));
    // setChecked() does not emit clicked, the signal the constructor connects to, so showing a
    // setting never writes it back.
    box->setChecked(s.on);
    box->setEnabled(s.enabled);
    // The switch shows no text; its label is for assistive technologies.
    box->setAccessibleName(toQt(s.accessibleLabel));
}

}  // namespace

ScanningSettingsPane::ScanningSettingsPane(Actions actions, const ScanningPanePresentation& p, QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
    setObjectName("scanningSettingsPane");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* intro = new QHBoxLayout;
    intro->setContentsMargins(0, 0, 0, 14);
    intro->setSpacing(12);
    m_intro = new DesignLabel(toQt(p.intro), TXType::secondary, TXColor::secondary, this);
    // The stretch of 1 gives the text all spare width, while the scan button keeps the width it
    // asks for.
    intro->addWidget(m_intro, 1, Qt::AlignVCenter);
    m_scan = tessikSecondaryAction({}, this);
    m_scan->setObjectName("scanNow");
    m_scan->setSymbol(toQt(p.scanSymbol));
    intro->addWidget(m_scan, 0, Qt::AlignVCenter);
    column->addLayout(intro);

    auto* scope = new SettingsCard(toQt(p.scopeTitle), toQt(p.scopeSymbol), this);
    m_personal = settingsSwitch("personalFolderSwitch");
    m_personalRow = new SettingsRow({}, {}, m_personal);
    m_trash = settingsSwitch("trashReviewSwitch");
    m_trashRow = new SettingsRow({}, {}, m_trash);
    m_manage = tessikSecondaryAction({});
    m_manage->setObjectName("manageExclusions");
    m_exclusionsRow = new SettingsRow({}, {}, m_manage);
    m_remember = settingsSwitch("rememberKeepSwitch");
    m_rememberRow = new SettingsRow({}, {}, m_remember);
    scope->addContent(m_personalRow);
    scope->addContent(new Divider);
    scope->addContent(m_trashRow);
    scope->addContent(new Divider);
    scope->addContent(m_exclusionsRow);
    scope->addContent(new Divider);
    scope->addContent(m_rememberRow);
    column->addWidget(scope);

    auto* access = new SettingsCard(toQt(p.accessTitle), toQt(p.accessSymbol), this);
    access->setObjectName("accessCard");
    m_permission = new DesignLabel({}, TXType::secondary, TXColor::secondary);
    m_permission->setObjectName("permissionStatus");
    auto* text = new QWidget;
    auto* textLayout = new QVBoxLayout(text);
    textLayout->setContentsMargins(0, 0, 0, 12);
    textLayout->addWidget(m_permission);
    access->addContent(text);
    m_filesAndFolders = tessikSecondaryAction({});
    m_filesAndFolders->setObjectName("filesAndFolders");
    m_fullDiskAccess = tessikSecondaryAction({});
    m_fullDiskAccess->setObjectName("fullDiskAccess");
    // The container becomes the parent of both buttons, so only the container is added to the
    // card.
    m_accessButtons = new views::SettingsAccessButtons(m_filesAndFolders, m_fullDiskAccess, nullptr);
    access->addContent(m_accessButtons);
    column->addWidget(access);

    // Captures nothing, so each handler can hold its own copy. The callback is passed from
    // m_actions at click time, and an empty one is skipped, where calling it would throw
    // std::bad_function_call.
    const auto call = [](const std::function<void()>& f) {
        if (f) f();
    };
    connect(m_scan, &QAbstractButton::clicked, this, [this, call] { call(m_actions.scan); });
    connect(m_manage, &QAbstractButton::clicked, this, [this, call] { call(m_actions.manageExclusions); });
    connect(m_filesAndFolders, &QAbstractButton::clicked, this, [this, call] { call(m_actions.openFilesAndFolders); });
    connect(m_fullDiskAccess, &QAbstractButton::clicked, this, [this, call] { call(m_actions.openFullDiskAccess); });
    const auto set = [](const std::function<void(bool)>& f, bool on) {
        if (f) f(on);
    };
    // The value passed on is the state after the click. The box has already changed by then, and
    // the next present() sets it to the presented value.
    connect(m_personal, &QCheckBox::clicked, this, [this, set](bool on) { set(m_actions.setPersonalFolderReview, on); });
    connect(m_trash, &QCheckBox::clicked, this, [this, set](bool on) { set(m_actions.setTrashReview, on); });
    connect(m_remember, &QCheckBox::clicked, this, [this, set](bool on) { set(m_actions.setRememberKeepChoices, on); });
    present(p);
}

void ScanningSettingsPane::present(const ScanningPanePresentation& p) {
    m_intro->setText(toQt(p.intro));
    m_scan->setTitle(toQt(p.scanTitle));
    m_scan->setEnabled(p.scanEnabled);
    applySwitch(m_personalRow, m_personal, p.personalFolders);
    applySwitch(m_trashRow, m_trash, p.trashReview);
    m_exclusionsRow->setTitle(toQt(p.exclusionsTitle));
    m_exclusionsRow->setDetail(toQt(p.exclusionSummary));
    m_manage->setTitle(toQt(p.manageTitle));
    applySwitch(m_rememberRow, m_remember, p.rememberKeepChoices);
    m_permission->setText(toQt(p.permissionStatus));
    // A missing title clears the text, and the next line hides the button. Hiding is what makes
    // the container count its size as 0 by 0.
    m_filesAndFolders->setTitle(toQt(p.filesAndFoldersTitle.value_or("")));
    m_filesAndFolders->setVisible(p.filesAndFoldersTitle.has_value());
    m_fullDiskAccess->setTitle(toQt(p.fullDiskAccessTitle.value_or("")));
    m_fullDiskAccess->setVisible(p.fullDiskAccessTitle.has_value());
    // Tests whether the titles are present, not whether they hold text. With neither, the whole
    // container is hidden and leaves no empty strip in the card.
    m_accessButtons->setVisible(p.filesAndFoldersTitle || p.fullDiskAccessTitle);
    // Must follow the title and visibility changes above, because the container's hints are
    // computed from them. It tells the enclosing layout to drop the sizes it remembers and ask
    // again.
    m_accessButtons->updateGeometry();
}

// Computed from the current width at each call, so the answer is meaningful only once the pane has
// been laid out.
bool ScanningSettingsPane::accessButtonsStacked() const { return m_accessButtons->isStacked(); }

}  // namespace dravik

#include "ScanningSettingsPane.moc"
