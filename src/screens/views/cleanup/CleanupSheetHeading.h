#pragma once

#include <QWidget>

#include "design/TXColor.h"
#include "design/views/DesignAccessibility.h"

namespace dravik {

class DesignLabel;

// The review sheet's title block: the large figure of the stage over its
// caption. Assistive technologies read it as one heading whose name says
// the whole stage; the sheet moves focus here when it opens.
class CleanupSheetHeading : public QWidget, public AccessibleElement {
    Q_OBJECT
public:
    explicit CleanupSheetHeading(QWidget* parent = nullptr);
    void setTexts(const QString& hero, TXColor heroColor, const QString& caption, const QString& accessibilityHeading);
    QString hero() const;
    QString caption() const;

    QAccessible::Role accessibleElementRole() const override { return QAccessible::Heading; }

private:
    DesignLabel* m_hero;
    DesignLabel* m_caption;
};

}  // namespace dravik
