#include "screens/views/cleanup/CleanupSheetHeading.h"

#include <QVBoxLayout>

#include "design/views/DesignLabel.h"

namespace dravik {
namespace {
// The stage's figure: large, semibold, with digits that keep their width.
constexpr FontSpec kHeroFont{44, FontWeight::semibold, true, 0};
}  // namespace

CleanupSheetHeading::CleanupSheetHeading(QWidget* parent)
    : QWidget(parent),
      m_hero(new DesignLabel({}, kHeroFont, TXColor::text, this)),
      m_caption(new DesignLabel({}, TXType::pageSubtitle, TXColor::secondary, this)) {
    setObjectName(QStringLiteral("dravik.cleanup.heading"));
    setFocusPolicy(Qt::TabFocus);
    m_hero->setLines(DesignLabel::Lines::single);
    m_caption->setLines(DesignLabel::Lines::wrap);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_hero);
    column->addWidget(m_caption);
}

void CleanupSheetHeading::setTexts(const QString& hero, TXColor heroColor, const QString& caption,
                                   const QString& accessibilityHeading) {
    // The figure changes as plain text: no counting animation here.
    m_hero->setText(hero);
    m_hero->setColor(heroColor);
    // The figure is never cut: what sits beside it gives way.
    m_hero->setMinimumWidth(m_hero->sizeHint().width());
    m_caption->setText(caption);
    setAccessibleName(accessibilityHeading);
}

QString CleanupSheetHeading::hero() const { return m_hero->text(); }
QString CleanupSheetHeading::caption() const { return m_caption->text(); }

}  // namespace dravik
