/*
 * Builds the sheet's widgets once and then refills them on each present() call. A stage and its
 * inputs are turned into a header value; its optional parts decide which header widgets are
 * visible, and the stage itself goes on to the item list. The footer is created and placed here
 * but filled from outside through footer(). Later questions, such as deleteForGoodAfter(), are
 * answered from the header the last present() left behind. When the stage's key changes, a picture
 * of the old content is laid over the new and faded away.
 */
#include "screens/views/cleanup/CleanupSheetContent.h"

#include <QAccessible>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

#include "design/Motion.h"
#include "design/views/DesignAnimation.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/QtText.h"
#include "design/views/ReviewReasonNoteView.h"
#include "design/views/SymbolTextBadge.h"
#include "screens/views/cleanup/CleanupDiskMeterView.h"
#include "screens/views/cleanup/CleanupSheetFooterView.h"
#include "screens/views/cleanup/CleanupSheetHeading.h"
#include "screens/views/cleanup/CleanupSheetItemList.h"

namespace dravik {
namespace {


// The sheet's own spring: response 0.35 s, critically damped.
constexpr double kSpringResponse = 0.35;
constexpr double kSpringDamping = 1.0;
// A plain function, because QEasingCurve takes a function pointer. Progress from 0 to 1 is
// stretched to seconds over the spring's settle time and the spring is read at that moment. A
// spring only approaches its target, so the end is pinned to exactly 1.
qreal sheetSpring(qreal progress) {
    if (progress >= 1) return 1;
    return Motion::spring(progress * Motion::springSettleDuration(kSpringResponse, kSpringDamping), kSpringResponse,
                          kSpringDamping);
}

// A hairline across the sheet.
class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent) : QWidget(parent) {
        setFixedHeight(1);
        DesignContext::repaintOnChange(this);
    }

protected:
    // The colour is looked up at paint time, so a repaint is enough to follow a change in the
    // design context.
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), DesignContext::shared().color(TXColor::line));
    }
};

// The content as it was before a stage change, fading out over the new one.
class FadingSnapshot : public QWidget {
public:
    // Owned by the parent, but removes itself when the fade ends, so the creator need not keep a
    // pointer.
    FadingSnapshot(const QPixmap& pixmap, QWidget* parent) : QWidget(parent), m_pixmap(pixmap) {
        // Clicks pass through to the live controls underneath while the fade is still running.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The pixmap counts device pixels: on a screen with ratio 2 a 640 point sheet is grabbed
        // 1280 pixels wide, and the device-independent size brings that back to 640.
        setGeometry(QRect(QPoint(0, 0), pixmap.deviceIndependentSize().toSize()));
        auto* animation = new QVariantAnimation(this);
        QEasingCurve curve;
        curve.setCustomType(sheetSpring);
        animation->setEasingCurve(curve);
        // The duration is the same settle time that sheetSpring() stretches over, converted from
        // seconds to milliseconds; if the two differed, the curve would run at the wrong speed.
        animation->setDuration(static_cast<int>(
            std::lround(Motion::springSettleDuration(kSpringResponse, kSpringDamping) * 1000)));
        animation->setStartValue(1.0);
        animation->setEndValue(0.0);
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_opacity = value.toDouble();
            update();
        });
        // Deletion waits for the event loop, because the animation is a child of this widget and
        // is still emitting its signal here.
        connect(animation, &QVariantAnimation::finished, this, &QObject::deleteLater);
        animation->start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.drawPixmap(0, 0, m_pixmap);
    }

private:
    QPixmap m_pixmap;
    double m_opacity = 1;
};

}  // namespace

// Members are initialised in the order they are declared, so m_plan is set before m_facts reads
// it. The parameter has been moved from by then, which is why the later initialisers use the
// member. The list shares the same plan and facts objects.
CleanupSheetContent::CleanupSheetContent(std::shared_ptr<const CleanupPlan> plan, std::string home, QWidget* parent)
    : QWidget(parent),
      m_plan(std::move(plan)),
      m_facts(std::make_shared<const CleanupSheetPlanFacts>(CleanupSheetPlanFacts::of(*m_plan))),
      m_headerBox(new QWidget(this)),
      m_heading(new CleanupSheetHeading(this)),
      m_queue(new SymbolTextBadge(this)),
      m_note(new ReviewReasonNoteView(this)),
      m_request(new QWidget(this)),
      m_deleteForGood(new QCheckBox(m_request)),
      m_requestTitle(new DesignLabel({}, TXType::secondary.withWeight(FontWeight::semibold), TXColor::text, m_request)),
      m_meter(new CleanupDiskMeterView(this)),
      m_list(new CleanupSheetItemList(m_plan, m_facts, std::move(home), this)),
      m_footer(new CleanupSheetFooterView(this)) {
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* headerColumn = new QVBoxLayout(m_headerBox);
    headerColumn->setContentsMargins(32, 28, 32, 22);
    headerColumn->setSpacing(18);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(m_heading, 1, Qt::AlignTop);
    top->addWidget(m_queue, 0, Qt::AlignTop);
    headerColumn->addLayout(top);

    m_queue->setObjectName(QStringLiteral("dravik.cleanup.queue"));
    m_queue->setToolTip(QString::fromUtf8(CleanupSheetHeader::kQueueHelp));
    // Symbol, colours and padding are set once with an empty text; present() reads this content
    // back and replaces just the text.
    m_queue->setContent({QString::fromUtf8(CleanupSheetHeader::kQueueSymbol), {},
                         TXType::metadata.withWeight(FontWeight::medium), TXColor::secondary, TXColor::surfaceMuted, 10,
                         5});
    headerColumn->addWidget(m_note);

    auto* requestRow = new QHBoxLayout(m_request);
    requestRow->setContentsMargins(0, 0, 0, 0);
    requestRow->setSpacing(8);
    m_deleteForGood->setObjectName(QStringLiteral("dravik.cleanup.deleteForGoodAfter"));
    requestRow->addWidget(m_deleteForGood, 0, Qt::AlignTop);
    auto* requestText = new QVBoxLayout;
    requestText->setSpacing(2);
    requestText->addWidget(m_requestTitle);
    requestText->addWidget(new DesignLabel(QString::fromUtf8(CleanupSheetHeader::kFreeSpaceRequestDetail),
                                           TXType::metadata, TXColor::secondary, m_request));
    requestRow->addLayout(requestText, 1);
    headerColumn->addWidget(m_request);
    headerColumn->addWidget(m_meter);
    column->addWidget(m_headerBox);

    column->addWidget(new Divider(this));
    column->addWidget(m_list);
    column->addWidget(new Divider(this));

    // A fixed vertical policy holds the footer at its hinted height, so a sheet that is too short
    // does not squeeze the buttons.
    m_footer->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    column->addWidget(m_footer);

    connect(m_list, &CleanupSheetItemList::listHeightChanged, this, &CleanupSheetContent::preferredSizeChanged);
}

