#include "screens/views/clean/ScanProgressView.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "design/TXType.h"
#include "design/views/DesignAccessibility.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignPainting.h"
#include "design/views/QtText.h"
#include "design/views/SymbolTile.h"
#include "design/views/TXCard.h"
#include "design/views/TessikButton.h"
#include "model/views/ModelChangeRelay.h"
#include "screens/clean/CleanStatusModelAdapter.h"
#include "screens/views/clean/ScanCategoryProgressRow.h"

namespace dravik {

// A thin linear bar of the share of categories done, in the accent colour.
class ScanProgressBar : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit ScanProgressBar(QWidget* parent) : QWidget(parent) {
        setFixedHeight(6);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        DesignContext::repaintOnChange(this);
    }
    void set(double fraction, const QString& label, const QString& value) {
        m_fraction = fraction;
        m_value = value;
        setAccessibleName(label);
        update();
    }
    double fraction() const { return m_fraction; }
    QAccessible::Role accessibleElementRole() const override { return QAccessible::ProgressBar; }
    QString accessibleElementValue() const override { return m_value; }

protected:
    void paintEvent(QPaintEvent*) override {
        const DesignContext& context = DesignContext::shared();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor track = context.color(TXColor::line);
        DesignPainting::fillRoundedRect(p, rect(), height() / 2.0, track);
        if (m_fraction > 0)
            DesignPainting::fillRoundedRect(p, QRectF(0, 0, width() * m_fraction, height()), height() / 2.0,
                                            context.color(TXColor::accent));
    }

private:
    double m_fraction = 0;
    QString m_value;
};

namespace {
constexpr FontSpec kTitle2 = TXType::title2.withWeight(FontWeight::semibold);
}  // namespace

ScanProgressView::ScanProgressView(std::shared_ptr<TessikModel> model, QWidget* parent)
    : ScanProgressView(std::make_shared<CleanStatusModelAdapter>(std::move(model)), parent) {}

ScanProgressView::ScanProgressView(std::shared_ptr<CleanStatusPort> status, QWidget* parent)
    : QWidget(parent), m_status(std::move(status)), m_relay(std::make_unique<ModelChangeRelay>(*m_status)) {
    setObjectName(QStringLiteral("scanProgress"));
    auto* content = new QWidget();
    auto* stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* top = new QHBoxLayout();
    top->setSpacing(12);
    auto* left = new QVBoxLayout();
    left->setSpacing(5);
    m_headline = new DesignLabel({}, kTitle2, TXColor::text, content);
    m_headline->setObjectName(QStringLiteral("scanHeadline"));
    left->addWidget(m_headline);
    left->addWidget(new DesignLabel(toQt(m_presentation.subheadline), TXType::secondary, TXColor::secondary, content));
    top->addLayout(left, 1);
    auto* right = new QVBoxLayout();
    right->setSpacing(3);
    m_counter = new DesignLabel({}, kTitle2.withMonospacedDigits(), TXColor::text, content);
    m_counter->setObjectName(QStringLiteral("scanCounter"));
    m_counter->setLines(DesignLabel::Lines::single);
    m_counter->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_counter->setAlignment(Qt::AlignRight);
    right->addWidget(m_counter, 0, Qt::AlignRight);
    auto* caption = new DesignLabel(toQt(m_presentation.counterCaption), TXType::metadata, TXColor::secondary, content);
    caption->setLines(DesignLabel::Lines::single);
    caption->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    right->addWidget(caption, 0, Qt::AlignRight);
    top->addLayout(right);
    stack->addLayout(top);

    stack->addSpacing(20);
    m_bar = new ScanProgressBar(content);
    m_bar->setObjectName(QStringLiteral("scanBar"));
    stack->addWidget(m_bar);
    stack->addSpacing(20);

    auto* rows = new QVBoxLayout();
    rows->setSpacing(8);
    for (auto& row : m_rows) {
        row = new ScanCategoryProgressRow(content);
        rows->addWidget(row);
    }
    stack->addLayout(rows);

    stack->addSpacing(18);
    auto* bottom = new QHBoxLayout();
    bottom->setSpacing(6);
    SymbolTile::Style plain;
    plain.side = 16;
    plain.symbolSize = 12;
    plain.tint = TXColor::secondary;
    plain.fillOpacity = 0;
    bottom->addWidget(new SymbolTile(toQt(m_presentation.privacySymbol), plain, content), 0, Qt::AlignVCenter);
    auto* privacy = new DesignLabel(toQt(m_presentation.privacyNote), TXType::metadata, TXColor::secondary, content);
    privacy->setLines(DesignLabel::Lines::single);
    privacy->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    bottom->addWidget(privacy, 0, Qt::AlignVCenter);
    bottom->addStretch(1);
    m_stop = tessikSecondaryAction(toQt(m_presentation.stopTitle), content);
    m_stop->setObjectName(QStringLiteral("stopScan"));
    connect(m_stop, &QAbstractButton::clicked, this, &ScanProgressView::stop);
    bottom->addWidget(m_stop);
    stack->addLayout(bottom);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new TXCard(content, 26, this));

    connect(m_relay.get(), &ModelChangeRelay::changed, this, &ScanProgressView::render);
    render();
}

ScanProgressView::~ScanProgressView() = default;

void ScanProgressView::render() {
    const std::optional<ScanProgressState>& progress = m_status->scanProgress();
    m_presentation = presentScanProgress(progress ? &*progress : nullptr, m_status->selectedVolumeIsStartup(),
                                         m_status->excludedCategories());
    m_headline->setText(toQt(m_presentation.headline));
    m_counter->setText(toQt(m_presentation.counter));
    m_bar->set(m_presentation.fraction, toQt(m_presentation.barLabel), toQt(m_presentation.barValue));
    for (std::size_t i = 0; i < m_rows.size(); ++i) m_rows[i]->setPresentation(m_presentation.rows[i]);
}

void ScanProgressView::stop() {
    // Cancels the scan task and tells the person; the scan ends when the
    // scanner notices, and the card stays until then.
    m_status->stopScan();
}

}  // namespace dravik

#include "ScanProgressView.moc"
