/*
 * Shows one collapsible group of cleanup candidates: a header that is always there and a list of
 * rows that exists only while the group is open. The group decides nothing itself. Header clicks
 * go out through the handlers, as a request to toggle the expansion key or to select the eligible
 * candidates, and the display changes only when the owner calls setPresentation again. That call
 * updates the header, creates or deletes the rows and then fills them.
 */
#include "screens/views/clean/CleanupGroup.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "design/views/AnimatedValue.h"
#include "design/views/DesignAnimation.h"
#include "design/views/DesignContext.h"
#include "design/views/DesignLabel.h"
#include "design/views/DesignToolTip.h"
#include "design/views/QtText.h"
#include "design/views/SymbolIcon.h"
#include "design/views/SymbolTile.h"
#include "screens/views/clean/CleanupCheckbox.h"
#include "screens/views/clean/TextRunsLabel.h"

namespace dravik {

// The disclosure chevron, a quarter turn while the group is open; the turn
// eases out over 0.18 seconds.
class CleanupChevron : public QWidget {
public:
    explicit CleanupChevron(QWidget* parent) : QWidget(parent), m_angle(this, 180, DesignAnimation::easeOut(), 0) {
        setFixedSize(18, 18);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    double angle() const { return m_angle.value(); }
    void turn(bool open) {
        const double target = open ? 90 : 0;
        // Skips only when the chevron already rests at the wanted angle, as on a render that did
        // not open or close the group. A turn still under way gets past this test, so it can be
        // sent back: closing halfway through changes the target from 90 to 0.
        if (m_angle.target() == target && !m_angle.isRunning() && m_angle.value() == target) return;
        if (DesignAnimation::shouldAnimate(this))
            m_angle.setTarget(target);
        else
            m_angle.jumpTo(target);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Moves the origin to the centre for the rotation and back again. Without this the chevron
        // would turn about the top left corner and swing out of its 18-pixel box. At 90 degrees
        // the right-pointing symbol points down.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(m_angle.value());
        p.translate(-width() / 2.0, -height() / 2.0);
        SymbolIcon::paint(p, rect(), "chevron.right", 12, DesignContext::shared().color(TXColor::tertiary));
    }

private:
    AnimatedValue m_angle;
};

CleanupGroupHeader::CleanupGroupHeader(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("cleanupGroupHeader"));
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 11, 14, 11);
    row->setSpacing(12);

    m_checkbox = new CleanupCheckbox(this);
    connect(m_checkbox, &QAbstractButton::clicked, this, &CleanupGroupHeader::checkboxClicked);
    // Takes the checkbox's width of 28 when a group has none, so icons and titles line up from
    // group to group.
    m_blank = new QWidget(this);
    m_blank->setFixedSize(28, 22);
    // Clicks here fall through to the header and toggle the group; the checkbox keeps its own
    // clicks, so selecting does not also toggle.
    m_blank->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_checkbox);
    row->addWidget(m_blank);

    SymbolTile::Style tile;
    tile.side = 34;
    tile.cornerRadius = 9;
    tile.symbolSize = 16;
    tile.tint = TXColor::accentDeep;
    tile.fill = TXColor::accentSoft;
    m_icon = new SymbolTile(QString(), tile, this);
    m_icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_icon);

    auto* text = new QVBoxLayout();
    text->setSpacing(2);
    m_title = new DesignLabel(QString(), TXType::body.withWeight(FontWeight::semibold), TXColor::text, this);
    m_title->setLines(DesignLabel::Lines::single);
    m_detail = new DesignLabel(QString(), TXType::metadata, TXColor::secondary, this);
    m_detail->setLines(DesignLabel::Lines::single);
    text->addWidget(m_title);
    text->addWidget(m_detail);
    // The stretch gives spare width to the text, which keeps the figures and the chevron at the
    // right edge.
    row->addLayout(text, 1);
    row->addSpacing(10);

    m_total = new TextRunsLabel(TXType::secondary.withWeight(FontWeight::semibold).withMonospacedDigits(), 0, this);
    m_count = new TextRunsLabel(TXType::metadata.withWeight(FontWeight::semibold).withMonospacedDigits(), 58, this);
    row->addWidget(m_total);
    row->addWidget(m_count);
    m_chevron = new CleanupChevron(this);
    row->addWidget(m_chevron);
    DesignContext::repaintOnChange(this);
}