CleanupSheetContent::~CleanupSheetContent() = default;

const std::optional<CleanupSheetStage>& CleanupSheetContent::stage() const { return m_shownStage; }

// The switch keeps its tick while it is hidden, so the tick counts only if the current header
// offers the choice.
bool CleanupSheetContent::deleteForGoodAfter() const {
    return m_header.offersDeleteForGood && m_deleteForGood->isChecked();
}

void CleanupSheetContent::present(CleanupSheetStage stage, const CleanupSheetInputs& inputs) {
    // The first presentation counts as a key change but has no earlier content to fade from, hence
    // the separate test of m_shownStage below.
    const bool keyChanged = !m_shownStage || m_shownStage->key() != stage.key();
    QPixmap before;
    // The picture has to be taken before any widget is touched. If an earlier snapshot is still
    // fading, it is a child and is grabbed too, so the new fade starts from what was on screen.
    if (m_shownStage && keyChanged && DesignAnimation::shouldAnimate(this)) before = grab();

    // The stage is read here and copied on the next line before it is moved into the shared
    // object; moving it sooner would leave both with an emptied value.
    m_header = presentCleanupSheetHeader(*m_plan, *m_facts, stage, inputs);
    m_shownStage = stage;
    m_stage = std::make_shared<const CleanupSheetStage>(std::move(stage));

    m_heading->setTexts(toQt(m_header.hero), m_header.heroColor, toQt(m_header.caption), toQt(m_header.accessibilityHeading));
    m_queue->setVisible(m_header.queueBadge.has_value());
    if (m_header.queueBadge) {
        SymbolTextBadge::Content badge = m_queue->content();
        badge.text = toQt(*m_header.queueBadge);
        m_queue->setContent(badge);
        m_queue->setAccessibleName(badge.text);
    }
    // A hidden widget takes no room in the layout, so an absent note leaves no gap in the header.
    // The badge and the request row rely on the same behaviour.
    m_note->setVisible(m_header.noteContent.has_value());
    if (m_header.noteContent) {
        m_note->setNote(*m_header.noteContent);
        m_note->setObjectName(m_header.note == CleanupSheetHeader::Note::agentProposal
                                  ? QStringLiteral("dravik.cleanup.agentProposal")
                                  : QStringLiteral("dravik.cleanup.floorReview"));
    }
    m_request->setVisible(m_header.freeSpaceRequestTitle.has_value());
    if (m_header.freeSpaceRequestTitle) {
        m_requestTitle->setText(toQt(*m_header.freeSpaceRequestTitle));
        m_deleteForGood->setAccessibleName(toQt(*m_header.freeSpaceRequestTitle));
        m_deleteForGood->setAccessibleDescription(QString::fromUtf8(CleanupSheetHeader::kFreeSpaceRequestDetail));
    }
    m_meter->setMeter(CleanupDiskMeter(inputs.disk, m_header.meterSegment));
    m_list->setStage(m_stage);
    // The header's texts wrap at the sheet's one width: it takes that whole
    // height, so a squeeze falls on the list alone.
    m_headerBox->setFixedHeight(m_headerBox->heightForWidth(kWidth));

    // The fade starts last, over content that is already complete. A null pixmap means no fade was
    // wanted.
    if (!before.isNull()) crossFade(before);
}

// The wrapping labels make the height depend on the width, so the height is asked for at the
// sheet's fixed width; the plain size hint serves if the layout reports no such dependence.
int CleanupSheetContent::preferredHeight() const {
    return hasHeightForWidth() ? heightForWidth(kWidth) : sizeHint().height();
}

// A child added to a visible parent stays hidden until it is shown, and raising it puts it above
// the new content.
void CleanupSheetContent::crossFade(const QPixmap& before) {
    auto* snapshot = new FadingSnapshot(before, this);
    snapshot->show();
    snapshot->raise();
}

// The accessibility event is sent in addition to setFocus(), so assistive technologies are told
// even when the heading already held keyboard focus. It can live on the stack because Qt does not
// take ownership of it.
void CleanupSheetContent::focusHeading() {
    m_heading->setFocus(Qt::OtherFocusReason);
    QAccessibleEvent event(m_heading, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

}  // namespace dravik
