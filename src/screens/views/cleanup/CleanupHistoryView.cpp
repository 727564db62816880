#include "screens/views/cleanup/CleanupHistoryView.h"

#include <QAbstractListModel>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <stdexcept>

#include "core/PathRules.h"
#include "design/TXType.h"
#include "design/views/DesignLabel.h"
#include "design/views/EmptyState.h"
#include "design/views/PageColumnLayout.h"
#include "design/views/PageHeader.h"
#include "design/views/QtText.h"
#include "design/views/TXCard.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "screens/cleanup/CleanupReceiptsModelAdapter.h"
#include "screens/cleanup/CleanupReceiptsPort.h"
#include "screens/views/cleanup/CleanupReceiptList.h"
#include "screens/views/cleanup/HistoryDetail.h"

namespace dravik {
// The picker's entries, formatted only when the picker asks for them.
class ReceiptPickerModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    void setReceipts(std::shared_ptr<const std::vector<ReceiptSummary>> receipts, std::string locale) {
        beginResetModel();
        m_receipts = std::move(receipts);
        m_locale = std::move(locale);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() || !m_receipts ? 0 : static_cast<int>(m_receipts->size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount({})) return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return toQt(receiptPickerEntry((*m_receipts)[static_cast<std::size_t>(index.row())], m_locale));
        return {};
    }

private:
    std::shared_ptr<const std::vector<ReceiptSummary>> m_receipts;
    std::string m_locale;
};

CleanupHistoryView::CleanupHistoryView(std::shared_ptr<CleanupReceiptsPort> model, std::shared_ptr<Clock> clock,
                                       QWidget* trailing, std::string locale, QWidget* parent)
    : QWidget(parent),
      m_model(std::move(model)),
      m_clock(std::move(clock)),
      m_locale(std::move(locale)),
      m_home(PathRules::standardize(Paths::home())) {
    if (!m_model || !m_clock) throw std::invalid_argument("CleanupHistoryView needs a model and a clock");
    setObjectName(QStringLiteral("dravik.receipts"));
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new PageHeader(QString::fromUtf8(CleanupReceiptsPage::kTitle),
                                     QString::fromUtf8(CleanupReceiptsPage::kSubtitle), std::nullopt, trailing));

    m_emptyCard = new QWidget;
    auto* emptyColumn = new QVBoxLayout(m_emptyCard);
    emptyColumn->setContentsMargins(0, 0, 0, 0);
    m_emptyCard->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(m_emptyCard);

    m_body = new QWidget;
    m_bodyLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(static_cast<int>(CleanupReceiptsLayout::kWideSpacing));
    m_list = new CleanupReceiptList;
    connect(m_list, &CleanupReceiptList::receiptChosen, this,
            [this](const Uuid& id) { perform({CleanupReceiptsAction::Kind::selectReceipt, id}); });
    m_listCard = new TXCard(m_list, 8);
    m_listCard->setFixedWidth(static_cast<int>(CleanupReceiptsLayout::kListWidth));
    m_listCard->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

    m_pickerRow = new QWidget;
    auto* pickerLine = new QHBoxLayout(m_pickerRow);
    pickerLine->setContentsMargins(0, 0, 0, 0);
    pickerLine->setSpacing(8);
    pickerLine->addWidget(new DesignLabel(QString::fromUtf8(CleanupReceiptsPage::kPickerLabel), TXType::body, TXColor::text));
    m_picker = new QComboBox;
    m_picker->setObjectName(QStringLiteral("dravik.receipts.picker"));
    m_picker->setAccessibleName(QString::fromUtf8(CleanupReceiptsPage::kPickerLabel));
    // Sized without measuring every entry: a long history stays cheap.
    m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_picker->setMinimumContentsLength(24);
    m_picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_pickerModel = new ReceiptPickerModel(m_picker);
    m_picker->setModel(m_pickerModel);
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        if (m_summaries && index >= 0 && index < static_cast<int>(m_summaries->size()))
            perform({CleanupReceiptsAction::Kind::selectReceipt, (*m_summaries)[static_cast<std::size_t>(index)].id});
    });
    pickerLine->addWidget(m_picker, 1);

    m_detailScroll = new QScrollArea;
    m_detailScroll->setObjectName(QStringLiteral("dravik.receipts.detailScroll"));
    m_detailScroll->setWidgetResizable(true);
    m_detailScroll->setFrameShape(QFrame::NoFrame);
    m_detailScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_detailScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_detailScroll->setAutoFillBackground(false);
    m_detailScroll->viewport()->setAutoFillBackground(false);

    m_bodyLayout->addWidget(m_listCard);
    m_bodyLayout->addWidget(m_pickerRow);
    m_bodyLayout->addWidget(m_detailScroll, 1);
    m_pickerRow->hide();
    column->addWidget(m_body, 1);
    m_body->installEventFilter(this);

    auto* frame = new PageColumnLayout(PageColumnLayout::Margins::frame, this);
    frame->addWidget(page);

    m_observation = m_model->observe([this] { schedule(); });
    refresh();
}

CleanupHistoryView::CleanupHistoryView(std::shared_ptr<TessikModel> model, std::shared_ptr<Clock> clock,
                                       QWidget* trailing, QWidget* parent)
    : CleanupHistoryView(std::make_shared<CleanupReceiptsModelAdapter>(std::move(model)), std::move(clock), trailing, {},
                         parent) {}

CleanupHistoryView::~CleanupHistoryView() = default;