void CleanupGroupHeader::setPresentation(const CleanupGroupPresentation& p, bool expanded) {
    // Exactly one of the two is shown, so the row keeps its columns.
    m_checkbox->setVisible(p.checkbox.has_value());
    m_blank->setVisible(!p.checkbox.has_value());
    if (p.checkbox) {
        m_checkbox->setState(p.checkbox->state);
        m_checkbox->setAccessibleName(toQt(p.checkbox->accessibilityLabel));
        m_checkbox->setToolTip(plainToolTip(toQt(p.checkbox->tooltip)));
    }
    m_icon->setSymbol(toQt(p.symbol));
    m_title->setText(toQt(p.title));
    m_detail->setText(toQt(p.detail));
    // A ready group's figure is one runs label; a your-call group's two.
    m_total->setRuns(p.total);
    m_total->setVisible(!p.total.empty());
    m_count->setRuns(p.count);
    m_count->setVisible(!p.count.empty());
    setToolTip(plainToolTip(toQt(p.tooltip)));
    setAccessibleName(toQt(p.title));
    // Must be set before the next line, because accessibleHint reads it.
    m_expanded = expanded;
    setAccessibleDescription(accessibleHint());
    m_chevron->turn(expanded);
}

double CleanupGroupHeader::chevronAngle() const { return m_chevron->angle(); }

QString CleanupGroupHeader::accessibleHint() const { return toQt(cleanupGroupHint(m_expanded)); }

QString CleanupGroupHeader::detailText() const { return m_detail->text(); }

// Joins the figures that are showing with a space, so "2 GB" and "3" read "2 GB 3". isVisible is
// also false while a parent is hidden, so the text is empty until the header is on screen.
QString CleanupGroupHeader::figureText() const {
    QString out = m_total->isVisible() ? m_total->text() : QString();
    if (m_count->isVisible()) out += (out.isEmpty() ? "" : " ") + m_count->text();
    return out;
}

void CleanupGroupHeader::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing outside the header cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit toggleRequested();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

CleanupGroup::CleanupGroup(Handlers handlers, QWidget* parent) : QWidget(parent), m_handlers(std::move(handlers)) {
    setObjectName(QStringLiteral("cleanupGroup"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new CleanupGroupHeader(this);
    column->addWidget(m_header);
    connect(m_header, &CleanupGroupHeader::toggleRequested, this, [this] {
        if (m_handlers.toggleExpanded) m_handlers.toggleExpanded(m_presentation.expansionKey);
    });
    connect(m_header, &CleanupGroupHeader::checkboxClicked, this, [this] {
        if (!m_presentation.checkbox || !m_handlers.setSelection) return;
        // A copy, so the list stays intact if the handler leads to a new presentation that
        // replaces m_presentation during the call.
        const CandidateRefs eligible = m_presentation.eligible;
        m_handlers.setSelection(eligible, m_presentation.checkbox->clickSelects);
    });
}

void CleanupGroup::setPresentation(CleanupGroupPresentation p, bool expanded, const RowContext& context) {
    // The argument is moved from here, so everything below reads the member.
    m_presentation = std::move(p);
    m_header->setPresentation(m_presentation, expanded);
    // Rows are made on opening and deleted on closing, so a closed group costs no row widgets, and
    // anything the rows hold themselves is lost when it closes.
    if (expanded && !m_rows) {
        m_rows = new CleanupRowsView(m_handlers.rows, this);
        layout()->addWidget(m_rows);
    } else if (!expanded && m_rows) {
        delete m_rows;
        // The null pointer marks the group as closed; the next opening depends on it to build new
        // rows.
        m_rows = nullptr;
    }
    // Open rows are filled on every call, not just when created, so selection and candidates
    // follow the model.
    if (m_rows)
        m_rows->setContent({context.owner, m_presentation.candidates, context.selectedIDs,
                            m_presentation.rowsShowLocation, context.now, context.home});
}

}  // namespace dravik
