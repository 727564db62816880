#include "screens/views/cleanup/CleanupSheet.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

#include "core/PathRules.h"
#include "design/views/AtmosphericCanvas.h"
#include "design/views/DesignContext.h"
#include "model/TessikModel.h"
#include "platform/Paths.h"
#include "screens/cleanup/TessikCleanupScreensModel.h"
#include "screens/views/cleanup/CleanupSheetContent.h"
#include "screens/views/cleanup/CleanupSheetHeading.h"

namespace dravik {

CleanupSheet::CleanupSheet(std::shared_ptr<CleanupScreensModel> model, std::shared_ptr<CleanupSheetAgentSource> agent,
                           CleanupPlan plan, QWidget* parent)
    : QWidget(parent),
      m_model(std::move(model)),
      m_agent(std::move(agent)),
      m_plan(std::make_shared<const CleanupPlan>(std::move(plan))),
      m_home(PathRules::standardize(Paths::home())),
      m_content(new CleanupSheetContent(m_plan, m_home, this)) {
    if (!m_model || !m_agent) throw std::invalid_argument("CleanupSheet needs a model and an agent source");
    setObjectName(QStringLiteral("dravik.cleanup.sheet"));
    setFixedWidth(CleanupSheetContent::kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_content);
    column->addStretch(1);
    DesignContext::repaintOnChange(this);
    connect(m_content, &CleanupSheetContent::preferredSizeChanged, this, &CleanupSheet::preferredSizeChanged);

    m_modelObservation = m_model->observe([this] { schedule(); });
    m_agentObservation = m_agent->observe([this] { schedule(); });
    render();
    // Assistive focus lands on the heading once the sheet is on screen.
    QTimer::singleShot(0, this, [this] {
        if (m_stage) m_content->focusHeading();
    });
}

CleanupSheet::CleanupSheet(std::shared_ptr<TessikModel> model, std::shared_ptr<CleanupSheetAgentSource> agent,
                           CleanupPlan plan, QWidget* parent)
    : CleanupSheet(std::make_shared<TessikCleanupScreensModel>(std::move(model)), std::move(agent), std::move(plan),
                   parent) {}

CleanupSheet::~CleanupSheet() = default;

void CleanupSheet::schedule() {
    if (m_pending) return;
    m_pending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_pending = false;
            render();
        },
        Qt::QueuedConnection);
}

void CleanupSheet::render() {
    CleanupSheetInputs inputs =
        CleanupSheetInputs::read(*m_model, m_agent->values(m_plan->id), m_plan->id, m_home);
    m_stage = CleanupSheetStage::of(inputs, *m_plan);
    const bool wasShown = !m_content->isHidden();
    if (m_stage) {
        m_content->present(*m_stage, inputs);
        m_content->show();
    } else {
        m_content->hide();
    }
    if (wasShown != !m_content->isHidden()) emit preferredSizeChanged();
}

bool CleanupSheet::allowsDismissal() const { return !m_stage || m_stage->allowsDismissal(); }

void CleanupSheet::dismiss() { m_model->closeCleanupSheet(); }

SheetHost::Sheet CleanupSheet::hostedSheet() {
    SheetHost::Sheet sheet;
    sheet.content = this;
    sheet.size = sizeHint();
    sheet.priority = SheetHost::Priority::review;
    sheet.heading = m_content->heading();
    sheet.escapeDismisses = [this] { return allowsDismissal(); };
    // The host deletes the sheet before it calls this: hold the model only.
    sheet.dismissed = [model = m_model] { model->closeCleanupSheet(); };
    return sheet;
}

QSize CleanupSheet::sizeHint() const {
    return {CleanupSheetContent::kWidth, m_content->isHidden() ? 0 : m_content->sizeHint().height()};
}

void CleanupSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    AtmosphericCanvas::paint(painter, QRectF(rect()));
}

}  // namespace dravik
