/*
 * Builds and paints one plan panel. The section widget paints the glass background itself, and a
 * child band lays a tint over its top and holds the title, the subtitle and an optional trailing
 * control. The constructor sets up empty labels and an empty row layout. setHeader() then fills
 * the band, and may be called again with new text or another control, while the rows are added
 * from outside through the row layout.
 */
#include "screens/views/makeroom/MakeRoomItemSection.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "design/views/DesignContext.h"
#include "design/views/DesignPainting.h"
#include "design/views/GlassPanelBackground.h"
#include "design/views/QtText.h"

namespace dravik::views {

namespace {

// The header band's tint; the panel clips it to the rounded corners.
class Band : public QWidget {
public:
    explicit Band(QWidget* parent) : QWidget(parent) { DesignContext::repaintOnChange(this); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The path reaches 14 below the band, so its lower round corners fall outside and only the
        // top ones show: a band 60 high gets a path 74 high whose sides stay straight down to 60.
        p.setClipPath(DesignPainting::roundedRect(QRectF(0, 0, width(), height() + 14), 14));
        QColor fill = DesignContext::shared().color(TXColor::surfaceMuted);
        fill.setAlphaF(fill.alphaF() * 0.36f);
        p.fillRect(rect(), fill);
        p.fillRect(QRectF(0, height() - 1, width(), 1), DesignContext::shared().color(SystemColor::separator));
    }
};

}  // namespace

MakeRoomGroupHeader::MakeRoomGroupHeader(const QString& text, QWidget* parent)
    : MakeRoomHeading(text, FontSpec{12, FontWeight::semibold}, TXColor::secondary, parent) {
    setObjectName(QStringLiteral("groupHeader"));
    setAccessibleName(text);
    setLines(Lines::single);
    setContentsMargins(18, 14, 18, 2);
}

MakeRoomItemSection::MakeRoomItemSection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("planSection"));
    DesignContext::repaintOnChange(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_band = new Band(this);
    auto* band = new QHBoxLayout(m_band);
    band->setContentsMargins(18, 14, 18, 14);
    band->setSpacing(12);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(3);
    m_title = new MakeRoomHeading(QString(), TXType::rowTitle.withWeight(FontWeight::semibold), TXColor::text, m_band);
    m_title->setLines(DesignLabel::Lines::single);
    m_subtitle = new MakeRoomLabel(QString(), TXType::secondary, TXColor::secondary, m_band);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    band->addLayout(titles, 1);
    band->addSpacing(8);
    column->addWidget(m_band);
    m_rows = new QVBoxLayout();
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    column->addLayout(m_rows);
}

QString MakeRoomItemSection::title() const { return m_title->text(); }

void MakeRoomItemSection::setHeader(const std::string& title, const std::string& subtitle, QWidget* trailing) {
    m_title->setText(toQt(title));
    m_title->setAccessibleName(toQt(title));
    m_subtitle->setText(toQt(subtitle));
    // An empty subtitle is hidden so that the titles' layout gives it no room.
    m_subtitle->setVisible(!subtitle.empty());
    // The same control passed again is kept; without this test it would be deleted and then added.
    if (trailing != m_trailing) {
        delete m_trailing;
        m_trailing = trailing;
        if (trailing) {
            trailing->setParent(m_band);
            static_cast<QHBoxLayout*>(m_band->layout())->addWidget(trailing, 0, Qt::AlignTop);
            // setParent() hides a widget, so it has to be shown again.
            trailing->show();
        }
    }
}

void MakeRoomItemSection::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    GlassPanelBackground::paint(p, rect(), 14);
}

}  // namespace dravik::views