void CleanupHistoryView::schedule() {
    if (m_pending) return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            refresh();
        },
        Qt::QueuedConnection);
}

void CleanupHistoryView::refresh() {
    const Date now = m_clock->now();
    const std::vector<const CleanupRecord*> receipts = m_model->selectedVolumeHistory();
    const StorageVolume& volume = m_model->selectedVolume();
    const std::uint64_t version = m_model->historyVersion();
    const bool listChanged = !m_version || *m_version != version || m_volumeID != volume.id ||
                             m_volumeIsStartup != volume.isStartup;
    if (listChanged) {
        auto summaries = std::make_shared<std::vector<ReceiptSummary>>();
        summaries->reserve(receipts.size());
        for (const CleanupRecord* r : receipts) summaries->push_back(ReceiptSummary::of(*r));
        m_summaries = std::move(summaries);
        m_version = version;
        m_volumeID = volume.id;
        m_volumeIsStartup = volume.isStartup;
        m_pickerModel->setReceipts(m_summaries, m_locale);
    }

    m_empty = receipts.empty();
    m_emptyCard->setVisible(m_empty);
    m_body->setVisible(!m_empty);
    if (m_empty) {
        showEmptyState(volume.name);
        if (m_detail) {
            delete m_detailScroll->takeWidget();
            m_detail = nullptr;
            m_shown.reset();
        }
        return;
    }

    const CleanupRecord* selected = m_model->selectedHistoryRecord();
    const std::optional<Uuid> selectedID = selected ? std::optional<Uuid>(selected->id) : std::nullopt;
    m_list->setReceipts(m_summaries, selectedID, now, m_locale);
    for (std::size_t i = 0; i < m_summaries->size(); ++i)
        if ((*m_summaries)[i].id == selectedID) {
            if (m_picker->currentIndex() != static_cast<int>(i)) {
                const QSignalBlocker quiet(m_picker);
                m_picker->setCurrentIndex(static_cast<int>(i));
            }
            break;
        }

    if (!selected) return;
    const HistoryDetailFlags flags{m_model->isVolumeConnected(*selected), m_model->isScanning(),
                                   m_model->cleanupActivity()};
    const bool sameDetail = m_detail && !listChanged && m_shown && m_shown->id == selected->id &&
                            m_flags.connected == flags.connected && m_flags.isScanning == flags.isScanning &&
                            m_flags.activity == flags.activity;
    if (sameDetail) return;
    const bool sameReceipt = m_detail && m_shown && m_shown->id == selected->id;
    m_shown = std::make_shared<const CleanupRecord>(*selected);
    m_flags = flags;
    const int scrolled = m_detailScroll->verticalScrollBar()->value();
    auto* detail = new HistoryDetail(m_shown, HistoryDetailPresentation(*m_shown, flags, now, m_locale), flags, m_home);
    connect(detail, &HistoryDetail::openTrashRequested, this,
            [this] { perform({CleanupReceiptsAction::Kind::openTrash, std::nullopt}); });
    connect(detail, &HistoryDetail::restoreAllRequested, this,
            [this] { perform({CleanupReceiptsAction::Kind::restoreAll, std::nullopt}); });
    connect(detail, &HistoryDetail::restoreItemRequested, this,
            [this](const Uuid& id) { perform({CleanupReceiptsAction::Kind::restoreItem, id}); });
    delete m_detailScroll->takeWidget();
    m_detailScroll->setWidget(detail);
    m_detail = detail;
    m_detail->followScrolling(m_detailScroll);
    if (sameReceipt && scrolled > 0)
        QTimer::singleShot(0, m_detailScroll, [area = m_detailScroll, scrolled] { area->verticalScrollBar()->setValue(scrolled); });
}

void CleanupHistoryView::showEmptyState(const std::string& volumeName) {
    if (m_emptyVolumeName == volumeName) return;
    m_emptyVolumeName = volumeName;
    QLayoutItem* old = m_emptyCard->layout()->takeAt(0);
    if (old) {
        delete old->widget();
        delete old;
    }
    m_emptyState = new EmptyState(QString::fromUtf8(CleanupReceiptsPage::kEmptySymbol),
                                  QString::fromUtf8(CleanupReceiptsPage::kEmptyTitle),
                                  toQt(CleanupReceiptsPage::emptyMessage(volumeName)),
                                  QString::fromUtf8(CleanupReceiptsPage::kEmptyAction),
                                  [this] { perform({CleanupReceiptsAction::Kind::openCleanup, std::nullopt}); });
    auto* card = new TXCard(m_emptyState, 20);
    card->setObjectName(QStringLiteral("dravik.receipts.empty"));
    m_emptyCard->layout()->addWidget(card);
}

void CleanupHistoryView::perform(const CleanupReceiptsAction& action) {
    // The detail's buttons act on the receipt it shows, as copied.
    dravik::perform(action, m_shown.get(), *m_model);
}

bool CleanupHistoryView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_body && event->type() == QEvent::Resize) applyWidth(m_body->width());
    return QWidget::eventFilter(watched, event);
}

void CleanupHistoryView::applyWidth(int width) {
    const bool wide = CleanupReceiptsLayout::isWide(width);
    if (wide == m_wide) return;
    m_wide = wide;
    m_bodyLayout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_bodyLayout->setSpacing(static_cast<int>(wide ? CleanupReceiptsLayout::kWideSpacing
                                                   : CleanupReceiptsLayout::kStackedSpacing));
    m_listCard->setVisible(wide);
    m_pickerRow->setVisible(!wide);
}

}  // namespace dravik
